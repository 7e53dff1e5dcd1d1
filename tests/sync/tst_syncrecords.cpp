// SPDX-License-Identifier: MIT
// The wire form of the sync records, the safe request paths and the upload form.

#include "sync/attachmentform.h"
#include "sync/recordstream.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Fixed ids used across the rows. Both have the hyphenated shape that isFileId accepts, so either
// can also serve as an attachment id; attachmentFromRecord uses NotebookId that way.
const QString NoteId = QStringLiteral("5f0b3c1e-2a4d-4e6f-8a9b-0c1d2e3f4a5b");
const QString NotebookId = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// Builds a UTC QDateTime from milliseconds since the epoch, so expected times compare directly
// with records that carry times as plain numbers: utc(1000) is one second past the epoch.
QDateTime utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

class TestSyncRecords : public QObject
{
    Q_OBJECT

private slots:
    void noteChange_data();
    void noteChange();
    void pushVersion_data();
    void pushVersion();
    void noteFromRecordReadsEveryField();
    void noteFromRecordTimes_data();
    void noteFromRecordTimes();
    void recordsThatCannotBeStored_data();
    void recordsThatCannotBeStored();
    void recordsAsTheServiceNamesThem_data();
    void recordsAsTheServiceNamesThem();
    void versionsReadExactly_data();
    void versionsReadExactly();
    void notebookFromRecord();
    void attachmentFromRecord();
    void numbersBeyondAnyTime_data();
    void numbersBeyondAnyTime();
    void safeIds_data();
    void safeIds();
    void fileDisposition_data();
    void fileDisposition();
};

// The three rows cover a filed note, an unfiled note and a trashed note. An empty notebookId
// stands for a note that has no notebook.
void TestSyncRecords::noteChange_data()
{
    QTest::addColumn<QString>("notebookId");
    QTest::addColumn<bool>("trashed");

    QTest::newRow("in a notebook") << NotebookId << false;
    QTest::newRow("unorganized: no notebook_id key") << QString() << false;
    QTest::newRow("in the trash: delete with deleted_at") << NotebookId << true;
}

// Builds a note by hand and turns it into the change object that is pushed. It checks the envelope
// (entity_type, entity_id, action, version) and the data fields, with every time given as
// milliseconds since the epoch.
void TestSyncRecords::noteChange()
{
    QFETCH(QString, notebookId);
    QFETCH(bool, trashed);

    Note note;
    note.id = NoteId;
    note.notebookId = notebookId;
    note.body = QStringLiteral("[{\"insert\":\"Hello\\n\"}]");
    note.createdAt = utc(1000);
    note.updatedAt = utc(2000);
    note.modifiedAt = utc(3000);
    note.version = 7;
    // Only the trashed row sets deletedAt, and that alone switches the expected action from update
    // to delete.
    if (trashed)
        note.deletedAt = utc(4000);

    // The version sent comes from pushVersion, not from note.version. With opVersion left unset,
    // the expected 1 matches the never-confirmed row of pushVersion_data, even though the note
    // holds 7 local saves.
    const QJsonObject change = SyncRecords::noteChange(note, SyncRecords::pushVersion(note));
    QCOMPARE(change.value("entity_type").toString(), QStringLiteral("note"));
    QCOMPARE(change.value("entity_id").toString(), NoteId);
    QCOMPARE(change.value("action").toString(),
             trashed ? QStringLiteral("delete") : QStringLiteral("update"));
    QCOMPARE(change.value("version").toInt(), 1);
    const QJsonObject data = change.value("data").toObject();
    QCOMPARE(data.value("body").toString(), note.body);
    // An unfiled note must leave the notebook_id key out entirely.
    QCOMPARE(data.contains("notebook_id"), !notebookId.isEmpty());
    QCOMPARE(data.value("created_at").toInteger(), 1000);
    QCOMPARE(data.value("updated_at").toInteger(), 2000);
    QCOMPARE(data.value("modified_at").toInteger(), 3000);
    // deleted_at is present exactly when the note is trashed, and it then carries its milliseconds
    // (4000).
    QCOMPARE(data.contains("deleted_at"), trashed);
    if (trashed)
        QCOMPARE(data.value("deleted_at").toInteger(), 4000);
}

