// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>

/**
 * Runs the repositories' statements with their values bound by position, and gives the
 * bound form of the values that are stored as NULL when absent.
 */
class SqlStatement
{
public:
    /// Prepares `sql` on the query, binds `values` in order and runs it; false when any of
    /// that fails, with the reason in the query's lastError().
    static bool execute(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
    /// Binds `values` in order to a query prepared before and runs it, as often as needed.
    static bool run(QSqlQuery &query, const QVariantList &values);

    /// Every row that a select gives, each made by `read(query, record)`; empty when the
    /// select fails.
    template<typename Row, typename Read>
    static QList<Row> readAll(const QSqlDatabase &db, const QString &sql,
                              const QVariantList &values, Read read)
    {
        QList<Row> rows;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!execute(query, sql, values))
            return rows;
        const QSqlRecord record = query.record();
        while (query.next())
            rows.append(read(query, record));
        return rows;
    }

    /// NULL for an empty text.
    static QVariant nullWhenEmpty(const QString &text);
    /// A time in its stored form (DateUtil::toIso), or NULL without one.
    static QVariant isoOrNull(const std::optional<QDateTime> &time);
};
