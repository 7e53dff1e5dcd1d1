// SPDX-License-Identifier: MIT
#include "document/deltaparser.h"

#include "storage/bodytext.h"

#include <QJsonArray>
#include <QString>

// Space is reserved for every element, but elements that are not objects are skipped. The result
// can therefore be shorter than ops, and it keeps their order.
QList<DeltaOp> DeltaParser::parse(const QJsonArray &ops)
{
    QList<DeltaOp> result;
    result.reserve(ops.size());
    for (const QJsonValue &value : ops) {
        if (value.isObject())
            result.append(DeltaOp::fromJson(value.toObject()));
    }
    return result;
}

QList<DeltaOp> DeltaParser::parse(const QString &body)
{
    const std::optional<QJsonArray> ops = BodyText::operations(body);
    // A body from which no operation array can be read gives an empty list.
    if (!ops)
        return {};
    return parse(*ops);
}
