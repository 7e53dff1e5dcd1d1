// SPDX-License-Identifier: MIT
// Phases 1 and 2: pending notebooks and notes pushed, and what the service accepted marked
// synced, only while it still holds what was sent.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using SyncFake::FakeSyncService;
using SyncFake::SyncRequest;
using SyncTest::SyncClient;

// Tests for the push half of a sync. QtTest runs each private slot as one test function, and each
// row of a matching _data slot as its own run. init and cleanup wrap every run, so each one starts
// with a fresh fake service and client, and no notebooks, notes or scripted answers carry over
// between runs.
class TestSyncPush : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unknownNotebookIsCreated_data();
    void unknownNotebookIsCreated();
    void notebookOrderAndProgress();
    void trashedNotebookIsDeleted_data();
    void trashedNotebookIsDeleted();
    void failedNotebookRequestStaysPending();
    void notebookRenamedDuringItsPutStaysPending();
    void notebookIdsOnTheWire_data();
    void notebookIdsOnTheWire();
    void pushedNotesOnTheWire();
    void partialResultsMarkOnlyThoseNotes();
    void okWithoutVersionKeepsThePushedVersion_data();
    void okWithoutVersionKeepsThePushedVersion();
    void resultsForNotesNotSentAreIgnored();
    void conflictLeavesTheNotePending();
    void savesPastTwoToTheFiftyThird_data();
    void savesPastTwoToTheFiftyThird();
    void severalSavesArePushedOnTheServicesVersion_data();
    void severalSavesArePushedOnTheServicesVersion();
    void changedDuringThePushStaysPending_data();
    void changedDuringThePushStaysPending();

private:
    // Owns the fake service, which records every request it receives and can be scripted to
    // answer, delay or omit results for the next matching call.
    std::unique_ptr<FakeSyncService> m_service;
    // Built on the service, so cleanup resets it before the service.
    std::unique_ptr<SyncClient> m_client;
};

void TestSyncPush::init()
{
    m_service = std::make_unique<FakeSyncService>();
    // If the fake service fails to start, QVERIFY ends this run before any client is built.
    QVERIFY(m_service->start());
    // The account name given here is the one the service lookups later in this file use to read
    // back stored notebooks and notes.
    m_client = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_client->isReady());
}

void TestSyncPush::cleanup()
{
    // The client goes first, while the service it was built on still exists.
    m_client.reset();
    m_service.reset();
}

void TestSyncPush::unknownNotebookIsCreated_data()
{
    // An empty postReply means no scripted answer, so the fake service answers the POST in its own
    // way.
    QTest::addColumn<QJsonObject>("postReply");
    QTest::addColumn<int>("expectedVersion");
    QTest::newRow("the service's version") << QJsonObject() << 1;
    QTest::newRow("version 1 when the reply has none") << QJsonObject{{"id", "x"}} << 1;
    QTest::newRow("a version the reply gives") << QJsonObject{{"version", 9}} << 9;
    // A reply version of the largest qint64 is expected to be stored as 1, the same as a reply
    // with no version at all.
    QTest::newRow("a version no rename could raise: 1")
        << QJsonObject{{"version", std::numeric_limits<qint64>::max()}} << 1;
}

void TestSyncPush::unknownNotebookIsCreated()
{
    QFETCH(QJsonObject, postReply);
    QFETCH(int, expectedVersion);

    const Notebook notebook = m_client->createNotebook("Travel");
    // The POST reply is scripted only for rows that give one.
    if (!postReply.isEmpty())
        m_service->answerNext("POST", "/notebooks", 201, postReply);
    QVERIFY(m_client->sync());
    const QList<SyncRequest> put = m_service->requestsTo("PUT", "/notebooks/*");
    QCOMPARE(put.size(), 1);
    // The PUT carries version 1, while the POST that follows carries only id and name. For a
    // notebook the service does not know, one of each is sent.
    QCOMPARE(put.first().json(), QJsonObject({{"name", "Travel"}, {"version", 1}}));
    const QList<SyncRequest> post = m_service->requestsTo("POST", "/notebooks");
    QCOMPARE(post.size(), 1);
    QCOMPARE(post.first().json(), QJsonObject({{"id", notebook.id}, {"name", "Travel"}}));
    // Dereferences without checking, because the sync must have kept the notebook locally.
    const Notebook stored = *m_client->notebooks()->getById(notebook.id);
    QCOMPARE(stored.syncStatus, SyncStatus::Synced);
    QCOMPARE(stored.version, expectedVersion);
}

