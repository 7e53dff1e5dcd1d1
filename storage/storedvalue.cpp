// SPDX-License-Identifier: MIT
#include "storage/storedvalue.h"

#include "storage/dateutil.h"

namespace {

// Points into the variant's own storage only when it holds a QByteArray, as a column selected
// through textColumn() does; any other type gives null, and the callers fall back to the variant's
// text.
const QByteArray *bytesOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray
               ? static_cast<const QByteArray *>(value.constData())
               : nullptr;
}

} // namespace

// With isUtf8 false the column comes back unchanged; with it true, "title" becomes "CAST(title AS
// BLOB)", so the value arrives as a QByteArray that the readers below decode.
QString StoredValue::textColumn(const QString &column, bool isUtf8)
{
    return isUtf8 ? QStringLiteral("CAST(%1 AS BLOB)").arg(column) : column;
}

QString StoredValue::text(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (const QByteArray *bytes = bytesOf(value))
        return QString::fromUtf8(*bytes);
    return value.toString();
}

QDateTime StoredValue::time(const QVariant &value)
{
    // Bytes in the stored form are parsed straight to milliseconds without making a QString;
    // anything else, bytes or text, goes through DateUtil::fromIso.
    if (const QByteArray *bytes = bytesOf(value)) {
        if (const std::optional<qint64> msecs = DateUtil::storedFormMSecsOfUtf8(*bytes))
            return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    }
    return DateUtil::fromIso(text(value));
}

QDateTime StoredValue::time(QByteArrayView utf8)
{
    if (const std::optional<qint64> msecs = DateUtil::storedFormMSecsOfUtf8(utf8))
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    return DateUtil::fromIso(QString::fromUtf8(utf8));
}

std::optional<QDateTime> StoredValue::optionalTime(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    // An empty value is absent either way: bytes are checked for emptiness as they are, and only
    // other types are turned into text to check.
    if (const QByteArray *bytes = bytesOf(value); bytes ? bytes->isEmpty() : text(value).isEmpty())
        return std::nullopt;
    return time(value);
}

SyncStatus StoredValue::syncStatus(const QVariant &value)
{
    // Bytes are compared with the stored words as they are; any other bytes, empty ones included,
    // give Pending, as syncStatusFromString does for text.
    if (const QByteArray *bytes = bytesOf(value)) {
        if (*bytes == "synced")
            return SyncStatus::Synced;
        if (*bytes == "conflict")
            return SyncStatus::Conflict;
        return SyncStatus::Pending;
    }
    return syncStatusFromString(value.toString());
}

QByteArray StoredValue::bytes(const QVariant &value)
{
    if (const QByteArray *bytes = bytesOf(value))
        return *bytes;
    return value.toString().toUtf8();
}
