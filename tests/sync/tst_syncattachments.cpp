// SPDX-License-Identifier: MIT
// Phases 3, 6 and 7: pending attachment files uploaded, the service's list read, missing
// files downloaded, and the attachment cursor moved only once every file is stored.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/attachmentrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using SyncFake::FakeSyncService;
using SyncFake::StoredAttachment;
using SyncFake::StoredNote;
using SyncFake::SyncRequest;
using SyncTest::SyncClient;

namespace {

// Fills `size` bytes with a fixed pattern, so two calls with the same size and seed give equal
// arrays and a stored file can be compared with a fresh call. With seed 3 the bytes run 3, 10, 17,
// 24 and so on. The int sum is narrowed to char, so the values wrap every 256.
QByteArray someBytes(int size, char seed)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char(seed + i * 7));
    return bytes;
}

} // namespace

// QtTest runs each private slot as a test. Every test gets a new fake service and a new client
// from init and is torn down by cleanup. A slot ending in _data supplies the rows that the slot of
// the same name fetches with QFETCH.
class TestSyncAttachments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadsWithProgressAndSkipsMissingFiles_data();
    void uploadsWithProgressAndSkipsMissingFiles();
    void uploadForm();
    void uploadAnswers_data();
    void uploadAnswers();
    void downloadsWhatIsMissing();
    void downloadFailures_data();
    void downloadFailures();
    void cursorWaitsForTheRecordsNote();
    void noteGoneDuringTheDownloadLeavesNoFile();
    void listedIdsThatCannotBeStoredAreRefused();
    void attachmentsChangedOncePerSync();

private:
    // Returns the stored attachment cursor, or an empty string before any sync has set it. Tests
    // read it before and after a sync to tell whether that sync advanced it.
    QString cursor() const
    {
        return m_client->preferences()->get(PreferenceKeys::LastAttachmentSyncMs, QString());
    }
    /// A note the service and this client both hold, to attach files to.
    QString sharedNote();

    // Declared before the client, so the client is destroyed first. SyncClient is built from a
    // reference to this service, so it must not outlive it.
    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<SyncClient> m_client;
};

void TestSyncAttachments::init()
{
    // The service must be started before the client is made from it, so the client has a running
    // service to talk to.
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    // The account name "ada" is the key that later service lookups such as attachment("ada", id)
    // use.
    m_client = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_client->isReady());
}

void TestSyncAttachments::cleanup()
{
    // The client goes first because it holds a reference to the service.
    m_client.reset();
    m_service.reset();
}

QString TestSyncAttachments::sharedNote()
{
    // The note is synced before any file is attached, so the service already knows it when an
    // upload names it. An empty id means the sync failed; callers that care check for it.
    const Note note = m_client->createNote("with files");
    if (!m_client->sync())
        return QString();
    return note.id;
}

void TestSyncAttachments::uploadsWithProgressAndSkipsMissingFiles_data()
{
    QTest::addColumn<bool>("missing"); // the second file is gone; else there but unreadable
    QTest::newRow("file missing: never sent") << true;
    QTest::newRow("file there but unreadable: sent later") << false;
}