// synced is the version the service last confirmed (opVersion), local is the note's own counter,
// and sent is what pushVersion must return. Every row expects 1 when nothing was confirmed.
// Otherwise it expects synced + 1, capped at the largest qint64, whatever local is: synced 3 with
// local 9 gives 4.
void TestSyncRecords::pushVersion_data()
{
    QTest::addColumn<qint64>("synced");
    QTest::addColumn<qint64>("local");
    QTest::addColumn<qint64>("sent");

    QTest::newRow("never confirmed: on nothing, whatever the saves") << 0LL << 4LL << 1LL;
    QTest::newRow("new: on nothing") << 0LL << 1LL << 1LL;
    QTest::newRow("saved once since the sync") << 3LL << 4LL << 4LL;
    QTest::newRow("saved often since: one above what the service holds") << 3LL << 9LL << 4LL;
    QTest::newRow("only moved since: one above") << 5LL << 5LL << 6LL;
    // 2147483647 + 1 = 2147483648 must stay positive, so the version arithmetic cannot be done in
    // 32 bits.
    QTest::newRow("on the largest 32-bit version: one above it")
        << 2147483647LL << 2147483648LL << 2147483648LL;
    // 9223372036854775806 + 1 reaches the largest qint64 exactly. The next row starts from that
    // maximum and expects it unchanged rather than overflowed.
    QTest::newRow("on the largest version stored: the largest 64-bit integer")
        << Q_INT64_C(9223372036854775806) << Q_INT64_C(9223372036854775806)
        << Q_INT64_C(9223372036854775807);
    // Left by an older program: sent at what can be sent, never wrapped below zero.
    QTest::newRow("on the largest 64-bit integer: no further")
        << Q_INT64_C(9223372036854775807) << Q_INT64_C(9223372036854775807)
        << Q_INT64_C(9223372036854775807);
}

// Checks pushVersion, and also that noteChange writes the version it is handed into the envelope
// unchanged, up to the largest qint64.
void TestSyncRecords::pushVersion()
{
    QFETCH(qint64, synced);
    QFETCH(qint64, local);
    QFETCH(qint64, sent);
    Note note;
    note.opVersion = synced;
    note.version = local;
    QCOMPARE(SyncRecords::pushVersion(note), sent);
    QCOMPARE(SyncRecords::noteChange(note, sent).value("version").toInteger(), sent);
}

// A record carrying every field the note reader knows, sharing fields included, must come back
// with each field mapped and in the sync state of a freshly downloaded note.
void TestSyncRecords::noteFromRecordReadsEveryField()
{
    const QJsonObject record{
        {"id", NoteId},        {"notebook_id", NotebookId}, {"body", "[{\"insert\":\"x\\n\"}]"},
        {"version", 5},        {"created_at", 1000},        {"updated_at", 2000},
        {"modified_at", 3000}, {"deleted_at", 4000},        {"owner_id", "u-2"},
        {"is_shared", true},   {"permission", "view"}};
    const std::optional<Note> note = SyncRecords::noteFromRecord(record);
    QVERIFY(note);
    QCOMPARE(note->id, NoteId);
    QCOMPARE(note->notebookId, NotebookId);
    QCOMPARE(note->body, QStringLiteral("[{\"insert\":\"x\\n\"}]"));
    QCOMPARE(note->version, 5);
    QCOMPARE(note->createdAt, utc(1000));
    QCOMPARE(note->updatedAt, utc(2000));
    QCOMPARE(note->modifiedAt, utc(3000));
    // deletedAt is optional; a present deleted_at of 4000 fills it.
    QCOMPARE(note->deletedAt, std::optional<QDateTime>(utc(4000)));
    QCOMPARE(note->ownerId, QStringLiteral("u-2"));
    QVERIFY(note->isShared);
    QCOMPARE(note->permission, QStringLiteral("view"));
    // A downloaded note is Synced and its opVersion equals its version (5). By the "only moved
    // since" row of pushVersion_data, its next push would go out as 6.
    QCOMPARE(note->syncStatus, SyncStatus::Synced);
    QCOMPARE(note->opVersion, 5);
    QVERIFY(!note->isSample);
    // What the service holds is the record itself.
    QCOMPARE(note->syncedBodyHash, Note::bodyHash(note->body));
    QCOMPARE(note->syncedNotebookId, NotebookId);
    // syncedInTrash follows from deleted_at being present in the record.
    QVERIFY(note->syncedInTrash);
}