void TestSyncPush::notebookOrderAndProgress()
{
    // The notebooks are created in the order b, B, a.
    m_client->createNotebook("b");
    m_client->createNotebook("B");
    m_client->createNotebook("a");
    QStringList progress;
    // The lambda captures progress by reference and records every emission as "label
    // current/total".
    connect(m_client->engine(), &SyncEngine::syncProgress, this,
            [&](const QString &label, int current, int total) {
                progress << QStringLiteral("%1 %2/%3").arg(label).arg(current).arg(total);
            });
    QVERIFY(m_client->sync());
    // With three pending notebooks, the first report is 0 of 3, sent before any upload.
    QCOMPARE(progress.first(), QStringLiteral("Uploading notebooks 0/3"));
    QStringList names;
    for (const SyncRequest &request : m_service->requestsTo("PUT", "/notebooks/*"))
        names << request.json().value("name").toString();
    // The PUT order is not the creation order. It matches ordering by code point, where uppercase
    // 'B' (0x42) comes before 'a' (0x61) and 'b'.
    QCOMPARE(names, QStringList({"B", "a", "b"}));
}

void TestSyncPush::trashedNotebookIsDeleted_data()
{
    QTest::addColumn<bool>("knownToService");
    QTest::newRow("deleted on the service") << true;
    QTest::newRow("404 counts as done") << false;
}

void TestSyncPush::trashedNotebookIsDeleted()
{
    QFETCH(bool, knownToService);
    Notebook notebook = m_client->createNotebook("Old");
    // Only the first row syncs before trashing, so in the second row the service never held the
    // notebook, and the row name counts the DELETE's 404 as done.
    if (knownToService)
        QVERIFY(m_client->sync());
    QVERIFY(m_client->notebooks()->softDelete(notebook.id));
    // Read after softDelete, because a successful DELETE must leave the local version where the
    // trash put it.
    const int localVersion = m_client->notebooks()->getById(notebook.id)->version;
    // Clears the requests so that the count below sees only the DELETE from the second sync.
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->count("DELETE", "/notebooks/*"), 1);
    const Notebook stored = *m_client->notebooks()->getById(notebook.id);
    QCOMPARE(stored.syncStatus, SyncStatus::Synced);
    QCOMPARE(stored.version, localVersion);
    QVERIFY(stored.isDeleted());
    if (knownToService)
        QVERIFY(m_service->notebook("ada", notebook.id)->deleted);
}

void TestSyncPush::failedNotebookRequestStaysPending()
{
    const Notebook notebook = m_client->createNotebook("Later");
    // Only the next PUT gets the 503. The second sync below reaches the service's normal answer.
    m_service->answerNext("PUT", "/notebooks/*", 503);
    // QtTest fails the run if this warning is never logged, so the line also checks that the
    // failure is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("notebook put failed"));
    QVERIFY(m_client->sync()); // a notebook failure does not stop the sync
    QCOMPARE(m_client->notebooks()->getById(notebook.id)->syncStatus, SyncStatus::Pending);
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notebooks()->getById(notebook.id)->syncStatus, SyncStatus::Synced);
}

void TestSyncPush::notebookRenamedDuringItsPutStaysPending()
{
    Notebook notebook = m_client->createNotebook("First");
    QVERIFY(m_client->sync());
    notebook = *m_client->notebooks()->getById(notebook.id);
    notebook.name = QStringLiteral("Second");
    // Set by the test itself, so that the rename counts as a change waiting to be pushed.
    notebook.syncStatus = SyncStatus::Pending;
    QVERIFY(m_client->notebooks()->update(notebook));

    connect(m_service.get(), &FakeSyncService::requestReceived, this,
            [&](const SyncRequest &request) {
                // The rename to "Third" happens inside the handler while the service is taking the
                // PUT, that is, between sending "Second" and marking the notebook synced.
                if (request.method == "PUT") {
                    Notebook renamed = *m_client->notebooks()->getById(notebook.id);
                    renamed.name = QStringLiteral("Third");
                    // The return value of update is not checked here.
                    m_client->notebooks()->update(renamed);
                }
            });
    QVERIFY(m_client->sync());
    // Disconnects before the next sync, so its PUT does not rename the notebook again.
    disconnect(m_service.get(), nullptr, this, nullptr);
    // The service keeps what was sent. The local copy holds a newer name, so it must not be marked
    // synced.
    QCOMPARE(m_service->notebook("ada", notebook.id)->name, QStringLiteral("Second"));
    const Notebook local = *m_client->notebooks()->getById(notebook.id);
    QCOMPARE(local.name, QStringLiteral("Third"));
    QCOMPARE(local.syncStatus, SyncStatus::Pending);
    // The pulled list does not undo the rename either; the next sync sends it.
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->notebook("ada", notebook.id)->name, QStringLiteral("Third"));
    QCOMPARE(m_client->notebooks()->getById(notebook.id)->syncStatus, SyncStatus::Synced);
}