// Three pending attachments, the second without a file it can read. A file that is gone
// will never come: the attachment is done with. One that is there but cannot be read now
// stays pending, the sync says so, and a later sync sends it.
void TestSyncAttachments::uploadsWithProgressAndSkipsMissingFiles()
{
    // True for the removed-file row, false for the unreadable-folder row.
    QFETCH(bool, missing);
    const QString note = sharedNote();
    QVERIFY(!note.isEmpty());
    const Attachment first = m_client->attachFile(note, "one", "1.txt", "text/plain");
    const Attachment second = m_client->attachFile(note, "two", "2.txt", "text/plain");
    const Attachment third = m_client->attachFile(note, "three", "3.txt", "text/plain");
    // The second attachment's file is the one removed or hidden in each row.
    const QString path = AttachmentRepository::filePath(second.id);
    const QString aside = path + QStringLiteral(".aside");
    if (missing) {
        QVERIFY(QFile::remove(path));
    } else {
        // A folder in its place: there, and no file can be read from it (also for root).
        QVERIFY(QFile::rename(path, aside));
        QVERIFY(QDir().mkdir(path));
    }

    // Collects only the upload phase's progress as "current/total" strings. Other phases' labels
    // are ignored.
    QStringList progress;
    connect(m_client->engine(), &SyncEngine::syncProgress, this,
            [&](const QString &label, int current, int total) {
                if (label == QLatin1String("Uploading attachments"))
                    progress << QStringLiteral("%1/%2").arg(current).arg(total);
            });
    QSignalSpy failed(m_client->engine(), &SyncEngine::syncFailed);
    // Expects this warning as well as silencing it: QtTest fails the test if the message is not
    // logged.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(missing ? "attachment upload skipped, file missing"
                                                    : "attachment upload skipped, file cannot be "
                                                      "read"));
    // Sync reports success only when the file is gone. An unreadable file fails the sync while the
    // other two are still sent.
    QCOMPARE(m_client->sync(), missing);
    // With three pending attachments there is a 0/3 start, then one step for each, and the skipped
    // one counts as a step too.
    QCOMPARE(progress, QStringList({"0/3", "1/3", "2/3", "3/3"}));
    // Two uploads, because the second attachment is never posted in either row.
    QCOMPARE(m_service->count("POST", "/attachments"), 2);
    QCOMPARE(m_service->attachment("ada", first.id)->bytes, QByteArray("one"));
    QCOMPARE(m_service->attachment("ada", third.id)->bytes, QByteArray("three"));
    QVERIFY(!m_service->attachment("ada", second.id));
    if (missing) {
        QVERIFY(m_client->attachments()->getPending().isEmpty());
        return;
    }
    // The unreadable attachment stays Pending, so a later sync picks it up again.
    QCOMPARE(m_client->attachments()->getById(second.id)->syncStatus, SyncStatus::Pending);
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toString().startsWith(
                 "Attachment upload failed: the file of \"2.txt\" could not be read"),
             qPrintable(failed.first().first().toString()));

    // Readable again: the next sync sends it.
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QFile::rename(aside, path));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->attachments()->getPending().isEmpty());
    QCOMPARE(m_service->attachment("ada", second.id)->bytes, QByteArray("two"));
}

// Checks the multipart upload. An empty MIME type reaches the service as application/octet-stream,
// and a filename with quotes arrives unchanged. The 5000 bytes are compared whole.
void TestSyncAttachments::uploadForm()
{
    const QString note = sharedNote();
    const Attachment attachment = m_client->attachFile(
        note, someBytes(5000, 3), QStringLiteral("say \"hi\".bin"), QStringLiteral(""));
    QVERIFY(m_client->sync());
    const QList<SyncRequest> uploads = m_service->requestsTo("POST", "/attachments");
    QCOMPARE(uploads.size(), 1);
    const QByteArray body = uploads.first().body;
    // indexOf gives -1 for an absent part, so the chained check below also requires all three
    // parts to be present.
    const qsizetype noteAt = body.indexOf("name=\"note_id\"");
    const qsizetype idAt = body.indexOf("name=\"id\"");
    const qsizetype fileAt = body.indexOf("name=\"file\"");
    // The parts must come in this order: note id, then id, then the file.
    QVERIFY(noteAt >= 0 && noteAt < idAt && idAt < fileAt);
    const StoredAttachment stored = *m_service->attachment("ada", attachment.id);
    QCOMPARE(stored.noteId, note);
    QCOMPARE(stored.mimeType, QStringLiteral("application/octet-stream"));
    QCOMPARE(stored.filename, QStringLiteral("say \"hi\".bin"));
    QCOMPARE(stored.bytes, someBytes(5000, 3));
}