// Each row gives updated_at and deleted_at in a different form. An Undefined value means the key
// is left out of the record, as the inserts in noteFromRecordTimes show.
void TestSyncRecords::noteFromRecordTimes_data()
{
    QTest::addColumn<QJsonValue>("updatedAt");
    QTest::addColumn<QJsonValue>("deletedAt");
    QTest::addColumn<QDateTime>("expectedUpdated");
    QTest::addColumn<bool>("expectTrashed");

    // The three forms name one instant. 12:20:30.456 at +02:00 is 10:20:30.456 UTC, which is also
    // the number of milliseconds given in the first row.
    const QDateTime instant = QDateTime::fromString("2024-03-01T10:20:30.456Z", Qt::ISODateWithMs);
    QTest::newRow("number is ms since the epoch")
        << QJsonValue(instant.toMSecsSinceEpoch()) << QJsonValue(QJsonValue::Null) << instant
        << false;
    QTest::newRow("ISO text with ms") << QJsonValue("2024-03-01T10:20:30.456Z")
                                      << QJsonValue(QJsonValue::Undefined) << instant << false;
    QTest::newRow("ISO text with an offset")
        << QJsonValue("2024-03-01T12:20:30.456+02:00") << QJsonValue(1) << instant << true;
    // With no updated_at, the note takes modified_at (3000 ms) as its update time.
    QTest::newRow("missing update time falls back to the modification time")
        << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Null) << utc(3000) << false;
    // Any present, non-null deleted_at trashes the note, even unreadable text or the number 1. A
    // null deleted_at, as in the first row, does not.
    QTest::newRow("garbled deletion time still trashes")
        << QJsonValue(instant.toMSecsSinceEpoch()) << QJsonValue("yesterday") << instant << true;
}

void TestSyncRecords::noteFromRecordTimes()
{
    QFETCH(QJsonValue, updatedAt);
    QFETCH(QJsonValue, deletedAt);
    QFETCH(QDateTime, expectedUpdated);
    QFETCH(bool, expectTrashed);

    // The record holds only an id, an empty body and modified_at. created_at is never given, yet
    // createdAt must still come back valid.
    QJsonObject record{{"id", NoteId}, {"body", ""}, {"modified_at", 3000}};
    if (!updatedAt.isUndefined())
        record.insert("updated_at", updatedAt);
    if (!deletedAt.isUndefined())
        record.insert("deleted_at", deletedAt);
    const std::optional<Note> note = SyncRecords::noteFromRecord(record);
    QVERIFY(note);
    QCOMPARE(note->updatedAt, expectedUpdated);
    QCOMPARE(note->isDeleted(), expectTrashed);
    // The store keeps every time: none may be missing.
    QVERIFY(note->createdAt.isValid());
    QVERIFY(note->modifiedAt.isValid());
    // An empty body must come back as an empty string, not a null QString.
    QVERIFY(!note->body.isNull());
}

// Each row is a record that noteFromRecord must refuse outright, returning no note at all.
void TestSyncRecords::recordsThatCannotBeStored_data()
{
    QTest::addColumn<QJsonValue>("record");

    QTest::newRow("not an object") << QJsonValue(QJsonArray{1, 2});
    QTest::newRow("no id") << QJsonValue(QJsonObject{{"body", ""}});
    QTest::newRow("empty id") << QJsonValue(QJsonObject{{"id", ""}, {"body", ""}});
    // "." and ".." are refused as ids because URI dot-segment removal would drop them from a
    // request path.
    QTest::newRow("id that a path folds away") << QJsonValue(QJsonObject{{"id", ".."}});
    QTest::newRow("id a number") << QJsonValue(QJsonObject{{"id", 42}});
    QTest::newRow("body not text") << QJsonValue(QJsonObject{{"id", NoteId}, {"body", 5}});
    // 1e19 lies above the largest qint64 (about 9.22e18), so it cannot be held as a version.
    QTest::newRow("version beyond 64 bits")
        << QJsonValue(QJsonObject{{"id", NoteId}, {"version", 1e19}});
    QTest::newRow("version a fraction")
        << QJsonValue(QJsonObject{{"id", NoteId}, {"version", 1.5}});
    QTest::newRow("version negative") << QJsonValue(QJsonObject{{"id", NoteId}, {"version", -5}});
    // The largest qint64 is refused as a version because pushVersion could not raise it by one;
    // the largest version taken is one less.
    QTest::newRow("version that no push could raise")
        << QJsonValue(QJsonObject{{"id", NoteId}, {"version", "9223372036854775807"}});
    QTest::newRow("notebook id that a path folds away")
        << QJsonValue(QJsonObject{{"id", NoteId}, {"notebook_id", "."}});
}

