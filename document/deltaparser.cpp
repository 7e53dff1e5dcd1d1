// SPDX-License-Identifier: MIT
#include "deltaparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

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
    if (body.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    return parse(document.array());
}