void TestSyncAttachments::uploadAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expected"); // the stored SyncStatus
    QTest::addColumn<bool>("retried");

    // Conflict is the status a permanently refused upload is left in.
    const int pending = int(SyncStatus::Pending);
    const int synced = int(SyncStatus::Synced);
    const int refused = int(SyncStatus::Conflict);
    QTest::newRow("201 accepted") << 201 << synced << false;
    QTest::newRow("409 already there") << 409 << synced << false;
    QTest::newRow("401 not signed in: stays") << 401 << pending << true;
    QTest::newRow("403 stays") << 403 << pending << true;
    QTest::newRow("408 stays") << 408 << pending << true;
    QTest::newRow("429 stays") << 429 << pending << true;
    QTest::newRow("500 stays") << 500 << pending << true;
    QTest::newRow("400 refused for good") << 400 << refused << false;
    QTest::newRow("413 refused for good") << 413 << refused << false;
    QTest::newRow("415 refused for good") << 415 << refused << false;
    QTest::newRow("422 refused for good") << 422 << refused << false;
}

void TestSyncAttachments::uploadAnswers()
{
    QFETCH(int, status);
    QFETCH(int, expected);
    QFETCH(bool, retried);

    const QString note = sharedNote();
    const Attachment attachment = m_client->attachFile(note, "bytes", "a.bin", "application/x-a");
    // Only the next upload gets this status; later requests are answered normally.
    m_service->answerNext("POST", "/attachments", status);
    // The result is not checked, because a 401 ends the sync with an error while the other
    // statuses let it go on.
    m_client->sync(); // a 401 ends the sync with an error; the others go on
    QCOMPARE(int(m_client->attachments()->getById(attachment.id)->syncStatus), expected);
    QCOMPARE(m_client->attachments()->getPending().isEmpty(), !retried);

    // Clears the request log, so the count below covers only the second sync.
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    // A retried attachment is posted exactly once more. Accepted and refused ones are not posted
    // again.
    QCOMPARE(m_service->count("POST", "/attachments"), retried ? 1 : 0);
    if (retried)
        QCOMPARE(m_client->attachments()->getById(attachment.id)->syncStatus, SyncStatus::Synced);
}

void TestSyncAttachments::downloadsWhatIsMissing()
{
    const QString note = sharedNote();
    // On the service: one new file, one this store has a row for but no file, one it has.
    StoredAttachment fresh{UuidGenerator::create(), note, "new.png", "image/png",
                           someBytes(300, 1)};
    StoredAttachment rowOnly{UuidGenerator::create(), note, "row.png", "image/png",
                             someBytes(200, 2)};
    StoredAttachment present{UuidGenerator::create(), note, "here.png", "image/png",
                             someBytes(100, 3)};
    for (const StoredAttachment &a : {fresh, rowOnly, present})
        m_service->putAttachment("ada", a);
    // A local row for rowOnly with a filename that differs from the service's. The download must
    // fill in the file and keep this name.
    Attachment localRow;
    localRow.id = rowOnly.id;
    localRow.noteId = note;
    localRow.filename = QStringLiteral("kept name.png");
    localRow.mimeType = QStringLiteral("image/png");
    localRow.createdAt = QDateTime::currentDateTimeUtc();
    localRow.syncStatus = SyncStatus::Synced;
    QVERIFY(m_client->attachments()->insert(localRow));
    Attachment presentRow = localRow;
    presentRow.id = present.id;
    presentRow.filename = QStringLiteral("here.png");
    QVERIFY(m_client->attachments()->insert(presentRow));
    m_client->activate();
    // This attachment has both a row and its file, so only two of the three need downloading.
    QVERIFY(m_client->attachments()->saveFile(present.id, present.bytes));

    QStringList progress;
    connect(m_client->engine(), &SyncEngine::syncProgress, this,
            [&](const QString &label, int current, int total) {
                if (label == QLatin1String("Downloading attachments"))
                    progress << QStringLiteral("%1/%2").arg(current).arg(total);
            });
    QSignalSpy arrived(m_client->engine(), &SyncEngine::attachmentsChanged);
    QVERIFY(m_client->sync());
    // The total is 2, because only attachments without a local file are counted.
    QCOMPARE(progress, QStringList({"0/2", "1/2", "2/2"}));
    // Two files arrive, but the change is announced once per sync.
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(m_service->count("GET", "/attachments/*"), 2);
    QCOMPARE(m_client->fileOf(fresh.id), fresh.bytes);
    QCOMPARE(m_client->fileOf(rowOnly.id), rowOnly.bytes);
    const Attachment inserted = *m_client->attachments()->getById(fresh.id);
    QCOMPARE(inserted.filename, QStringLiteral("new.png"));
    QCOMPARE(inserted.syncStatus, SyncStatus::Synced);
    QCOMPARE(m_client->attachments()->getById(rowOnly.id)->filename,
             QStringLiteral("kept name.png"));
    // Every file is stored, so the cursor advances to the service's clock.
    QCOMPARE(cursor(), QString::number(m_service->clock()));

    // Nothing new: no download progress at all.
    progress.clear();
    QVERIFY(m_client->sync());
    // The second sync has nothing to fetch, so download progress is not reported at all.
    QVERIFY(progress.isEmpty());
    QCOMPARE(arrived.count(), 1);
}

