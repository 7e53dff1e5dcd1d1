// SPDX-License-Identifier: MIT
#include "sync/syncrecords.h"

#include "storage/dateutil.h"
#include "storage/recordversion.h"
#include "sync/syncpaths.h"

#include <algorithm>
#include <cmath>

namespace {

// A text of a record, never a null QString: the store's text columns are NOT NULL.
std::optional<QString> textOf(const QJsonObject &record, const char *key)
{
    const QJsonValue value = record.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return QStringLiteral("");
    // A present value of another JSON type, such as a number or an object, refuses the whole
    // record rather than being coerced.
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// The "version" of a record: 0 when it has none, no value when it is not a whole number.
std::optional<qint64> versionOf(const QJsonObject &record)
{
    const QJsonValue version = record.value(QLatin1String("version"));
    // A missing or null version counts as 0, while a present but malformed one refuses the record.
    if (version.isUndefined() || version.isNull())
        return 0;
    return SyncRecords::versionFromJson(version);
}

// Every whole number up to 2^53 either way is exact in a double.
constexpr qint64 LargestExactWhole = Q_INT64_C(9007199254740992);
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z.
constexpr qint64 EarliestTimeMs = Q_INT64_C(-62135596800000);
constexpr qint64 LatestTimeMs = Q_INT64_C(253402300799999);

bool isWhole(double number)
{
    // NaN and infinities fail first; floor() then equals the number only for integers, so 3.0
    // passes and 3.5 does not.
    return std::isfinite(number) && std::floor(number) == number;
}

// The first valid time of the list; the current time when none is.
QDateTime firstValid(std::initializer_list<QDateTime> times)
{
    for (const QDateTime &time : times) {
        if (time.isValid())
            return time;
    }
    // Falling back to the current time means a caller always gets a valid time.
    return QDateTime::currentDateTimeUtc();
}

} // namespace

qint64 SyncRecords::pushVersion(const Note &note)
{
    // A synced version past what can be stored (left by an older program) is sent at the
    // largest one can: the service then refuses it, and the pull says why.
    return std::clamp<qint64>(note.opVersion, 0, RecordVersion::Largest) + 1;
}

qint64 SyncRecords::confirmedVersion(const Note &note)
{
    // A positive synced version wins. Otherwise the note's own version counts only when the note
    // is marked Synced, and a negative stored version gives 0.
    if (note.opVersion > 0)
        return note.opVersion;
    return note.syncStatus == SyncStatus::Synced ? std::max<qint64>(note.version, 0) : 0;
}

QJsonObject SyncRecords::noteChange(const Note &note, qint64 version)
{
    QJsonObject data;
    data.insert(QStringLiteral("body"), note.body.isNull() ? QStringLiteral("") : note.body);
    // A note without a notebook leaves the field out entirely rather than sending it empty.
    if (!note.notebookId.isEmpty())
        data.insert(QStringLiteral("notebook_id"), note.notebookId);
    // Invalid times go out as 0 through toMillis().
    data.insert(QStringLiteral("created_at"), toMillis(note.createdAt));
    data.insert(QStringLiteral("updated_at"), toMillis(note.updatedAt));
    data.insert(QStringLiteral("modified_at"), toMillis(note.modifiedAt));
    if (note.isDeleted()) {
        // A note in the trash always says when it went there.
        const QDateTime deletedAt = firstValid({*note.deletedAt, note.modifiedAt});
        data.insert(QStringLiteral("deleted_at"), toMillis(deletedAt));
    }

    QJsonObject change;
    change.insert(QStringLiteral("entity_type"), QStringLiteral("note"));
    change.insert(QStringLiteral("entity_id"), note.id);
    // A trashed note is pushed as a delete that still carries its full data; any other note is
    // pushed as an update.
    change.insert(QStringLiteral("action"),
                  note.isDeleted() ? QStringLiteral("delete") : QStringLiteral("update"));
    change.insert(QStringLiteral("version"), version);
    change.insert(QStringLiteral("data"), data);
    return change;
}

std::optional<Note> SyncRecords::noteFromRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject record = value.toObject();

