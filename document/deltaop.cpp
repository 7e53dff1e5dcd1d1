// SPDX-License-Identifier: MIT
#include "document/deltaop.h"

#include <QJsonValue>

QString DeltaOp::embedKey() const
{
    // QJsonObject keeps its keys sorted, so the first one is the smallest.
    return embed.isEmpty() ? QString() : embed.begin().key();
}

DeltaOp DeltaOp::fromJson(const QJsonObject &object)
{
    DeltaOp op;
    const QJsonValue insert = object.value(QLatin1String("insert"));
    if (insert.isString()) {
        op.type = InsertText;
        op.text = insert.toString();
    } else if (insert.isObject()) {
        op.type = InsertEmbed;
        op.embed = insert.toObject();
    } else if (object.contains(QLatin1String("retain"))) {
        op.type = Retain;
        op.length = object.value(QLatin1String("retain")).toInt();
    } else if (object.contains(QLatin1String("delete"))) {
        op.type = Delete;
        op.length = object.value(QLatin1String("delete")).toInt();
    }
    // Anything else stays an empty text insert.

    if (object.contains(QLatin1String("attributes")))
        op.attributes = object.value(QLatin1String("attributes")).toObject();
    return op;
}