void TestSyncRecords::recordsThatCannotBeStored()
{
    QFETCH(QJsonValue, record);
    QVERIFY(!SyncRecords::noteFromRecord(record));
}

// Ids are taken as the service sends them, not only as UUIDs. Versions past 32 bits, up to 2^53
// (the last range where a double keeps every integer), must come through exactly.
void TestSyncRecords::recordsAsTheServiceNamesThem_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("version");

    QTest::newRow("numeric id") << "42" << 3LL;
    QTest::newRow("id with a space") << "note one" << 3LL;
    QTest::newRow("id with a slash, sent as one segment") << "a/b" << 3LL;
    QTest::newRow("upper-case uuid") << NoteId.toUpper() << 3LL;
    QTest::newRow("version past 32 bits") << NoteId << 2147483648LL;
    QTest::newRow("version at 2^53") << NoteId << 9007199254740992LL;
}

// Notes and notebooks carry the ids the service gave them, and versions of 64 bits.
void TestSyncRecords::recordsAsTheServiceNamesThem()
{
    QFETCH(QString, id);
    QFETCH(qint64, version);
    const std::optional<Note> note = SyncRecords::noteFromRecord(
        QJsonObject{{"id", id}, {"notebook_id", id}, {"body", ""}, {"version", double(version)}});
    QVERIFY(note);
    QCOMPARE(note->id, id);
    QCOMPARE(note->notebookId, id);
    QCOMPARE(note->version, version);
    const std::optional<Notebook> notebook = SyncRecords::notebookFromRecord(
        QJsonObject{{"id", id}, {"name", "N"}, {"version", QString::number(version)}});
    QVERIFY(notebook);
    QCOMPARE(notebook->id, id);
    QCOMPARE(notebook->version, version);
    // notebookPath runs the id through segment, so "a/b" becomes a single escaped segment rather
    // than two path levels.
    QCOMPARE(SyncPaths::notebookPath(id), QStringLiteral("/notebooks/") + SyncPaths::segment(id));
}

// Each version is spliced raw into the reply text, so the digits reach RecordStream exactly as a
// server would write them.
void TestSyncRecords::versionsReadExactly_data()
{
    QTest::addColumn<QByteArray>("version"); // as the reply writes it
    QTest::addColumn<bool>("taken");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("2^53 - 1") << QByteArray("9007199254740991") << true
                              << Q_INT64_C(9007199254740991);
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold; read through a double
    // it would become 9007199254740992.
    QTest::newRow("2^53 + 1, which a double rounds down")
        << QByteArray("9007199254740993") << true << Q_INT64_C(9007199254740993);
    QTest::newRow("2^53 + 2") << QByteArray("9007199254740994") << true
                              << Q_INT64_C(9007199254740994);
    QTest::newRow("2^62") << QByteArray("4611686018427387904") << true
                          << Q_INT64_C(4611686018427387904);
    QTest::newRow("the largest that can still be raised")
        << QByteArray("9223372036854775806") << true << Q_INT64_C(9223372036854775806);
    // Refused as an unreadable version is: a push on it would pass 64 bits.
    QTest::newRow("the largest 64-bit integer")
        << QByteArray("9223372036854775807") << false << qint64(0);
    QTest::newRow("negative") << QByteArray("-5") << false << qint64(0);
    // A quoted version is read as well, so a version may arrive either as a JSON number or as a
    // string.
    QTest::newRow("as text, past 2^53")
        << QByteArray("\"9007199254740993\"") << true << Q_INT64_C(9007199254740993);
    QTest::newRow("one past 64 bits") << QByteArray("9223372036854775808") << false << qint64(0);
    // 3.5 is not a whole number, so the records carrying it are refused.
    QTest::newRow("a fraction") << QByteArray("3.5") << false << qint64(0);
}