void TestSyncPush::notebookIdsOnTheWire_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("sent");
    // After path normalisation ".." would be no segment at all, so the notebook stays local with a
    // warning.
    QTest::newRow("an id a path folds away: not sent") << ".." << false;
    QTest::newRow("a slash in the id: sent as one segment") << "../notes" << true;
}

// Any id that can stand as one path segment names its notebook on the service; nothing in
// it can add a segment or climb out of "/notebooks".
void TestSyncPush::notebookIdsOnTheWire()
{
    QFETCH(QString, id);
    QFETCH(bool, sent);
    Notebook notebook;
    notebook.id = id;
    notebook.name = QStringLiteral("Named oddly");
    notebook.createdAt = notebook.updatedAt = QDateTime::currentDateTimeUtc();
    // Inserted straight into the repository, so the odd id is kept as is instead of being
    // generated. The notebook starts out pending.
    QVERIFY(m_client->notebooks()->insert(notebook));
    if (!sent)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("notebook not pushed"));
    QVERIFY(m_client->sync());
    const QList<SyncRequest> puts = m_service->requestsTo("PUT", "/notebooks/*");
    QCOMPARE(puts.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(puts.first().segments, QStringList({"notebooks", id}));
        QCOMPARE(m_service->notebook("ada", id)->name, notebook.name);
    }
    QCOMPARE(m_client->notebooks()->getById(id)->syncStatus,
             sent ? SyncStatus::Synced : SyncStatus::Pending);
}

void TestSyncPush::pushedNotesOnTheWire()
{
    const Notebook notebook = m_client->createNotebook("N");
    const Note inNotebook = m_client->createNote("one", notebook.id);
    const Note unorganized = m_client->createNote("two");
    // Trashed before the sync, so the same push must send it as a delete.
    const Note trashed = m_client->createNote("three");
    QVERIFY(m_client->notes()->softDelete(trashed.id));
    // QSignalSpy stores the arguments of each emission as (label, current, total).
    QSignalSpy progress(m_client->engine(), &SyncEngine::syncProgress);
    QVERIFY(m_client->sync());

    // All three notes go out in one push request.
    const QList<SyncRequest> pushes = m_service->requestsTo("POST", "/sync/push");
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().header("content-type"), QByteArray("application/json"));
    const QJsonArray changes = pushes.first().json().value("changes").toArray();
    QCOMPARE(changes.size(), 3);
    QHash<QString, QJsonObject> byId;
    // The changes are keyed by entity_id because the test does not depend on their order in the
    // array.
    for (const QJsonValue &change : changes)
        byId.insert(change.toObject().value("entity_id").toString(), change.toObject());
    QCOMPARE(byId.value(inNotebook.id).value("data").toObject().value("notebook_id").toString(),
             notebook.id);
    // A note outside any notebook has no notebook_id key at all, rather than an empty value.
    QVERIFY(!byId.value(unorganized.id).value("data").toObject().contains("notebook_id"));
    QCOMPARE(byId.value(trashed.id).value("action").toString(), QStringLiteral("delete"));
    QVERIFY(byId.value(trashed.id).value("data").toObject().contains("deleted_at"));
    QVERIFY(m_service->note("ada", trashed.id)->deletedAt);
    bool reported = false;
    // Index 2 is the total. Some "Uploading notes" report must announce 3.
    for (const QList<QVariant> &args : std::as_const(progress))
        reported |=
            args.at(0).toString() == QLatin1String("Uploading notes") && args.at(2).toInt() == 3;
    QVERIFY(reported);
    // Nothing is pending after the sync, including the trashed note.
    QVERIFY(m_client->notes()->getPending().isEmpty());
}