    Note note;
    note.id = record.value(QLatin1String("id")).toString();
    // A missing or non-string id reads as empty text and fails this check.
    if (!SyncPaths::isItemId(note.id))
        return std::nullopt;
    const std::optional<QString> notebookId = textOf(record, "notebook_id");
    const std::optional<QString> body = textOf(record, "body");
    const std::optional<QString> ownerId = textOf(record, "owner_id");
    const std::optional<QString> permission = textOf(record, "permission");
    // Any of the four fields that is present with a non-text value refuses the note. Missing or
    // null ones become empty.
    if (!notebookId || !body || !ownerId || !permission)
        return std::nullopt;
    // An empty notebook id means no notebook; a non-empty one must be able to stand as a path
    // segment.
    if (!notebookId->isEmpty() && !SyncPaths::isItemId(*notebookId))
        return std::nullopt;
    note.notebookId = *notebookId;
    note.body = *body;
    note.ownerId = *ownerId;
    note.permission = *permission;

    const std::optional<qint64> version = versionOf(record);
    if (!version)
        return std::nullopt;
    note.version = *version;
    // The record's version is what the service holds, so it is also the base that pushVersion()
    // raises for the next push.
    note.opVersion = note.version;
    note.isSample = false;
    // toBool(false) turns a missing or non-boolean is_shared into false.
    note.isShared = record.value(QLatin1String("is_shared")).toBool(false);
    note.syncStatus = SyncStatus::Synced;

    const QDateTime created = timeFromJson(record.value(QLatin1String("created_at")));
    const QDateTime updated = timeFromJson(record.value(QLatin1String("updated_at")));
    const QDateTime modified = timeFromJson(record.value(QLatin1String("modified_at")));
    // With only created_at, all three times take it. With only modified_at, updatedAt and
    // createdAt both take it. With none of them, all three take the current time.
    note.updatedAt = firstValid({updated, modified, created});
    note.modifiedAt = modified.isValid() ? modified : note.updatedAt;
    note.createdAt = created.isValid() ? created : note.updatedAt;

    const QJsonValue deleted = record.value(QLatin1String("deleted_at"));
    // The field's presence alone decides the trash state; its value decides only the time.
    if (!deleted.isUndefined() && !deleted.isNull()) {
        // The service says the note is in the trash; a time it garbled keeps it there.
        note.deletedAt = firstValid({timeFromJson(deleted), note.modifiedAt});
    }
    // This is called after every field is set, so the state it records as the service's includes
    // the times and the trash state set above.
    note.setSyncedStateToCurrent();
    return note;
}

std::optional<Notebook> SyncRecords::notebookFromRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject record = value.toObject();

    Notebook notebook;
    notebook.id = record.value(QLatin1String("id")).toString();
    if (!SyncPaths::isItemId(notebook.id))
        return std::nullopt;
    const std::optional<QString> name = textOf(record, "name");
    if (!name)
        return std::nullopt;
    notebook.name = *name;
    notebook.isDefault = record.value(QLatin1String("is_default")).toBool(false);
    notebook.isShared = record.value(QLatin1String("is_shared")).toBool(false);

    const std::optional<qint64> version = versionOf(record);
    if (!version)
        return std::nullopt;
    notebook.version = *version;
    // Unlike a note's times, an ISO text, an out-of-range number or a missing value gives 0 here.
    // timeFromMillis(0) is the epoch.
    notebook.createdAt =
        timeFromMillis(timeMillisFromJson(record.value(QLatin1String("created_at"))).value_or(0));
    notebook.updatedAt =
        timeFromMillis(timeMillisFromJson(record.value(QLatin1String("updated_at"))).value_or(0));
    notebook.syncStatus = SyncStatus::Synced;
    return notebook;
}

