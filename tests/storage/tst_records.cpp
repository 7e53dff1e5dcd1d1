// SPDX-License-Identifier: MIT
// The records and the value helpers: sync states, identifiers, dates and the derived views.

#include "storage/attachment.h"
#include "storage/dateutil.h"
#include "storage/note.h"
#include "storage/notebook.h"
#include "storage/syncstatus.h"
#include "storage/uuidgenerator.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Checks the value records and helpers without a database: the defaults of Note, Notebook and
// Attachment, the sync status texts, the identifier form, the ISO date reading and writing, the
// list date wording, and the edit and image rules.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void syncStatusText_data();
    void syncStatusText();
    void syncStatusFromText_data();
    void syncStatusFromText();
    void uuids();
    void isUuid_data();
    void isUuid();
    void isoRoundTrip();
    void fromIso_data();
    void fromIso();
    void storedFormMatchesQt_data();
    void storedFormMatchesQt();
    void formatListDate_data();
    void formatListDate();
    void canEdit_data();
    void canEdit();
    void deletedAndImage();
};

// A record built with no arguments is new and unsynced: version 1, pending status, no dates, and
// not deleted, shared, sample or default.
void TestRecords::defaults()
{
    const Note note;
    QVERIFY(note.id.isEmpty() && note.body.isEmpty() && !note.createdAt.isValid());
    QVERIFY(!note.deletedAt.has_value());
    QCOMPARE(note.version, 1);
    QCOMPARE(note.opVersion, 0);
    QCOMPARE(note.syncStatus, SyncStatus::Pending);
    QVERIFY(!note.isSample && !note.isShared);

    const Notebook notebook;
    QCOMPARE(notebook.version, 1);
    QCOMPARE(notebook.syncStatus, SyncStatus::Pending);
    QVERIFY(!notebook.isDefault && !notebook.isShared && !notebook.isDeleted());

    const Attachment attachment;
    QCOMPARE(attachment.sizeBytes, 0);
    QCOMPARE(attachment.syncStatus, SyncStatus::Pending);
}

void TestRecords::syncStatusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("pending") << 0 << "pending";
    QTest::newRow("synced") << 1 << "synced";
    QTest::newRow("conflict") << 2 << "conflict";
    // A value outside the three known states is written as "pending", not as an empty or numeric
    // text.
    QTest::newRow("out of range") << 7 << "pending";
}

void TestRecords::syncStatusText()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(syncStatusToString(static_cast<SyncStatus>(status)), text);
}

void TestRecords::syncStatusFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SyncStatus>("status");
    QTest::newRow("synced") << "synced" << SyncStatus::Synced;
    QTest::newRow("conflict") << "conflict" << SyncStatus::Conflict;
    QTest::newRow("pending") << "pending" << SyncStatus::Pending;
    // The reading is case-sensitive, and any text it does not know, the empty one included, falls
    // back to Pending.
    QTest::newRow("case matters") << "Synced" << SyncStatus::Pending;
    QTest::newRow("empty") << "" << SyncStatus::Pending;
    QTest::newRow("unknown") << "deleted" << SyncStatus::Pending;
}

void TestRecords::syncStatusFromText()
{
    QFETCH(QString, text);
    QFETCH(SyncStatus, status);
    QCOMPARE(syncStatusFromString(text), status);
}

// Makes 100 identifiers; each must be in the lower-case 8-4-4-4-12 hex form and must pass
// isUuid().
void TestRecords::uuids()
{
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = UuidGenerator::create();
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        QVERIFY(UuidGenerator::isUuid(id));
        seen.insert(id);
    }
    // 100 entries in the set means no two of the 100 identifiers were equal.
    QCOMPARE(seen.size(), 100);
}

void TestRecords::isUuid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("lower case") << "123e4567-e89b-12d3-a456-426614174000" << true;
    // isUuid() accepts upper-case hex even though create() gives only lower case, so stored
    // identifiers from elsewhere still pass.
    QTest::newRow("upper case") << "123E4567-E89B-12D3-A456-426614174000" << true;
    QTest::newRow("braces") << "{123e4567-e89b-12d3-a456-426614174000}" << false;
    QTest::newRow("no hyphens") << "123e4567e89b12d3a456426614174000" << false;
    // Enough hyphens do not make a text an identifier: every group must be hex of the exact
    // length.
    QTest::newRow("path") << "../../../etc/passwd-aaaa-aaaa-aaaaaaaaaa" << false;
    QTest::newRow("not hex") << "123e4567-e89b-12d3-a456-42661417400g" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRecords::isUuid()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(UuidGenerator::isUuid(text), valid);
}