void TestSyncPush::partialResultsMarkOnlyThoseNotes()
{
    const Note answered = m_client->createNote("answered");
    const Note forgotten = m_client->createNote("forgotten");
    // The push reply leaves out any result for this note.
    m_service->omitResultFor(forgotten.id);
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(answered.id)->syncStatus, SyncStatus::Synced);
    // The service stored it, the pull of the same sync brings it back as it is: synced.
    QCOMPARE(m_client->notes()->getById(forgotten.id)->syncStatus, SyncStatus::Synced);

    // Without the pull to make up for it, a note without a result stays pending.
    const Note third = m_client->createNote("third");
    m_service->omitResultFor(third.id);
    // A scripted empty pull takes away the pull that would otherwise bring "third" back as stored.
    m_service->answerNext("GET", "/sync/pull", 200, QJsonObject{{"changes", QJsonArray()}});
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(third.id)->syncStatus, SyncStatus::Pending);
    // This sync uses the fake's own pull and leaves "third" synced.
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(third.id)->syncStatus, SyncStatus::Synced);
}

void TestSyncPush::okWithoutVersionKeepsThePushedVersion_data()
{
    QTest::addColumn<QJsonValue>("version"); // of the result; undefined: none
    QTest::newRow("no version") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("a version no push could raise")
        << QJsonValue(std::numeric_limits<qint64>::max());
    QTest::newRow("a negative version") << QJsonValue(-3);
}

void TestSyncPush::okWithoutVersionKeepsThePushedVersion()
{
    QFETCH(QJsonValue, version);
    // Creating the note and editing it twice gives local version 3. A new note is pushed on
    // version 1.
    const Note note = m_client->createNote("v1");
    QVERIFY(m_client->editNote(note.id, "v2"));
    QVERIFY(m_client->editNote(note.id, "v3"));
    QJsonObject result{{"entity_id", note.id}, {"status", "ok"}};
    if (!version.isUndefined())
        result.insert("version", version);
    m_service->answerNext("POST", "/sync/push", 200, QJsonObject{{"results", QJsonArray{result}}});
    m_service->answerNext("GET", "/sync/pull", 200, QJsonObject{{"changes", QJsonArray()}});
    QVERIFY(m_client->sync());
    const Note stored = *m_client->notes()->getById(note.id);
    QCOMPARE(stored.syncStatus, SyncStatus::Synced);
    // Whatever the result reports (nothing, the largest qint64, or -3), opVersion stays at the
    // pushed 1 and the local version stays at 3.
    QCOMPARE(stored.opVersion, 1);
    QCOMPARE(stored.version, 3);
}

void TestSyncPush::resultsForNotesNotSentAreIgnored()
{
    const Note sent = m_client->createNote("sent");
    const Note notSent = m_client->createNote("already synced");
    // Marked synced at 1 before the sync, so it is not pending and is not sent.
    QVERIFY(m_client->notes()->markSynced(notSent.id, 1));
    const QString stranger = UuidGenerator::create();
    m_service->answerNext(
        "POST", "/sync/push", 200,
        QJsonObject{
            {"results",
             QJsonArray{QJsonObject{{"entity_id", sent.id}, {"status", "ok"}},
                        QJsonObject{{"entity_id", notSent.id}, {"status", "ok"}, {"version", 9}},
                        QJsonObject{{"entity_id", stranger}, {"status", "ok"}}}}});
    m_service->answerNext("GET", "/sync/pull", 200, QJsonObject{{"changes", QJsonArray()}});
    // Two warnings are expected, one for each result whose note was not in the push: notSent and
    // the stranger id.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("push result ignored"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("push result ignored"));
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(sent.id)->syncStatus, SyncStatus::Synced);
    // The version 9 in the ignored result leaves the note at 1.
    QCOMPARE(m_client->notes()->getById(notSent.id)->version, 1);
    // The stranger id from a result is not turned into a local note.
    QVERIFY(!m_client->notes()->getById(stranger));
}