// Versions travel as 64-bit integers: a reply's version is read from its text exactly,
// however far past what a double holds.
void TestSyncRecords::versionsReadExactly()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, taken);
    QFETCH(qint64, expected);
    // The reply lists one note under "changes" and one notebook under "notebooks", both with the
    // same version text. Each RecordStream is keyed to one of these arrays and asked for a single
    // record.
    const QByteArray reply = "{\"changes\":[{\"id\":\"" + NoteId.toUtf8() +
                             "\",\"body\":\"\",\"version\":" + version +
                             "}],\"notebooks\":[{\"id\":\"" + NotebookId.toUtf8() +
                             "\",\"name\":\"N\",\"version\":" + version + "}]}";
    RecordStream notes(reply, QLatin1String("changes"));
    const std::optional<Note> note = SyncRecords::noteFromRecord(notes.next());
    RecordStream notebooks(reply, QLatin1String("notebooks"));
    const std::optional<Notebook> notebook = SyncRecords::notebookFromRecord(notebooks.next());
    QCOMPARE(note.has_value(), taken);
    QCOMPARE(notebook.has_value(), taken);
    // A refused version must refuse both records, and nothing further is checked in that case.
    if (!taken)
        return;
    QCOMPARE(note->version, expected);
    QCOMPARE(note->opVersion, expected);
    QCOMPARE(notebook->version, expected);
    // And on the wire as it came.
    const QByteArray sent =
        QJsonDocument(SyncRecords::noteChange(*note, expected)).toJson(QJsonDocument::Compact);
    // The compact JSON must show the exact digits, for example "version":9007199254740993, so the
    // value was not rounded on the way out.
    QVERIFY2(sent.contains("\"version\":" + QByteArray::number(expected)), sent.constData());
}

// created_at given as the text "1000" must read as 1000 ms, the same as the numeric form in
// updated_at.
void TestSyncRecords::notebookFromRecord()
{
    const std::optional<Notebook> notebook =
        SyncRecords::notebookFromRecord(QJsonObject{{"id", NotebookId},
                                                    {"name", "Travel"},
                                                    {"is_shared", true},
                                                    {"version", "4"},
                                                    {"created_at", "1000"},
                                                    {"updated_at", 2000}});
    QVERIFY(notebook);
    QCOMPARE(notebook->name, QStringLiteral("Travel"));
    QVERIFY(notebook->isShared);
    QVERIFY(!notebook->isDefault);
    QCOMPARE(notebook->version, 4);
    QCOMPARE(notebook->createdAt, utc(1000));
    QCOMPARE(notebook->updatedAt, utc(2000));
    QCOMPARE(notebook->syncStatus, SyncStatus::Synced);
    QVERIFY(!notebook->isDeleted());
    QVERIFY(notebook->ownerId.isEmpty());

    // A notebook with only an id still reads, with version 0, createdAt at the epoch, and a name
    // that is empty but not null.
    const std::optional<Notebook> bare =
        SyncRecords::notebookFromRecord(QJsonObject{{"id", NotebookId}});
    QVERIFY(bare);
    QCOMPARE(bare->version, 0);
    QCOMPARE(bare->createdAt, utc(0));
    QVERIFY(!bare->name.isNull());

    // Notebook ids follow the same rule as note ids, so ".." is refused.
    QVERIFY(!SyncRecords::notebookFromRecord(QJsonObject{{"id", ".."}, {"name", "X"}}));
}