std::optional<Attachment> SyncRecords::attachmentFromRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject record = value.toObject();

    Attachment attachment;
    attachment.id = record.value(QLatin1String("id")).toString();
    attachment.noteId = record.value(QLatin1String("note_id")).toString();
    // The attachment id names a file, so it must be a UUID; the note id only has to stand as one
    // segment.
    if (!SyncPaths::isFileId(attachment.id) || !SyncPaths::isItemId(attachment.noteId))
        return std::nullopt;
    const std::optional<QString> filename = textOf(record, "filename");
    const std::optional<QString> mimeType = textOf(record, "mime_type");
    if (!filename || !mimeType)
        return std::nullopt;
    attachment.filename = *filename;
    attachment.mimeType = *mimeType;
    const QJsonValue size = record.value(QLatin1String("size_bytes"));
    // A missing or null size reads as 0. A fraction, a non-number or a value beyond 2^53 maps to
    // -1 and is refused below, as is a negative whole size. For example, 1024 and "1024" both give
    // 1024, and 10.5 refuses the record.
    attachment.sizeBytes =
        size.isUndefined() || size.isNull() ? 0 : millisFromJson(size).value_or(-1);
    if (attachment.sizeBytes < 0)
        return std::nullopt;
    // A missing or unreadable creation time becomes the current time.
    attachment.createdAt = firstValid({timeFromJson(record.value(QLatin1String("created_at")))});
    attachment.syncStatus = SyncStatus::Synced;
    return attachment;
}

QDateTime SyncRecords::timeFromJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        // A fraction of a millisecond is dropped; a number no time can have gives none.
        const double number = value.toDouble();
        // The range is checked on the double before truncating and casting, so the conversion
        // always fits. For example, 1500.9 becomes 1500 ms and -0.5 becomes 0.
        if (!std::isfinite(number) || number < double(EarliestTimeMs) ||
            number > double(LatestTimeMs))
            return QDateTime();
        return timeFromMillis(qint64(std::trunc(number)));
    }
    // A value that is not a string, including a missing one, becomes empty text here and so gives
    // an invalid time.
    return DateUtil::fromIso(value.toString());
}

QDateTime SyncRecords::timeFromMillis(qint64 millis)
{
    // Callers that pass raw milliseconds, such as notebookFromRecord() with its value_or(0), get
    // the same bounds.
    if (millis < EarliestTimeMs || millis > LatestTimeMs)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

std::optional<qint64> SyncRecords::millisFromJson(const QJsonValue &value)
{
    qint64 number = 0;
    if (value.isDouble()) {
        const double real = value.toDouble();
        // Compared as a double before any conversion: casting a double that no qint64
        // holds is undefined.
        if (!isWhole(real) || std::fabs(real) > double(LargestExactWhole))
            return std::nullopt;
        number = qint64(real);
    } else if (value.isString()) {
        bool ok = false;
        // The text is trimmed, so " 42 " reads as 42. toLongLong() fails on fractions and on text
        // beyond the qint64 range.
        number = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // This applies to both branches, so the text "9007199254740993" is refused just as that number
    // would be.
    if (number > LargestExactWhole || number < -LargestExactWhole)
        return std::nullopt;
    return number;
}

std::optional<qint64> SyncRecords::timeMillisFromJson(const QJsonValue &value)
{
    const std::optional<qint64> millis = millisFromJson(value);
    // This narrows millisFromJson() to years 1 to 9999: a value within 2^53 but outside that span
    // gives none.
    if (!millis || *millis < EarliestTimeMs || *millis > LatestTimeMs)
        return std::nullopt;
    return millis;
}

bool SyncRecords::isBeyondAnyTime(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only whole numbers count, so 1e300 qualifies but 253402300800000.5 does not. Text beyond
        // the qint64 range fails toLongLong() and gives false.
        return isWhole(number) && number > double(LatestTimeMs);
    }
    if (!value.isString())
        return false;
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok && number > LatestTimeMs;
}

std::optional<qint64> SyncRecords::versionFromJson(const QJsonValue &value)
{
    return RecordVersion::fromJson(value);
}

qint64 SyncRecords::toMillis(const QDateTime &time)
{
    // Invalid times go out as 0, the epoch, so every time field on the wire carries a number.
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}
