// SPDX-License-Identifier: MIT
// Phases 4 and 5: notes and notebooks pulled into the store in one transaction per batch,
// local work kept, and the note cursor moved only past what was stored, for one account.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "storage/writeturns.h"
#include "sync/pullwriter.h"
#include "sync/recordstream.h"
#include "sync/syncengine.h"
#include "sync/syncworker.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

using SyncFake::FakeSyncService;
using SyncFake::StoredNote;
using SyncFake::SyncRequest;
using SyncTest::SyncClient;

namespace {

StoredNote remoteNote(const QString &id, const QString &text, int version,
                      const QString &notebookId = QString())
{
    StoredNote note;
    note.id = id;
    note.body = SyncClient::bodyOf(text);
    note.version = version;
    note.notebookId = notebookId;
    note.createdAt = 1000;
    note.updatedAt = note.modifiedAt = QDateTime::currentMSecsSinceEpoch();
    return note;
}

QString cursorOf(SyncClient &client)
{
    return client.preferences()->get(PreferenceKeys::LastSyncTimestampMs, QString());
}

} // namespace

class TestSyncPull : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cursorFollowsTheReplies();
    void cursorStaysWithoutATimestamp_data();
    void cursorStaysWithoutATimestamp();
    void oneSignalPerBatch();
    void replacementBySyncedVersion_data();
    void replacementBySyncedVersion();
    void trashStateTravels();
    void replacedNoteKeepsItsCreationTime();
    void localEditIsKeptAsAConflictCopy_data();
    void localEditIsKeptAsAConflictCopy();
    void conflictNeverTakesTheLocalVersionBack();
    void localMoveOrTrashIsKeptForTheNextPush_data();
    void localMoveOrTrashIsKeptForTheNextPush();
    void pendingNotebookIsNeverReplaced();
    void syncedNotebookIsReplaced();
    void refusedRecordsEndTheSyncInAnError();
    void failedWriteRollsBackAndKeepsTheCursor();
    void failedCommitRollsBackAndKeepsTheCursor();
    void malformedReplyKeepsTheCursor();
    void cursorsBelongToOneAccount();
    void cursorsOfAnotherAccountThatStayEndTheSync();
    void cursorFromTheFutureIsRefused_data();
    void cursorFromTheFutureIsRefused();
    void storedCursorFromTheFutureIsIgnored();
    void pullIsStoredThroughTheSyncsOwnConnection();
    void replyLargerThanTheLimitIsRefused();
    void aWaitingWindowWriteEndsTheSlice();
    void theSyncWaitsForAWriteThatAskedForItsTurn();

private:
    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<SyncClient> m_client;
};

void TestSyncPull::init()
{
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    m_client = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_client->isReady());
}

void TestSyncPull::cleanup()
{
    m_client.reset();
    m_service.reset();
}

void TestSyncPull::cursorFollowsTheReplies()
{
    m_service->putNote("ada", remoteNote(UuidGenerator::create(), "from elsewhere", 1));
    QVERIFY(m_client->sync());
    const QList<SyncRequest> first = m_service->requestsTo("GET", "/sync/pull");
    QVERIFY(!first.first().query.hasQueryItem("since"));
    QCOMPARE(cursorOf(*m_client), QString::number(m_service->clock()));
    QCOMPARE(m_client->preferences()->get(PreferenceKeys::LastSyncAccountId, QString()),
             QStringLiteral("ada"));

    const QString cursor = cursorOf(*m_client);
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->requestsTo("GET", "/sync/pull").last().query.queryItemValue("since"),
             cursor);
}

void TestSyncPull::cursorStaysWithoutATimestamp_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("no timestamp") << QJsonObject{{"changes", QJsonArray()}};
    QTest::newRow("timestamp 0") << QJsonObject{{"changes", QJsonArray()}, {"timestamp", 0}};
    QTest::newRow("timestamp not a number") << QJsonObject{{"timestamp", "later"}};
}

void TestSyncPull::cursorStaysWithoutATimestamp()
{
    QFETCH(QJsonObject, reply);
    QVERIFY(m_client->sync());
    const QString cursor = cursorOf(*m_client);
    QVERIFY(!cursor.isEmpty());
    m_service->answerNext("GET", "/sync/pull", 200, reply);
    QVERIFY(m_client->sync());
    QCOMPARE(cursorOf(*m_client), cursor);
}