// A refused change stays pending, unchanged; and while the pull brings no newer version
// to take instead, the sync says it did not get through: a pending change is never shown
// as synced. The next sync pushes it again.
void TestSyncPush::conflictLeavesTheNotePending()
{
    const Note note = m_client->createNote("mine");
    // The service refuses this note's change.
    m_service->forceConflictFor(note.id);
    m_service->answerNext("GET", "/sync/pull", 200, QJsonObject{{"changes", QJsonArray()}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(!m_client->sync());
    // Besides returning false, the engine is left in its Error state, and its message counts the
    // refused notes.
    QCOMPARE(m_client->engine()->state(), SyncEngine::Error);
    QVERIFY2(m_client->engine()->lastError().contains(QLatin1String("refused 1 note")),
             qPrintable(m_client->engine()->lastError()));
    const Note stored = *m_client->notes()->getById(note.id);
    QCOMPARE(stored.syncStatus, SyncStatus::Pending);
    // Body and version are unchanged: the refusal does not overwrite the local change.
    QCOMPARE(stored.body, note.body);
    QCOMPARE(stored.version, note.version);

    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(note.id)->syncStatus, SyncStatus::Synced);
}

// Versions past 2^53, which a double no longer holds exactly: every save is pushed on the
// version the service holds, taken, and marked synced at the version it answered.
void TestSyncPush::savesPastTwoToTheFiftyThird_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::newRow("service keeps the pushed version") << false;
    QTest::newRow("service numbers versions itself") << true;
}

void TestSyncPush::savesPastTwoToTheFiftyThird()
{
    QFETCH(bool, numbersItself);
    // Pushed keeps the version the client sends. NextStored has the service assign the next
    // version itself. Both rows must end at the same numbers.
    m_service->setNumbering(numbersItself ? FakeSyncService::Numbering::NextStored
                                          : FakeSyncService::Numbering::Pushed);
    // start is 2^53 - 1 = 9007199254740991. start + 2 = 2^53 + 1 is the first of these that a
    // double cannot hold exactly, since it would round to 2^53.
    const qint64 start = (Q_INT64_C(1) << 53) - 1;
    SyncFake::StoredNote remote;
    remote.id = UuidGenerator::create();
    remote.body = SyncClient::bodyOf("from elsewhere");
    remote.version = start;
    remote.createdAt = remote.updatedAt = remote.modifiedAt = QDateTime::currentMSecsSinceEpoch();
    m_service->putNote("ada", remote);
    // The pull takes the remote note in, so its opVersion starts at start.
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(remote.id)->opVersion, start);

    // Each save goes out one above the service's version. After saves 1, 2 and 3, both sides hold
    // start + 1, start + 2 and start + 3 exactly, with no rounding.
    for (int save = 1; save <= 3; ++save) {
        const QString text = QStringLiteral("save %1").arg(save);
        QVERIFY(m_client->editNote(remote.id, text));
        QVERIFY2(m_client->sync(), qPrintable(m_client->engine()->lastError()));
        const Note stored = *m_client->notes()->getById(remote.id);
        QCOMPARE(stored.syncStatus, SyncStatus::Synced);
        QCOMPARE(stored.opVersion, start + save);
        QCOMPARE(m_service->note("ada", remote.id)->version, start + save);
        QCOMPARE(m_service->note("ada", remote.id)->body, SyncClient::bodyOf(text));
    }

    // Records far past 2^53 are taken as they are.
    for (const qint64 version : {start + 3, Q_INT64_C(1) << 62}) {
        remote.version = version;
        remote.body = SyncClient::bodyOf(QStringLiteral("at %1").arg(version));
        m_service->putNote("ada", remote);
        QVERIFY2(m_client->sync(), qPrintable(m_client->engine()->lastError()));
        const Note stored = *m_client->notes()->getById(remote.id);
        QCOMPARE(stored.opVersion, version);
        QCOMPARE(stored.body, remote.body);
    }
}

void TestSyncPush::severalSavesArePushedOnTheServicesVersion_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::newRow("service keeps the pushed version") << false;
    QTest::newRow("service numbers versions itself") << true;
}

