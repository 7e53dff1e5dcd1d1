// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"
#include "storage/note.h"
#include "storage/notebook.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

/**
 * The wire form of the notes sync service's records: the change objects of a push, and
 * the note, notebook and attachment records of the pull and the lists. Times travel as
 * milliseconds since the epoch, versions as whole numbers of 64 bits, as the store keeps
 * them, read exactly however large, up to one below the largest (RecordVersion).
 *
 * A record read from the service comes back only when it can be stored as it stands: ids
 * that can name their items (SyncPaths), texts where the store needs texts, a version that
 * fits. Anything else gives no record, and the caller counts it as refused.
 */
class SyncRecords
{
public:
    /**
     * The version a push sends for a note: one above the version the service last confirmed
     * (Note::opVersion), so that the service refuses the change as a conflict when another
     * device changed the note since. A note the service never confirmed is sent at 1, on
     * nothing, every time until it is confirmed: however the service numbers what it
     * accepts, a note it already holds then comes back as a conflict instead of being
     * overwritten by a count of local saves.
     */
    static qint64 pushVersion(const Note &note);
    /// The version of the note the service holds that this device knows of: its synced
    /// version, or for a synced note stored without one its version; 0 when none is known.
    static qint64 confirmedVersion(const Note &note);
    /// The change object of one pending note for "/sync/push", sending `version`.
    static QJsonObject noteChange(const Note &note, qint64 version);

    /// A note record of "/sync/pull", marked synced at the record's version (also its synced
    /// version, with the record's text, notebook and trash state as what the service holds);
    /// times the record lacks are filled in from its other times (the store keeps all three).
    static std::optional<Note> noteFromRecord(const QJsonValue &record);
    /// A notebook record of "/notebooks", marked synced.
    static std::optional<Notebook> notebookFromRecord(const QJsonValue &record);
    /// An attachment record of "/attachments", marked synced.
    static std::optional<Attachment> attachmentFromRecord(const QJsonValue &record);

    /// A time of a record: a number is milliseconds since the epoch (UTC), a text is
    /// ISO 8601 (milliseconds optional, no zone = local time); anything else, an empty or
    /// unreadable text is an invalid time.
    static QDateTime timeFromJson(const QJsonValue &value);
    /// A whole JSON number, or decimal text, of at most 2^53 either way (a double holds
    /// each of them exactly); anything else, however large, gives no value.
    static std::optional<qint64> millisFromJson(const QJsonValue &value);
    /// A time in milliseconds since the epoch that a server time can stand for, from year
    /// 1 to year 9999; no value for any other number.
    static std::optional<qint64> timeMillisFromJson(const QJsonValue &value);
    /// Whether `value` is a whole number (a JSON number, or decimal text) of milliseconds
    /// later than any time timeMillisFromJson() takes: past the year 9999.
    static bool isBeyondAnyTime(const QJsonValue &value);
    /// The UTC time of milliseconds since the epoch; invalid outside years 1 to 9999.
    static QDateTime timeFromMillis(qint64 millis);
    /// A version: a whole JSON number, or decimal text, read exactly, that can be stored
    /// and raised by one (RecordVersion): never negative, below the largest 64-bit integer.
    static std::optional<qint64> versionFromJson(const QJsonValue &value);
    /// Milliseconds since the epoch of a time; 0 for an invalid one.
    static qint64 toMillis(const QDateTime &time);
};