void TestSyncPull::oneSignalPerBatch()
{
    for (int i = 0; i < 5; ++i)
        m_service->putNote("ada", remoteNote(UuidGenerator::create(), QString::number(i), 1));
    QSignalSpy notesChanged(m_client->notes(), &NoteRepository::changed);
    QSignalSpy dataChanged(m_client->engine(), &SyncEngine::dataChanged);
    QVERIFY(m_client->sync());
    QCOMPARE(notesChanged.count(), 1);
    // The sync's own change, which asks for no further sync.
    const auto pulled = notesChanged.at(0).at(0).value<StoreChange>();
    QCOMPARE(pulled.origin, ChangeOrigin::Sync);
    QCOMPARE(pulled.stored.size(), 5);
    QCOMPARE(dataChanged.count(), 1);
    QCOMPARE(m_client->notes()->getAll().size(), 5);
    QCOMPARE(m_client->notes()->search("3").size(), 1);

    // An empty batch: nothing written, no signal, but the cursor moves.
    notesChanged.clear();
    dataChanged.clear();
    const QString before = cursorOf(*m_client);
    m_service->putNotebook("ada",
                           SyncFake::StoredNotebook{UuidGenerator::create(), "moves the clock"});
    QVERIFY(m_client->sync());
    QCOMPARE(notesChanged.count(), 0);
    QVERIFY(cursorOf(*m_client).toLongLong() > before.toLongLong());
}

void TestSyncPull::replacementBySyncedVersion_data()
{
    QTest::addColumn<int>("remoteVersion");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("older record: kept") << 4 << false;
    QTest::newRow("same version: replaced") << 5 << true;
    QTest::newRow("newer record: replaced") << 6 << true;
}

void TestSyncPull::replacementBySyncedVersion()
{
    QFETCH(int, remoteVersion);
    QFETCH(bool, replaced);
    Note local = m_client->createNote("local");
    QVERIFY(m_client->notes()->markSynced(local.id, 5));
    m_service->putNote("ada", remoteNote(local.id, "remote", remoteVersion));
    QVERIFY(m_client->sync());
    const Note stored = *m_client->notes()->getById(local.id);
    QCOMPARE(stored.body, SyncClient::bodyOf(replaced ? "remote" : "local"));
    QCOMPARE(stored.version, replaced ? remoteVersion : 5);
    QCOMPARE(m_client->notes()->getAll().size(), 1); // no copy of a synced note
}

void TestSyncPull::trashStateTravels()
{
    const Note note = m_client->createNote("travels");
    QVERIFY(m_client->sync());
    StoredNote remote = *m_service->note("ada", note.id);
    remote.version += 1;
    remote.deletedAt = QDateTime::currentMSecsSinceEpoch();
    m_service->putNote("ada", remote);
    QVERIFY(m_client->sync());
    QVERIFY(m_client->notes()->getById(note.id)->isDeleted());

    remote.version += 1;
    remote.deletedAt.reset(); // "deleted_at": null
    m_service->putNote("ada", remote);
    QVERIFY(m_client->sync());
    QVERIFY(!m_client->notes()->getById(note.id)->isDeleted());
}

void TestSyncPull::replacedNoteKeepsItsCreationTime()
{
    const Note local = m_client->createNote("mine");
    QVERIFY(m_client->sync());
    StoredNote remote = *m_service->note("ada", local.id);
    remote.createdAt = 5;
    remote.version += 1;
    m_service->putNote("ada", remote);
    const QString fresh = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(fresh, "new", 1)); // created at 1000
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(local.id)->createdAt.toMSecsSinceEpoch(),
             local.createdAt.toMSecsSinceEpoch());
    QCOMPARE(m_client->notes()->getById(fresh)->createdAt.toMSecsSinceEpoch(), 1000);
}

void TestSyncPull::localEditIsKeptAsAConflictCopy_data()
{
    QTest::addColumn<QString>("remote");
    QTest::newRow("edited elsewhere at the same version") << "edit";
    QTest::newRow("edited elsewhere at a newer version") << "newer";
    QTest::newRow("push answered with a conflict") << "conflict";
}