void TestSyncAttachments::downloadFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("emptyBody");
    QTest::addColumn<bool>("cursorMoves");

    // A 500 or a 200 without a body leaves the cursor where it was, so the attachment is listed
    // again. A 404 means the file is gone for good and the cursor moves past it.
    QTest::newRow("500: listed again next time") << 500 << false << false;
    QTest::newRow("200 without bytes: listed again") << 200 << true << false;
    QTest::newRow("404: gone for good, the cursor moves") << 404 << false << true;
}

void TestSyncAttachments::downloadFailures()
{
    QFETCH(int, status);
    QFETCH(bool, emptyBody);
    QFETCH(bool, cursorMoves);

    const QString note = sharedNote();
    const QString before = cursor();
    StoredAttachment remote{UuidGenerator::create(), note, "f.bin", "application/x-f", "payload"};
    m_service->putAttachment("ada", remote);
    // A file of zero bytes is a file like any other.
    StoredAttachment empty{UuidGenerator::create(), note, "empty.txt", "text/plain", QByteArray()};
    m_service->putAttachment("ada", empty);
    // The empty-body row answers 200 with no bytes; the other rows answer with the row's status.
    if (emptyBody)
        m_service->answerNext("GET", "/attachments/" + remote.id, 200, {});
    else
        m_service->answerNext("GET", "/attachments/" + remote.id, status);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("attachment download failed"));
    // A failed download does not fail the sync as a whole.
    QVERIFY(m_client->sync());
    QVERIFY(!m_client->attachments()->getById(remote.id));
    // The zero-byte file still gets its row, so an empty body from a normal answer is not counted
    // as a failure.
    QVERIFY(m_client->attachments()->getById(empty.id));
    QCOMPARE(cursor() != before, cursorMoves);

    m_service->clearRequests();
    QVERIFY(m_client->sync());
    // An unmoved cursor makes the list come again, and the missing file is fetched once. After a
    // 404 nothing is fetched.
    QCOMPARE(m_service->count("GET", "/attachments/*"), cursorMoves ? 0 : 1);
    if (!cursorMoves)
        QCOMPARE(m_client->fileOf(remote.id), QByteArray("payload"));
}

void TestSyncAttachments::cursorWaitsForTheRecordsNote()
{
    QVERIFY(m_client->sync());
    const QString before = cursor();
    // The file of a note this store does not have yet: its record cannot be kept without
    // its note, so the file is not fetched, none is left behind, and the list must come
    // again, sync after sync, until the note is here.
    const QString note = UuidGenerator::create();
    StoredAttachment remote{UuidGenerator::create(), note, "early.bin", "application/x-e", "early"};
    m_service->putAttachment("ada", remote);
    // Two rounds show the cursor stays put on repeated syncs, not only on the first.
    for (int round = 0; round < 2; ++round) {
        // Each round expects its own warning, so this is set inside the loop.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("attachment left for later"));
        QVERIFY(m_client->sync());
        QCOMPARE(m_service->count("GET", "/attachments/*"), 0);
        QVERIFY(!m_client->attachments()->getById(remote.id));
        QVERIFY(!QFile::exists(AttachmentRepository::filePath(remote.id)));
        QCOMPARE(cursor(), before);
    }

    StoredNote arriving;
    arriving.id = note;
    arriving.body = SyncClient::bodyOf("late note");
    // Putting the note on the service lets the next sync pull it, after which the waiting
    // attachment can be recorded.
    m_service->putNote("ada", arriving);
    QVERIFY(m_client->sync());
    QVERIFY(m_client->attachments()->getById(remote.id));
    QCOMPARE(m_client->fileOf(remote.id), QByteArray("early"));
    // One single-file request in total, counting the two earlier rounds, which made none.
    QCOMPARE(m_service->count("GET", "/attachments/*"), 1);
    QVERIFY(cursor() != before);
}

