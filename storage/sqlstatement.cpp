// SPDX-License-Identifier: MIT
#include "storage/sqlstatement.h"

#include "storage/dateutil.h"

bool SqlStatement::execute(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        return false;
    return executePrepared(query, values);
}

// Qt counts positions from 0, and binding a position again replaces its value, so a prepared query
// can be run again with new values.
bool SqlStatement::executePrepared(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    return query.exec();
}

// Both an empty and a null text give NULL.
QVariant SqlStatement::nullWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant SqlStatement::isoOrNull(const std::optional<QDateTime> &time)
{
    return time ? QVariant(DateUtil::toIso(*time)) : QVariant();
}