void TestSyncPull::localEditIsKeptAsAConflictCopy()
{
    QFETCH(QString, remote);
    const Notebook notebook = m_client->createNotebook("Home");
    const Note note = m_client->createNote("original", notebook.id);
    QVERIFY(m_client->sync());

    // Another device changes the note on the service...
    StoredNote other = *m_service->note("ada", note.id);
    other.body = SyncClient::bodyOf("their text");
    other.version += remote == QLatin1String("newer") ? 2 : 1;
    m_service->putNote("ada", other);
    // ...while this one edits it.
    QVERIFY(m_client->editNote(note.id, "my text"));
    if (remote == QLatin1String("conflict"))
        m_service->forceConflictFor(note.id);
    // One warning for the push's conflict, one for the copy.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());

    // The note now holds the service's version; the local text lives on in a copy.
    const Note replaced = *m_client->notes()->getById(note.id);
    QCOMPARE(replaced.body, other.body);
    QList<Note> copies;
    for (const Note &candidate : m_client->notes()->getAll()) {
        if (candidate.body == SyncClient::bodyOf("my text"))
            copies.append(candidate);
    }
    QCOMPARE(copies.size(), 1);
    const Note copy = copies.first();
    QVERIFY(copy.id != note.id);
    QCOMPARE(copy.notebookId, notebook.id);
    QVERIFY(!copy.isDeleted());

    // The copy travels like any new note; the next sync finds nothing left to do.
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(copy.id)->syncStatus, SyncStatus::Synced);
    QCOMPARE(m_service->note("ada", copy.id)->body, copy.body);
    QVERIFY(m_client->notes()->getPending().isEmpty());
}

void TestSyncPull::conflictNeverTakesTheLocalVersionBack()
{
    const Note note = m_client->createNote("one");
    QVERIFY(m_client->sync());
    for (const char *text : {"two", "three", "four", "five"})
        QVERIFY(m_client->editNote(note.id, QLatin1String(text)));
    StoredNote other = *m_service->note("ada", note.id);
    other.body = SyncClient::bodyOf("theirs");
    other.version = 2;
    m_service->putNote("ada", other);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());

    // Synced at the service's version; the local count of saves stays where it was.
    Note replaced = *m_client->notes()->getById(note.id);
    QCOMPARE(replaced.body, other.body);
    QCOMPARE(replaced.version, 5); // not 2: versions saved before keep their numbers
    QCOMPARE(replaced.opVersion, 2);
    QCOMPARE(replaced.syncStatus, SyncStatus::Synced);
    // The next sync sends the copy, which keeps the local text; the note stays as it is.
    QVERIFY(m_client->sync());
    replaced = *m_client->notes()->getById(note.id);
    QCOMPARE(replaced.syncStatus, SyncStatus::Synced);
    QCOMPARE(replaced.version, 5);
    QCOMPARE(m_service->note("ada", note.id)->version, 2);
    QCOMPARE(m_service->note("ada", note.id)->body, other.body);
    QCOMPARE(m_client->notes()->search("five").size(), 1);
    QVERIFY(m_client->notes()->getPending().isEmpty());
}

void TestSyncPull::localMoveOrTrashIsKeptForTheNextPush_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("moved") << "move";
    QTest::newRow("trashed") << "trash";
    QTest::newRow("restored") << "restore";
}

