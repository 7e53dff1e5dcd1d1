// SPDX-License-Identifier: MIT
#include "document/deltaembed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace DeltaEmbed {

// The prefix is cut off only when present, so an id passes through unchanged: the prefix followed
// by "abc" gives "abc", and "abc" also gives "abc".
QString attachmentId(const QString &address)
{
    return isAttachmentAddress(address) ? address.mid(AttachmentAddressPrefix.size()) : address;
}

// Adds the prefix only when it is missing, so applying this to its own result gives the same
// address again.
QString attachmentAddress(const QString &idOrAddress)
{
    return isAttachmentAddress(idOrAddress) ? idOrAddress : AttachmentAddressPrefix + idOrAddress;
}

bool isAttachmentAddress(const QString &text)
{
    return text.startsWith(AttachmentAddressPrefix, Qt::CaseSensitive);
}

// A row that is not an array counts as zero cells, and no rows give 0. For example, rows
// [[a,b],[c]] give 2.
qsizetype Table::columnCount() const
{
    qsizetype columns = 0;
    for (const QJsonValue &row : rows)
        columns = std::max(columns, row.toArray().size());
    return columns;
}

// Text that is not valid JSON gives a null document, which is not an object, so it yields no
// table.
std::optional<Table> readTable(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Table table;
    table.rows = object.value(QLatin1String("cells")).toArray();
    const QJsonValue hasHeader = object.value(QLatin1String("hasHeader"));
    // A "hasHeader" that is missing or not a boolean, such as the string "yes", counts as true.
    table.hasHeader = hasHeader.isBool() ? hasHeader.toBool() : true;
    // A "cells" value that is missing or not an array reads as an empty array here, so it also
    // yields no table.
    if (table.rows.isEmpty())
        return std::nullopt;
    return table;
}

} // namespace DeltaEmbed