void TestRecords::isoRoundTrip()
{
    // 14:30:15.123 at an offset of 3600 seconds (+01:00) is 13:30:15.123 in UTC, which is what
    // toIso() must write, always with milliseconds and a Z.
    const QDateTime ahead(QDate(2024, 3, 30), QTime(14, 30, 15, 123), Qt::OffsetFromUTC, 3600);
    const QString text = DateUtil::toIso(ahead);
    QCOMPARE(text, QStringLiteral("2024-03-30T13:30:15.123Z"));
    const QDateTime back = DateUtil::fromIso(text);
    // QDateTime equality compares the instant, so the UTC result equals the +01:00 original; the
    // next line checks that the zone really is UTC.
    QCOMPARE(back, ahead);
    QCOMPARE(back.timeSpec(), Qt::UTC);

    const QDateTime local(QDate(2024, 8, 1), QTime(9, 15, 0, 7), Qt::LocalTime);
    // A local time must come back as the same instant; its 7 milliseconds must survive the
    // three-digit field.
    QCOMPARE(DateUtil::fromIso(DateUtil::toIso(local)), local);

    // An invalid time gives a null string, not merely an empty one.
    QVERIFY(DateUtil::toIso(QDateTime()).isNull());
}

void TestRecords::fromIso_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("stored form") << "2023-12-31T23:59:59.999Z"
                                 << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("without milliseconds")
        << "2023-01-02T03:04:05Z" << QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The offset is applied on reading: 03:04:05.006 at +02:00 is 01:04:05.006 UTC.
    QTest::newRow("with an offset") << "2023-01-02T03:04:05.006+02:00"
                                    << QDateTime(QDate(2023, 1, 2), QTime(1, 4, 5, 6), Qt::UTC);
    // A text without a zone is read as the machine's local time, so the expected value is built
    // the same way and depends on the zone the test runs in.
    QTest::newRow("no zone is local time")
        << "2023-06-01T12:00:00.000"
        << QDateTime(QDate(2023, 6, 1), QTime(12, 0), Qt::LocalTime).toUTC();
    QTest::newRow("leap day") << "2024-02-29T00:00:00.000Z"
                              << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
    QTest::newRow("before 1970") << "1960-07-04T10:20:30.400Z"
                                 << QDateTime(QDate(1960, 7, 4), QTime(10, 20, 30, 400), Qt::UTC);
    // 2023 is not a leap year, so 29 February is refused rather than rolled into March; hour 24 is
    // refused likewise.
    QTest::newRow("no such day") << "2023-02-29T00:00:00.000Z" << QDateTime();
    QTest::newRow("no such hour") << "2023-02-01T24:30:00.000Z" << QDateTime();
    QTest::newRow("not a date") << "yesterday" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestRecords::fromIso()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const QDateTime read = DateUtil::fromIso(text);
    // Validity is compared first so that the failure rows need no equality check; every valid
    // reading must also come out in UTC.
    QCOMPARE(read.isValid(), time.isValid());
    if (time.isValid()) {
        QCOMPARE(read, time);
        QCOMPARE(read.timeSpec(), Qt::UTC);
    }
}