void TestSyncPull::localMoveOrTrashIsKeptForTheNextPush()
{
    QFETCH(QString, change);
    const Notebook notebook = m_client->createNotebook("Target");
    const Note note = m_client->createNote("same text");
    if (change == QLatin1String("restore"))
        QVERIFY(m_client->notes()->softDelete(note.id));
    QVERIFY(m_client->sync());
    const int version = m_client->notes()->getById(note.id)->version;

    // The change is made while the push is answered with nothing for it, so that the
    // pull of the same sync meets the pending note at the same version.
    connect(m_service.get(), &FakeSyncService::requestReceived, this,
            [&](const SyncRequest &request) {
                if (request.route != QLatin1String("/sync/pull"))
                    return;
                disconnect(m_service.get(), nullptr, this, nullptr);
                if (change == QLatin1String("move"))
                    QVERIFY(m_client->notes()->moveToNotebook(note.id, notebook.id));
                else if (change == QLatin1String("trash"))
                    QVERIFY(m_client->notes()->softDelete(note.id));
                else
                    QVERIFY(m_client->notes()->restore(note.id));
                // The service reports the note as it knows it (as after a lost answer).
                StoredNote known = *m_service->note("ada", note.id);
                m_service->putNote("ada", known);
            });
    QVERIFY(m_client->sync());
    Note local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.syncStatus, SyncStatus::Pending);
    QCOMPARE(local.version, version);
    QCOMPARE(local.notebookId, change == QLatin1String("move") ? notebook.id : QString());
    QCOMPARE(local.isDeleted(), change == QLatin1String("trash"));

    QVERIFY(m_client->sync());
    local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    QCOMPARE(local.version, version + 1);
    const StoredNote remote = *m_service->note("ada", note.id);
    QCOMPARE(remote.notebookId, local.notebookId);
    QCOMPARE(remote.deletedAt.has_value(), local.isDeleted());
    QCOMPARE(m_client->notes()->getAll().size() + m_client->notes()->getDeleted().size(), 1);
}

void TestSyncPull::pendingNotebookIsNeverReplaced()
{
    Notebook local = m_client->createNotebook("Mine");
    m_service->answerNext("PUT", "/notebooks/*", 503, {}, 3);
    SyncFake::StoredNotebook remote{local.id, "Theirs", 50};
    m_service->putNotebook("ada", remote);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("notebook put failed"));
    QVERIFY(m_client->sync());
    local = *m_client->notebooks()->getById(local.id);
    QCOMPARE(local.name, QStringLiteral("Mine"));
    QCOMPARE(local.syncStatus, SyncStatus::Pending);
}

void TestSyncPull::syncedNotebookIsReplaced()
{
    Notebook local = m_client->createNotebook("Before");
    QVERIFY(m_client->sync());
    SyncFake::StoredNotebook remote = *m_service->notebook("ada", local.id);
    remote.name = QStringLiteral("After");
    remote.version += 1;
    m_service->putNotebook("ada", remote);
    const QString fresh = UuidGenerator::create();
    m_service->putNotebook("ada", SyncFake::StoredNotebook{fresh, "New", 1});
    QSignalSpy changed(m_client->notebooks(), &NotebookRepository::changed);
    QVERIFY(m_client->sync());
    QCOMPARE(changed.count(), 1);
    local = *m_client->notebooks()->getById(local.id);
    QCOMPARE(local.name, QStringLiteral("After"));
    QCOMPARE(local.version, remote.version);
    QCOMPARE(m_client->notebooks()->getById(fresh)->name, QStringLiteral("New"));
}

// A record this device cannot store is never passed over in silence: the rest is stored,
// the sync ends in an error that counts what was refused, and the cursor stays, so that
// the records come again.
void TestSyncPull::refusedRecordsEndTheSyncInAnError()
{
    QVERIFY(m_client->sync());
    const QString cursor = cursorOf(*m_client);
    const QString good = UuidGenerator::create();
    QJsonArray changes{
        QJsonObject{{"id", ".."}, {"body", "x"}, {"version", 1}},
        QJsonObject{{"id", UuidGenerator::create()}, {"body", QJsonArray()}},
        QJsonObject{{"id", good}, {"body", SyncClient::bodyOf("good")}, {"version", 1}}};
    m_service->answerNext("GET", "/sync/pull", 200,
                          QJsonObject{{"changes", changes}, {"timestamp", 77}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note record refused"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note record refused"));
    QSignalSpy failed(m_client->engine(), &SyncEngine::syncFailed);
    QVERIFY(!m_client->sync());
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Pull failed: 2 notes from the sync service could not be stored"));
    QCOMPARE(m_client->notes()->getAll().size(), 1);
    QVERIFY(m_client->notes()->getById(good));
    QCOMPARE(cursorOf(*m_client), cursor);

    // Asked again from the same cursor; a clean answer ends as synced.
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->requestsTo("GET", "/sync/pull").last().query.queryItemValue("since"),
             cursor);
}