void TestSyncPush::severalSavesArePushedOnTheServicesVersion()
{
    QFETCH(bool, numbersItself);
    m_service->setNumbering(numbersItself ? FakeSyncService::Numbering::NextStored
                                          : FakeSyncService::Numbering::Pushed);
    // Reads the version of the first change only. QJsonValue::toInt gives 0 if the key is missing.
    const auto sentVersion = [](const SyncRequest &request) {
        return request.json()
            .value("changes")
            .toArray()
            .first()
            .toObject()
            .value("version")
            .toInt();
    };
    // A new note goes out on nothing the service holds, however often it was saved.
    const Note note = m_client->createNote("v1");
    // Create plus one edit gives local version 2, but the note is pushed on version 1.
    QVERIFY(m_client->editNote(note.id, "v1, saved"));
    QVERIFY(m_client->sync());
    QCOMPARE(sentVersion(m_service->requestsTo("POST", "/sync/push").first()), 1);
    Note local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    QCOMPARE(local.opVersion, 1);
    // opVersion is the version the service confirmed (1). version counts local saves (2).
    QCOMPARE(local.version, 2);

    // Saves since go out once, one above the version the service confirmed; what it
    // answers is the version the next push builds on, and no local version goes back.
    for (const char *text : {"v2", "v3", "v4"})
        QVERIFY(m_client->editNote(note.id, QLatin1String(text)));
    // Clears the requests so that only this sync's pushes are counted.
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    const QList<SyncRequest> pushes = m_service->requestsTo("POST", "/sync/push");
    QCOMPARE(pushes.size(), 1);
    // Three saves since the last sync are sent once, at opVersion 1 + 1 = 2. The local version
    // keeps climbing to 5, and the service stores 2 with the last body, v4.
    QCOMPARE(sentVersion(pushes.at(0)), 2);
    local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    QCOMPARE(local.opVersion, 2);
    QCOMPARE(local.version, 5);
    QCOMPARE(m_service->note("ada", note.id)->version, 2);
    QCOMPARE(m_service->note("ada", note.id)->body, SyncClient::bodyOf("v4"));

    QVERIFY(m_client->editNote(note.id, "v5"));
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    // One more save: local version 6, pushed at 2 + 1 = 3.
    QCOMPARE(sentVersion(m_service->requestsTo("POST", "/sync/push").first()), 3);
    QCOMPARE(m_client->notes()->getById(note.id)->opVersion, 3);
    QCOMPARE(m_client->notes()->getById(note.id)->version, 6);
}

void TestSyncPush::changedDuringThePushStaysPending_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("saved again") << "save";
    QTest::newRow("moved to another notebook") << "move";
    QTest::newRow("moved to the trash") << "trash";
}

void TestSyncPush::changedDuringThePushStaysPending()
{
    QFETCH(QString, change);
    const Notebook notebook = m_client->createNotebook("Elsewhere");
    const Note note = m_client->createNote("as sent");
    // The first sync puts the note on the service, so the edit below is an update pushed on a
    // known version.
    QVERIFY(m_client->sync());
    QVERIFY(m_client->editNote(note.id, "as sent, edited"));

    // The user acts while the push is on its way.
    bool acted = false;
    connect(m_service.get(), &FakeSyncService::requestReceived, this,
            [&](const SyncRequest &request) {
                if (request.route != QLatin1String("/sync/push") || acted)
                    return;
                acted = true;
                if (change == QLatin1String("save"))
                    QVERIFY(m_client->editNote(note.id, "typed while pushing"));
                else if (change == QLatin1String("move"))
                    QVERIFY(m_client->notes()->moveToNotebook(note.id, notebook.id));
                else
                    QVERIFY(m_client->notes()->softDelete(note.id));
            });
    // Delays the push's answer by 100, so the reply arrives after the local change the handler
    // made.
    m_service->delayNext("POST", "/sync/push", 100);
    QVERIFY(m_client->sync());
    // Disconnects so that later requests do not run the handler.
    disconnect(m_service.get(), nullptr, this, nullptr);
    QVERIFY(acted);

    // Neither the push's "ok" nor the pull of the same sync took the change away.
    Note local = *m_client->notes()->getById(note.id);
    // Pending because the note no longer matches what was pushed, whichever of the three changes
    // was made.
    QCOMPARE(local.syncStatus, SyncStatus::Pending);
    if (change == QLatin1String("save"))
        QCOMPARE(local.body, SyncClient::bodyOf("typed while pushing"));
    else if (change == QLatin1String("move"))
        QCOMPARE(local.notebookId, notebook.id);
    else
        QVERIFY(local.isDeleted());

    // The next sync sends it.
    QVERIFY(m_client->sync());
    local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    // After the second sync the service copy matches the local one in body, notebook, trash state
    // and version, with the service's version equal to the local opVersion.
    const SyncFake::StoredNote remote = *m_service->note("ada", note.id);
    QCOMPARE(remote.body, local.body);
    QCOMPARE(remote.notebookId, local.notebookId);
    QCOMPARE(remote.deletedAt.has_value(), local.isDeleted());
    QCOMPARE(remote.version, local.opVersion);
}

QTEST_GUILESS_MAIN(TestSyncPush)
#include "tst_syncpush.moc"