void TestSyncRecords::attachmentFromRecord()
{
    const std::optional<Attachment> attachment =
        SyncRecords::attachmentFromRecord(QJsonObject{{"id", NotebookId},
                                                      {"note_id", NoteId},
                                                      {"filename", "photo.png"},
                                                      {"mime_type", "image/png"},
                                                      {"size_bytes", 12345},
                                                      {"created_at", "2024-03-01T10:20:30Z"}});
    QVERIFY(attachment);
    QCOMPARE(attachment->noteId, NoteId);
    QCOMPARE(attachment->filename, QStringLiteral("photo.png"));
    QCOMPARE(attachment->mimeType, QStringLiteral("image/png"));
    QCOMPARE(attachment->sizeBytes, 12345);
    // created_at given as ISO text without milliseconds must read as that same instant.
    QCOMPARE(attachment->createdAt,
             QDateTime::fromString("2024-03-01T10:20:30Z", Qt::ISODate).toUTC());
    QCOMPARE(attachment->syncStatus, SyncStatus::Synced);

    // An attachment is refused when its id is unusable or its note_id is missing.
    QVERIFY(!SyncRecords::attachmentFromRecord(QJsonObject{{"id", ".."}, {"note_id", NoteId}}));
    QVERIFY(!SyncRecords::attachmentFromRecord(QJsonObject{{"id", NotebookId}}));
    // Its id names its file: a UUID; its note is named as the service names notes.
    QVERIFY(!SyncRecords::attachmentFromRecord(QJsonObject{{"id", "42"}, {"note_id", NoteId}}));
    // The attachment's own id must pass the stricter file rule, while its note_id only needs the
    // item rule, so "42" is accepted there.
    QVERIFY(SyncRecords::attachmentFromRecord(QJsonObject{{"id", NotebookId}, {"note_id", "42"}}));
}

// Each value lies outside what the time readers accept. aNumber and aVersion say whether
// millisFromJson and versionFromJson still take it.
void TestSyncRecords::numbersBeyondAnyTime_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("aNumber");  // a count it still is, though no time
    QTest::addColumn<bool>("aVersion"); // a whole number of 64 bits

    QTest::newRow("1.7e79") << QJsonValue(1.7e79) << false << false;
    QTest::newRow("-1.7e79") << QJsonValue(-1.7e79) << false << false;
    QTest::newRow("1e300") << QJsonValue(1e300) << false << false;
    // 9.3e18 is above the largest qint64 and 9.2e18 is below it. Only the latter converts to a
    // version, although a double spaces integers that large thousands apart.
    QTest::newRow("just past the largest 64-bit integer") << QJsonValue(9.3e18) << false << false;
    QTest::newRow("a 64-bit integer beyond what a double holds exactly")
        << QJsonValue(9.2e18) << false << true;
    QTest::newRow("text of 20 digits") << QJsonValue("99999999999999999999") << false << false;
    QTest::newRow("text of a 64-bit integer") << QJsonValue("9000000000000000000") << false << true;
    // 253402300800000 ms is the start of the year 10000 UTC. It is refused as a time but still
    // taken as a count and as a version.
    QTest::newRow("the year 10000") << QJsonValue(253402300800000.0) << true << true;
    // A count, but no version: versions are never negative.
    QTest::newRow("before the year 1") << QJsonValue(-62135596800001.0) << true << false;
}

// Every value is refused by both time readers, while millisFromJson and versionFromJson follow the
// row.
void TestSyncRecords::numbersBeyondAnyTime()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, aNumber);
    QFETCH(bool, aVersion);
    QVERIFY(!SyncRecords::timeFromJson(value).isValid());
    QVERIFY(!SyncRecords::timeMillisFromJson(value));
    QCOMPARE(SyncRecords::millisFromJson(value).has_value(), aNumber);
    QCOMPARE(SyncRecords::versionFromJson(value).has_value(), aVersion);

    // Records carrying it are read with the times they have, or refused: never a made-up
    // time.
    const std::optional<Note> note =
        SyncRecords::noteFromRecord(QJsonObject{{"id", NoteId},
                                                {"body", ""},
                                                {"modified_at", 3000},
                                                {"updated_at", value},
                                                {"created_at", value}});
    // Neither time is usable, so the note falls back to modified_at (3000) for both updatedAt and
    // createdAt.
    QVERIFY(note);
    QCOMPARE(note->updatedAt, utc(3000));
    QCOMPARE(note->createdAt, utc(3000));
    const std::optional<Notebook> notebook = SyncRecords::notebookFromRecord(
        QJsonObject{{"id", NotebookId}, {"created_at", value}, {"updated_at", value}});
    QVERIFY(notebook);
    // A notebook has no such fallback: its unusable times become the epoch, as in the bare record
    // of notebookFromRecord.
    QCOMPARE(notebook->createdAt, utc(0));
    QCOMPARE(notebook->updatedAt, utc(0));
    // The value placed in the version decides whether the note is kept at all.
    QCOMPARE(
        SyncRecords::noteFromRecord(QJsonObject{{"id", NoteId}, {"version", value}}).has_value(),
        aVersion);
    // size_bytes is taken only when it is a count and positive. The year-10000 row passes, while
    // "before the year 1" is a count but negative, so it is refused.
    QVERIFY(SyncRecords::attachmentFromRecord(
                QJsonObject{{"id", NotebookId}, {"note_id", NoteId}, {"size_bytes", value}})
                .has_value() == (aNumber && value.toDouble() > 0));
}