void TestSyncPull::failedWriteRollsBackAndKeepsTheCursor()
{
    QVERIFY(m_client->sync());
    const QString cursor = cursorOf(*m_client);
    const QString first = UuidGenerator::create();
    const QString second = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(first, "first", 1));
    m_service->putNote("ada", remoteNote(second, "second", 1));
    // In the file, not the window's connection alone: the sync writes through its own.
    QSqlQuery query(m_client->database()->db());
    QVERIFY2(
        query.exec(QStringLiteral("CREATE TRIGGER refuse AFTER INSERT ON notes "
                                  "WHEN NEW.id = '%1' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                       .arg(second)),
        qPrintable(query.lastError().text()));
    QSignalSpy failed(m_client->engine(), &SyncEngine::syncFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NoteRepository::insert(All)? failed"));
    QVERIFY(!m_client->sync());
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QVERIFY(failed.first().first().toString().startsWith("Pull failed"));
    QVERIFY(!m_client->notes()->getById(first)); // the whole batch or nothing
    QCOMPARE(cursorOf(*m_client), cursor);

    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->notes()->getById(first));
    QVERIFY(m_client->notes()->getById(second));
}

void TestSyncPull::failedCommitRollsBackAndKeepsTheCursor()
{
    QVERIFY(m_client->sync());
    const QString cursor = cursorOf(*m_client);
    const QString id = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(id, "never half-stored", 1));
    // A reference checked only at the commit, which the pulled note breaks: the commit
    // fails, whichever connection makes it.
    QSqlQuery query(m_client->database()->db());
    QVERIFY2(query.exec(QStringLiteral("CREATE TABLE trap_target (id INTEGER PRIMARY KEY)")) &&
                 query.exec(
                     QStringLiteral("CREATE TABLE trap (target INTEGER REFERENCES trap_target(id) "
                                    "DEFERRABLE INITIALLY DEFERRED)")) &&
                 query.exec(QStringLiteral("CREATE TRIGGER spring AFTER INSERT ON notes BEGIN "
                                           "INSERT INTO trap VALUES (42); END")),
             qPrintable(query.lastError().text()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note pull not stored, commit failed"));
    QVERIFY(!m_client->sync());
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QVERIFY(!m_client->notes()->getById(id));
    QCOMPARE(cursorOf(*m_client), cursor);

    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER spring")));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->notes()->getById(id));
}

void TestSyncPull::malformedReplyKeepsTheCursor()
{
    QVERIFY(m_client->sync());
    const QString cursor = cursorOf(*m_client);
    m_service->answerNext(
        "GET", "/sync/pull", 200,
        QJsonObject{{"changes", "everything"}, {"timestamp", qint64(99999999999999)}});
    QVERIFY(!m_client->sync());
    QCOMPARE(cursorOf(*m_client), cursor);
}

void TestSyncPull::cursorsBelongToOneAccount()
{
    m_service->putNote("ada", remoteNote(UuidGenerator::create(), "ada's", 1));
    QVERIFY(m_client->sync());
    QVERIFY(!cursorOf(*m_client).isEmpty());
    m_client->preferences()->set(PreferenceKeys::LastAttachmentSyncMs, QStringLiteral("123"));

    // Signed in to another account on this device.
    const QString bobToken = m_service->issueToken("bob");
    m_client->tokenManager()->store(bobToken, QString());
    m_client->engine()->setAccountId(QStringLiteral("bob"));
    m_service->putNote("bob", remoteNote(UuidGenerator::create(), "bob's", 1));
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    QVERIFY(!m_service->requestsTo("GET", "/sync/pull").first().query.hasQueryItem("since"));
    QVERIFY(!m_service->requestsTo("GET", "/attachments").first().query.hasQueryItem("since"));
    QCOMPARE(m_client->preferences()->get(PreferenceKeys::LastSyncAccountId, QString()),
             QStringLiteral("bob"));
    QCOMPARE(m_client->notes()->search("bob's").size(), 1);

    // The same account again keeps its cursor.
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    QVERIFY(m_service->requestsTo("GET", "/sync/pull").first().query.hasQueryItem("since"));
}

// Another account's cursors that cannot be removed (an import holding the store, a full
// disk) would make this account's pull skip its older notes: the sync ends in an error,
// the next one tries again.
void TestSyncPull::cursorsOfAnotherAccountThatStayEndTheSync()
{
    m_service->putNote("ada", remoteNote(UuidGenerator::create(), "ada's", 1));
    QVERIFY(m_client->sync());
    const QString adasCursor = cursorOf(*m_client);
    QVERIFY(!adasCursor.isEmpty());

    const QString bobToken = m_service->issueToken("bob");
    m_client->tokenManager()->store(bobToken, QString());
    m_client->engine()->setAccountId(QStringLiteral("bob"));
    m_service->putNote("bob", remoteNote(UuidGenerator::create(), "bob's, written long ago", 1));
    QSqlQuery refuse(m_client->database()->db());
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_removal BEFORE DELETE ON "
                                       "preferences BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("PreferencesRepository::remove failed"));
    m_service->clearRequests();
    QVERIFY(!m_client->sync());
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QVERIFY(m_service->requestsTo("GET", "/sync/pull").isEmpty());
    QCOMPARE(cursorOf(*m_client), adasCursor);
    QCOMPARE(m_client->preferences()->get(PreferenceKeys::LastSyncAccountId, QString()),
             QStringLiteral("ada"));

    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_removal")));
    QVERIFY(m_client->sync());
    QVERIFY(!m_service->requestsTo("GET", "/sync/pull").first().query.hasQueryItem("since"));
    QCOMPARE(m_client->notes()->search("long ago").size(), 1);
    QCOMPARE(m_client->preferences()->get(PreferenceKeys::LastSyncAccountId, QString()),
             QStringLiteral("bob"));
}

void TestSyncPull::cursorFromTheFutureIsRefused_data()
{
    QTest::addColumn<QString>("list"); // "notes" or "attachments"
    QTest::addColumn<QJsonValue>("timestamp");
    QTest::addColumn<QString>("refusal"); // what the error says; empty: taken
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24 * 60 * 60 * 1000;
    const QString ahead = QStringLiteral("is more than a day ahead of this device's clock");
    const QString past = QStringLiteral("lies past the year 9999");
    for (const char *list : {"notes", "attachments"}) {
        const auto row = [list](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(list, name)))
                   << QString(list);
        };
        row("an hour ahead: clocks differ") << QJsonValue(double(now + 3600 * 1000)) << QString();
        row("a day and ten minutes ahead") << QJsonValue(double(now + day + 600 * 1000)) << ahead;
        row("year 2100")
            << QJsonValue(
                   double(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()))
            << ahead;
        row("year 9999")
            << QJsonValue(
                   double(QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()))
            << ahead;
        row("year 10000") << QJsonValue(253402300800000.0) << past;
        row("2^53 ms") << QJsonValue(9007199254740992.0) << past;
        row("1e20 ms") << QJsonValue(1e20) << past;
        row("past the year 9999, as text") << QJsonValue("253402300800000") << past;
    }
}