// The quick reading of the stored form gives what Qt's parser gives, across the calendar.
void TestRecords::storedFormMatchesQt_data()
{
    QTest::addColumn<QString>("text");
    // The texts cover the epoch and the millisecond before it, leap and century days, the first
    // and last years of four digits, and 03:14:08 on 19 January 2038, one second past the largest
    // signed 32-bit count of seconds.
    const char *const texts[] = {
        "1970-01-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z", "2000-02-29T12:00:00.500Z",
        "2100-03-01T00:00:00.001Z", "1601-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z",
        "0001-01-01T00:00:00.000Z", "2038-01-19T03:14:08.000Z", "2024-07-15T08:09:10.011Z",
    };
    for (const char *text : texts)
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestRecords::storedFormMatchesQt()
{
    QFETCH(QString, text);
    // Qt's own ISO parser is the reference; converting to UTC makes the zone part of the
    // comparison too.
    const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
    QCOMPARE(DateUtil::fromIso(text), expected);
    // The millisecond readings, from a QString and from UTF-8 bytes, must give the same count
    // since the epoch as Qt.
    QCOMPARE(DateUtil::storedFormMSecs(text).value_or(-1), expected.toMSecsSinceEpoch());
    QCOMPARE(DateUtil::storedFormMSecsOfUtf8(text.toUtf8()).value_or(-1),
             expected.toMSecsSinceEpoch());
    // Writing the parsed time back must reproduce the input exactly, so each stored text has only
    // one form.
    QCOMPARE(DateUtil::toIso(expected), text);
}

void TestRecords::formatListDate_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");

    // A Friday afternoon, in local time, so that calendar days are the user's.
    const QDateTime now(QDate(2024, 5, 17), QTime(15, 0), Qt::LocalTime);
    // The weekday rows take their names from the default locale instead of spelling them out.
    const QLocale locale;
    QTest::newRow("59 seconds ago") << now.addSecs(-59) << now << "just now";
    QTest::newRow("now") << now << now << "just now";
    QTest::newRow("60 seconds ago") << now.addSecs(-60) << now << "1 min ago";
    QTest::newRow("3599 seconds ago") << now.addSecs(-3599) << now << "59 min ago";
    QTest::newRow("3600 seconds ago") << now.addSecs(-3600) << now << "1 hr ago";
    // 23 hours before Friday 15:00 is Thursday 16:00, a different calendar day, yet it is still
    // shown in hours; only from 24 hours on does the day wording apply.
    QTest::newRow("23 hours ago, the day before") << now.addSecs(-23 * 3600) << now << "23 hr ago";
    QTest::newRow("25 hours ago is yesterday") << now.addSecs(-25 * 3600) << now << "Yesterday";
    // Friday 17 May less three days is Tuesday the 14th, and less six days is Saturday the 11th;
    // exactly seven days back, Friday the 10th, is shown as a date instead.
    QTest::newRow("three days ago is the weekday")
        << now.addDays(-3) << now << locale.dayName(Qt::Tuesday, QLocale::LongFormat);
    QTest::newRow("six days ago is the weekday")
        << now.addDays(-6) << now << locale.dayName(Qt::Saturday, QLocale::LongFormat);
    QTest::newRow("exactly seven days ago is the date") << now.addDays(-7) << now << "May 10";
    QTest::newRow("an earlier year") << now.addYears(-1) << now << "May 17, 2023";
    // A time in the future, even one minute ahead, is shown as a date, never as a relative
    // wording.
    QTest::newRow("a minute in the future") << now.addSecs(60) << now << "May 17";
    QTest::newRow("the future, next year") << now.addYears(1) << now << "May 17, 2025";
    // A UTC time is compared with the local now as the same instant: 120 seconds back gives "2 min
    // ago".
    QTest::newRow("in UTC, shown in local time") << now.addSecs(-120).toUTC() << now << "2 min ago";
    QTest::newRow("invalid") << QDateTime() << now << "";
}

void TestRecords::formatListDate()
{
    QFETCH(QDateTime, time);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(DateUtil::formatListDate(time, now), text);
}

void TestRecords::canEdit_data()
{
    QTest::addColumn<bool>("isShared");
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("canEdit");
    // A shared note can be edited only when the permission is exactly "edit"; the note's owner can
    // always edit, whatever the permission text.
    QTest::newRow("shared, edit") << true << "edit" << true;
    QTest::newRow("shared, view") << true << "view" << false;
    QTest::newRow("shared, empty permission") << true << "" << false;
    QTest::newRow("shared, Edit in capitals") << true << "Edit" << false;
    QTest::newRow("own note, any permission") << false << "view" << true;
    QTest::newRow("own note, empty permission") << false << "" << true;
}

void TestRecords::canEdit()
{
    QFETCH(bool, isShared);
    QFETCH(QString, permission);
    QFETCH(bool, canEdit);
    Note note;
    note.isShared = isShared;
    note.permission = permission;
    QCOMPARE(note.canEdit(), canEdit);
}

void TestRecords::deletedAndImage()
{
    Note note;
    // Deletion is read from deletedAt alone: setting a time is enough to make the note or notebook
    // count as deleted.
    QVERIFY(!note.isDeleted());
    note.deletedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(note.isDeleted());

    Notebook notebook;
    notebook.deletedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(notebook.isDeleted());

    Attachment attachment;
    attachment.mimeType = QStringLiteral("image/png");
    QVERIFY(attachment.isImage());
    // The image test is case-sensitive: "Image/PNG" is not taken as an image.
    attachment.mimeType = QStringLiteral("Image/PNG");
    QVERIFY(!attachment.isImage());
    attachment.mimeType = QStringLiteral("application/pdf");
    QVERIFY(!attachment.isImage());
}

// The tests need an event loop but no widgets, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
