// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// How the records read the members of a server's JSON object: a missing key
// or a value of another type gives the member's default, never an error.
namespace ZentAccount::JsonFields {

/** The text under `key`; empty for a missing key or any non-string value. */
QString text(const QJsonObject &json, const QString &key);
/** The whole number under `key`; 0 for a missing key, a non-number or a fraction. */
int count(const QJsonObject &json, const QString &key);
/** The flag under `key`; false for a missing key or a non-bool value. */
bool flag(const QJsonObject &json, const QString &key);
/** The ISO 8601 time under `key`; invalid for a missing, empty or malformed value. */
QDateTime time(const QJsonObject &json, const QString &key);
/** The object under `key`; empty for a missing key or a non-object value. */
QJsonObject object(const QJsonObject &json, const QString &key);

/** Each element of the array under `key`, read as an object (a non-object gives an empty one). */
template<typename Record>
QList<Record> list(const QJsonObject &json, const QString &key)
{
    QList<Record> records;
    const QJsonArray array = json.value(key).toArray();
    records.reserve(array.size());
    for (const QJsonValue &element : array)
        records.append(Record::fromJson(element.toObject()));
    return records;
}

} // namespace ZentAccount::JsonFields