// A cursor far ahead of this device's clock, or past any time it can keep, would hold back
// every later change (each seems older than it): the sync says so and keeps the cursor it
// had.
void TestSyncPull::cursorFromTheFutureIsRefused()
{
    QFETCH(QString, list);
    QFETCH(QJsonValue, timestamp);
    QFETCH(QString, refusal);
    const bool notes = list == QLatin1String("notes");
    const QLatin1String key =
        notes ? PreferenceKeys::LastSyncTimestampMs : PreferenceKeys::LastAttachmentSyncMs;
    m_service->putNote("ada", remoteNote(UuidGenerator::create(), "first", 1));
    QVERIFY(m_client->sync());
    const QString cursor = m_client->preferences()->get(key, QString());
    QVERIFY(!cursor.isEmpty());
    const QString early = UuidGenerator::create();
    if (notes) {
        m_service->answerNext(
            "GET", "/sync/pull", 200,
            QJsonObject{{"changes", QJsonArray{QJsonObject{{"id", early},
                                                           {"body", SyncClient::bodyOf("early")},
                                                           {"version", 1}}}},
                        {"timestamp", timestamp}});
    } else {
        m_service->answerNext("GET", "/attachments", 200,
                              QJsonObject{{"attachments", QJsonArray()}, {"timestamp", timestamp}});
    }
    QSignalSpy failed(m_client->engine(), &SyncEngine::syncFailed);
    QCOMPARE(m_client->sync(), refusal.isEmpty());
    // The notes of the answer are stored either way.
    QVERIFY(!notes || m_client->notes()->getById(early));
    if (refusal.isEmpty()) {
        QCOMPARE(m_client->preferences()->get(key, QString()),
                 QString::number(timestamp.toInteger()));
        return;
    }
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toString().contains(refusal),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(m_client->preferences()->get(key, QString()), cursor);

    // Another device's later change still arrives.
    const QString later = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(later, "later", 1));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->notes()->getById(later));
}

