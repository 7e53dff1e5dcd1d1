// SPDX-License-Identifier: MIT
#include "jsonfields.h"

namespace ZentAccount::JsonFields {

QString text(const QJsonObject &json, const QString &key)
{
    return json.value(key).toString();
}

int count(const QJsonObject &json, const QString &key)
{
    // toInt(0) also gives 0 for a number that is not whole, so 2.5 reads as 0, the same as a
    // missing key.
    return json.value(key).toInt(0);
}

bool flag(const QJsonObject &json, const QString &key)
{
    return json.value(key).toBool(false);
}

QDateTime time(const QJsonObject &json, const QString &key)
{
    // A missing key reads as empty text, and that or any non-ISO string gives an invalid
    // QDateTime.
    return QDateTime::fromString(json.value(key).toString(), Qt::ISODate);
}

QJsonObject object(const QJsonObject &json, const QString &key)
{
    return json.value(key).toObject();
}

} // namespace ZentAccount::JsonFields