void TestSyncAttachments::noteGoneDuringTheDownloadLeavesNoFile()
{
    const QString note = sharedNote();
    QVERIFY(!note.isEmpty());
    const QString before = cursor();
    StoredAttachment remote{UuidGenerator::create(), note, "late.bin", "application/x-l", "late"};
    m_service->putAttachment("ada", remote);
    // The user deletes the note for good while its file is on the way.
    connect(m_service.get(), &FakeSyncService::requestReceived, this,
            [&](const SyncRequest &request) {
                if (request.route.startsWith(QLatin1String("/attachments/")))
                    QVERIFY(m_client->notes()->hardDelete(note));
            });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AttachmentRepository::insert failed"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("attachment not recorded"));
    QVERIFY(m_client->sync());
    // Removes every connection from the service to this object, so the lambda does not fire again.
    disconnect(m_service.get(), nullptr, this, nullptr);
    QCOMPARE(m_service->count("GET", "/attachments/*"), 1);
    QVERIFY(!m_client->attachments()->getById(remote.id));
    QVERIFY(!QFile::exists(AttachmentRepository::filePath(remote.id)));
    // The attachment was not recorded, so the cursor does not move and the file will be listed
    // again.
    QCOMPARE(cursor(), before);
}

// An attachment whose id cannot name its file is never downloaded, and never passed over
// in silence: the sync ends in an error that counts it, and the list is asked for again.
void TestSyncAttachments::listedIdsThatCannotBeStoredAreRefused()
{
    const QString note = sharedNote();
    const QString before = cursor();
    // Neither id can serve as a file name: one climbs out of the directory and one contains a
    // slash. The second record also has no filename.
    const QJsonArray listed{
        QJsonObject{{"id", "../../outside"}, {"note_id", note}, {"filename", "x"}},
        QJsonObject{{"id", "a/b"}, {"note_id", note}}};
    // Replaces the list answer once, with timestamp 42, which the cursor must not take.
    m_service->answerNext("GET", "/attachments", 200,
                          QJsonObject{{"attachments", listed}, {"timestamp", 42}});
    // One warning is expected for each refused record, so the same pattern is given twice.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("attachment record refused"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("attachment record refused"));
    QSignalSpy failed(m_client->engine(), &SyncEngine::syncFailed);
    QVERIFY(!m_client->sync());
    QCOMPARE(failed.count(), 1);
    // The message counts both refused records.
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Attachment list failed: 2 attachments from the sync service could "
                            "not be stored"));
    QCOMPARE(m_service->count("GET", "/attachments/*"), 0);
    // The refused ids never appear in any request path.
    for (const SyncRequest &request : m_service->requests())
        QVERIFY2(!request.rawPath.contains(".."), request.rawPath.constData());
    // Nothing was written outside the data directory under the climbing id.
    QVERIFY(!QFile::exists(QDir(m_client->dataDir()).filePath("outside")));
    QCOMPARE(cursor(), before);
}

// Three files arriving in one sync give one attachmentsChanged and one dataChanged. A second sync
// with nothing new gives no further attachmentsChanged.
void TestSyncAttachments::attachmentsChangedOncePerSync()
{
    const QString note = sharedNote();
    for (int i = 0; i < 3; ++i)
        m_service->putAttachment("ada", StoredAttachment{UuidGenerator::create(), note, "f", "x/y",
                                                         someBytes(10, char(i))});
    QSignalSpy arrived(m_client->engine(), &SyncEngine::attachmentsChanged);
    QSignalSpy changed(m_client->engine(), &SyncEngine::dataChanged);
    QVERIFY(m_client->sync());
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_client->sync());
    QCOMPARE(arrived.count(), 1);
}

// Runs the tests with a QCoreApplication, because no GUI is needed.
QTEST_GUILESS_MAIN(TestSyncAttachments)
#include "tst_syncattachments.moc"