// Stored by an earlier program, a cursor from the future is not asked from: everything
// comes again, and the service's own time takes its place.
void TestSyncPull::storedCursorFromTheFutureIsIgnored()
{
    const QString id = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(id, "waited for years", 1));
    const QString year2100 =
        QString::number(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    m_client->preferences()->set(PreferenceKeys::LastSyncAccountId, QStringLiteral("ada"));
    m_client->preferences()->set(PreferenceKeys::LastSyncTimestampMs, year2100);
    m_client->preferences()->set(PreferenceKeys::LastAttachmentSyncMs, year2100);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sync cursor ignored"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sync cursor ignored"));
    QVERIFY(m_client->sync());
    QVERIFY(!m_service->requestsTo("GET", "/sync/pull").first().query.hasQueryItem("since"));
    QVERIFY(!m_service->requestsTo("GET", "/attachments").first().query.hasQueryItem("since"));
    QVERIFY(m_client->notes()->getById(id));
    QCOMPARE(cursorOf(*m_client), QString::number(m_service->clock()));
}

// The pull is stored on the sync's own thread, through a connection of its own: a write
// the window's connection would refuse does not touch it.
void TestSyncPull::pullIsStoredThroughTheSyncsOwnConnection()
{
    const QString id = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(id, "stored elsewhere", 1));
    QSqlQuery query(m_client->database()->db());
    QVERIFY(query.exec(QStringLiteral("CREATE TEMP TRIGGER window_only BEFORE INSERT ON notes "
                                      "BEGIN SELECT RAISE(ABORT, 'the window''s thread'); END")));
    QSignalSpy changed(m_client->notes(), &NoteRepository::changed);
    QVERIFY(m_client->sync());
    QVERIFY(m_client->notes()->getById(id));
    // Announced by the window's repository all the same, as the sync's change.
    QCOMPARE(changed.count(), 1);
    QVERIFY(changed.first().first().value<StoreChange>().stored.contains(id));
    QCOMPARE(changed.first().first().value<StoreChange>().origin, ChangeOrigin::Sync);
    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER window_only")));
}

void TestSyncPull::replyLargerThanTheLimitIsRefused()
{
    QVERIFY(m_client->sync());
    const QString cursor = cursorOf(*m_client);
    const QString id = UuidGenerator::create();
    m_service->putNote("ada", remoteNote(id, QString(8000, QLatin1Char('w')), 1));
    m_client->api()->setMaxReplyBytes(4096);
    QSignalSpy failed(m_client->engine(), &SyncEngine::syncFailed);
    QVERIFY(!m_client->sync());
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("The sync service sent too much at once: the answer is larger than "
                            "4 KB, the most this program takes"));
    QVERIFY(!m_client->notes()->getById(id));
    QCOMPARE(cursorOf(*m_client), cursor);
}