// item is the looser id rule used for notes and notebooks; file is the stricter rule used for
// attachments, whose ids name files.
void TestSyncRecords::safeIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("item");
    QTest::addColumn<bool>("file");

    QTest::newRow("lower-case uuid") << NoteId << true << true;
    QTest::newRow("upper-case uuid") << NoteId.toUpper() << true << true;
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false << false;
    // An id with a slash still passes as an item id, since notebookPath escapes it, but it fails
    // as a file id.
    QTest::newRow("uuid with a slash in it")
        << QStringLiteral("5f0b3c1e/2a4d-4e6f-8a9b-0c1d2e3f4a5b") << true << false;
    QTest::newRow("uuid in braces")
        << QLatin1Char('{') + NoteId + QLatin1Char('}') << true << false;
    QTest::newRow("query in it") << QStringLiteral("5f0b3c1e-2a4d-4e6f-8a9b-0c1d2e3f4a?b") << true
                                 << false;
}

void TestSyncRecords::safeIds()
{
    QFETCH(QString, id);
    QFETCH(bool, item);
    QFETCH(bool, file);
    QCOMPARE(SyncPaths::isItemId(id), item);
    QCOMPARE(SyncPaths::isFileId(id), file);
    // Each refused id yields an empty path, so an empty path marks an id that no request may use.
    QCOMPARE(SyncPaths::notebookPath(id).isEmpty(), !item);
    QCOMPARE(SyncPaths::attachmentPath(id).isEmpty(), !file);
    if (file)
        QCOMPARE(SyncPaths::attachmentPath(id), QStringLiteral("/attachments/") + id);
    // mid(11) skips "/notebooks/", which is 11 characters, so only the id's segment is searched
    // for a raw slash.
    if (item)
        QVERIFY(!SyncPaths::notebookPath(id).mid(11).contains(QLatin1Char('/')));
    // Each of / ? # % is percent-escaped. % itself is escaped too, so a literal % in an id cannot
    // be read as the start of an escape.
    QCOMPARE(SyncPaths::segment(QStringLiteral("a/b?c#d%e")), QStringLiteral("a%2Fb%3Fc%23d%25e"));
    // A UUID is the same id in either case; any other id only as it is.
    QCOMPARE(SyncPaths::matchKey(NoteId.toUpper()), NoteId);
    QCOMPARE(SyncPaths::matchKey(QStringLiteral("AbC")), QStringLiteral("AbC"));
}

// These rows cover the Content-Disposition value of the upload part. Quotes and backslashes are
// escaped, CR and LF are dropped so no extra header line can be split off, and non-ASCII text is
// written as raw UTF-8 bytes.
void TestSyncRecords::fileDisposition_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << "report.pdf"
                           << QByteArray(R"(form-data; name="file"; filename="report.pdf")");
    QTest::newRow("quote and backslash escaped")
        << R"(a"b\c.txt)" << QByteArray(R"(form-data; name="file"; filename="a\"b\\c.txt")");
    // Removing the \r\n pair leaves "evilX-Header: 1.txt" inside the quotes.
    QTest::newRow("line breaks left out")
        << "evil\r\nX-Header: 1.txt"
        << QByteArray(R"(form-data; name="file"; filename="evilX-Header: 1.txt")");
    QTest::newRow("unicode as UTF-8")
        << QString::fromUtf8("naïve.txt")
        << QByteArray("form-data; name=\"file\"; filename=\"na\xc3\xafve.txt\"");
}

void TestSyncRecords::fileDisposition()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, expected);
    QCOMPARE(AttachmentForm::fileDisposition(fileName), expected);
}

QTEST_GUILESS_MAIN(TestSyncRecords)
#include "tst_syncrecords.moc"