// The window writes all along while a pull stores many records from the sync's own
// connection on another thread: a slice ends as soon as the window waits for the lock,
// however many records it was meant to hold, so that a save waits behind a few records
// only, also on a machine too busy to keep a slice within its time.
void TestSyncPull::aWaitingWindowWriteEndsTheSlice()
{
    Database *window = m_client->notes()->database();
    window->setBusyTimeout(Database::BusyTimeoutMs);
    const QString path = window->db().databaseName();
    QJsonArray records;
    for (int i = 0; i < 4000; ++i) {
        records.append(
            QJsonObject{{"id", UuidGenerator::create()},
                        {"notebook_id", ""},
                        {"body", QStringLiteral("pulled note %1 with a line of text").arg(i)},
                        {"owner_id", ""},
                        {"permission", ""},
                        {"version", 1}});
    }
    const QByteArray reply =
        QJsonDocument(QJsonObject{{"changes", records}}).toJson(QJsonDocument::Compact);

    std::atomic<bool> done{false};
    bool opened = false;
    PullWriter::Outcome outcome;
    QList<qint64> slices; // the records each slice stored
    std::unique_ptr<QThread> pull(QThread::create([&] {
        Database database;
        opened = database.open(path);
        if (opened) {
            database.setBackgroundWriter(true);
            NoteRepository notes(&database);
            NotebookRepository notebooks(&database);
            RecordStream stream(reply, QLatin1String("changes"));
            PullWriter writer(&notes, &notebooks);
            qint64 stored = 0;
            writer.setBetweenSlices([&] {
                QSqlQuery count(database.db());
                if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM notes")) || !count.next())
                    return false;
                slices.append(count.value(0).toLongLong() - stored);
                stored = count.value(0).toLongLong();
                // A moment for the waiting write to take the lock, as the sync's worker gives.
                QThread::msleep(2);
                return true;
            });
            outcome = writer.writeNotes(stream);
        }
        done = true;
    }));
    pull->start();
    // One write after another, as a user typing and the window saving make them.
    int writes = 0;
    int failed = 0;
    while (!done) {
        QSqlQuery write(window->db());
        write.prepare(
            QStringLiteral("INSERT OR REPLACE INTO preferences (key, value) VALUES ('typed', ?)"));
        write.addBindValue(QString::number(++writes));
        if (!write.exec())
            ++failed;
        // The next key a moment later, when the sync may take the lock again.
        QThread::msleep(3);
    }
    QVERIFY(pull->wait(120000));
    QVERIFY(opened);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QVERIFY(!outcome.stopped);
    QCOMPARE(outcome.written, 4000);
    QCOMPARE(failed, 0);
    QVERIFY(slices.size() > 4);
    // Most slices end after their first few records: the window was waiting.
    std::sort(slices.begin(), slices.end());
    const qint64 median = slices.at(slices.size() / 2);
    QVERIFY2(median <= 10, qPrintable(QStringLiteral("median slice: %1 records").arg(median)));
}

// A save of the window that found a slice holding the lock asks for its turn and goes back
// to its events: between two transactions the sync then waits until that save is written,
// however long it takes to come back, and not longer. The merging of the search index that
// many small writes left due is done first, so that the save does none of it.
void TestSyncPull::theSyncWaitsForAWriteThatAskedForItsTurn()
{
    for (int i = 0; i < 300; ++i)
        m_client->createNote(QStringLiteral("pulled note %1").arg(i));
    Database *database = m_client->notes()->database();
    const auto mergesSomething = [database] {
        const qint64 before = database->totalChanges();
        QSqlQuery merge(database->db());
        return !merge.exec(QStringLiteral("INSERT INTO notes_fts(notes_fts, rank) "
                                          "VALUES ('merge', 1000)")) ||
               database->totalChanges() - before >= 2;
    };
    SyncWorker worker(m_client->notes(), m_client->notebooks(), m_client->attachments());
    // The window's tries ask again every few milliseconds until the save is written.
    QTimer asking;
    QObject::connect(&asking, &QTimer::timeout, [] { WriteTurns::requestTurn(); });
    WriteTurns::requestTurn();
    asking.start(10);
    std::atomic<bool> pausing{false};
    qint64 paused = -1;
    worker.run<qint64>(
        [&pausing](SyncWorker::Job &job) {
            QElapsedTimer pause;
            pause.start();
            pausing = true;
            job.keepGoing();
            return pause.elapsed();
        },
        [&](qint64 milliseconds) { paused = milliseconds; });
    // The job starts once the worker has opened its store, which takes its time on a busy
    // machine: the save is held from the moment the job is seen to wait.
    QTRY_VERIFY(pausing);
    QElapsedTimer held;
    held.start();
    QTest::qWait(300);
    QCOMPARE(paused, -1);
    asking.stop();
    const qint64 heldFor = held.elapsed();
    QElapsedTimer written;
    written.start();
    WriteTurns::endTurnRequest();
    QTRY_VERIFY(paused >= 0);
    QVERIFY2(paused >= heldFor, qPrintable(QStringLiteral("%1 < %2").arg(paused).arg(heldFor)));
    QVERIFY2(written.elapsed() < 1000, qPrintable(QString::number(written.elapsed())));
    QVERIFY(!mergesSomething());
}

QTEST_GUILESS_MAIN(TestSyncPull)
#include "tst_syncpull.moc"
