// SPDX-License-Identifier: MIT
// The sync engine's states, the order of its phases, what ends a sync, one sync at a time,
// and automatic sync following the preferences.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"

#include <ZentAccount/apiclient.h>

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using SyncFake::FakeSyncService;
using SyncFake::SyncRequest;
using SyncTest::SyncClient;

// Qt Test fixture for the sync engine. Qt Test runs init before and cleanup after every test slot,
// so each test starts with a freshly started fake service and a new client signed in as "ada", and
// no state carries over between tests.
class TestSyncEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateDisplayNames_data();
    void stateDisplayNames();
    void emptySyncSignalsInOrder();
    void syncNowWhileRunningAsksForOneMore();
    void failedPushEndsInErrorAndTheNextSyncStartsOver();
    void failedRequests_data();
    void failedRequests();
    void failedAttachmentListStillCompletes();
    void unreachableServiceIsOffline();
    void droppedConnectionIsOfflineUntilTheNextSync();
    void tricklingServiceEndsTheSyncAtTheDeadline();
    void authenticationFailureOfASharingRequest();
    void oneSyncAtATimeAfterAnAuthenticationFailure();
    void destroyedMidSyncLosesNothing();
    void autoSyncFollowsThePreferences();
    void autoSyncOffSyncsOnlyWhenAsked();
    void autoSyncTimerRuns();
    void changeSyncWaitsForTheLastChange();

private:
    // Started in init and reset in cleanup. unreachableServiceIsOffline resets it early so that
    // nothing listens when the client syncs.
    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<SyncClient> m_client;
};

// A failing QVERIFY here aborts the current test before its body runs, so no test runs against a
// service that did not start or a client that is not ready.
void TestSyncEngine::init()
{
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    m_client = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_client->isReady());
}

void TestSyncEngine::cleanup()
{
    // The client was built from the service, so it is torn down first, while the service still
    // exists.
    m_client.reset();
    m_service.reset();
}

void TestSyncEngine::stateDisplayNames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("Idle") << int(SyncEngine::Idle) << "Synced";
    QTest::newRow("Syncing") << int(SyncEngine::Syncing) << "Syncing...";
    QTest::newRow("Error") << int(SyncEngine::Error) << "Sync error";
    QTest::newRow("Offline") << int(SyncEngine::Offline) << "Offline";
    // 7 is cast to SyncState although no enumerator has that value, which checks that
    // stateDisplayName falls back to "Unknown".
    QTest::newRow("outside the enumeration") << 7 << "Unknown";
}

void TestSyncEngine::stateDisplayNames()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    // The column holds an int, and SyncState(state) converts it, so that the out-of-range row can
    // be written at all.
    QCOMPARE(SyncEngine::stateDisplayName(SyncEngine::SyncState(state)), text);
}

void TestSyncEngine::emptySyncSignalsInOrder()
{
    SyncEngine *engine = m_client->engine();
    QStringList log;
    // Every signal appends to one shared list, so the comparison below checks the order across
    // different signals, not only within each one.
    connect(engine, &SyncEngine::stateChanged, this, [&](SyncEngine::SyncState state) {
        log << QStringLiteral("state %1").arg(SyncEngine::stateDisplayName(state));
    });
    connect(engine, &SyncEngine::syncProgress, this,
            [&](const QString &label, int current, int total) {
                log << QStringLiteral("%1 %2/%3").arg(label).arg(current).arg(total);
            });
    connect(engine, &SyncEngine::syncCompleted, this, [&] { log << "completed"; });
    connect(engine, &SyncEngine::dataChanged, this, [&] { log << "dataChanged"; });
    connect(engine, &SyncEngine::syncFailed, this, [&](const QString &e) { log << "failed " + e; });

    QVERIFY(m_client->sync());
    // On an empty account each list phase reports 0/0. The state turns to Synced before
    // syncCompleted is emitted. dataChanged and syncFailed never appear, because nothing was
    // stored and nothing failed.
    QCOMPARE(log,
             QStringList({"state Syncing...", "Downloading notes 0/0", "Downloading notebooks 0/0",
                          "Checking attachments 0/0", "state Synced", "completed"}));
    // No push without pending work; three lists.
    QCOMPARE(m_service->count("POST", "/sync/push"), 0);
    QCOMPARE(m_service->requests().size(), 3);
}

void TestSyncEngine::syncNowWhileRunningAsksForOneMore()
{
    SyncEngine *engine = m_client->engine();
    QSignalSpy completed(engine, &SyncEngine::syncCompleted);
    // Holding the first pull for 200 ms keeps the sync running while the extra syncNow calls
    // arrive.
    m_service->delayNext("GET", "/sync/pull", 200);
    engine->syncNow();
    QVERIFY(engine->isRunning());
    // Three calls during one run collapse into a single follow-up: two completions, two pulls, and
    // maxInFlight 1 shows the follow-up waited for the first run to end.
    engine->syncNow();
    engine->syncNow();
    engine->syncNow();
    QVERIFY(m_client->waitUntilIdle());
    QCOMPARE(completed.count(), 2);
    QCOMPARE(m_service->count("GET", "/sync/pull"), 2);
    QCOMPARE(m_service->maxInFlight(), 1);
}

void TestSyncEngine::failedPushEndsInErrorAndTheNextSyncStartsOver()
{
    SyncEngine *engine = m_client->engine();
    m_client->createNotebook("Work");
    m_client->createNote("hello");
    QSignalSpy failed(engine, &SyncEngine::syncFailed);
    // The notebook PUT failure only produces the warning ignored below; the sync's error comes
    // from the failed push instead.
    m_service->answerNext("PUT", "/notebooks/*", 503);
    m_service->answerNext("POST", "/sync/push", 500);
    // ignoreMessage must be registered before the warning is printed, so it comes before sync().
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("notebook put failed"));
    QVERIFY(!m_client->sync());
    QCOMPARE(engine->state(), SyncEngine::Error);
    QCOMPARE(SyncEngine::stateDisplayName(engine->state()), QStringLiteral("Sync error"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Note push failed (HTTP 500)"));
    QCOMPARE(engine->lastError(), QStringLiteral("Note push failed (HTTP 500)"));
    // No pull follows the failed push: the phases stop at the first failure.
    QCOMPARE(m_service->count("GET", "/sync/pull"), 0);
    QCOMPARE(m_client->notes()->getPending().size(), 1);

    // Clearing the log makes first() the retry's opening request, which shows that the notebook
    // phase runs again first.
    m_service->clearRequests();
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->requests().first().method, QByteArray("PUT")); // phase 1 again
    QCOMPARE(m_client->notes()->getPending().size(), 0);
}

void TestSyncEngine::failedRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("pull") << QByteArray("GET") << "/sync/pull" << 502 << "Pull failed (HTTP 502)";
    QTest::newRow("notebook list")
        << QByteArray("GET") << "/notebooks" << 500 << "Notebook list failed (HTTP 500)";
    // A refused sign-in ends the sync with its own message rather than an HTTP status.
    QTest::newRow("refused sign-in")
        << QByteArray("GET") << "/sync/pull" << 401 << "Authentication required";
}

void TestSyncEngine::failedRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QString, error);

    SyncEngine *engine = m_client->engine();
    QSignalSpy failed(engine, &SyncEngine::syncFailed);
    QSignalSpy completed(engine, &SyncEngine::syncCompleted);
    // The fault covers two answers because a 401 is resent once; without the second, the resend
    // would succeed.
    m_service->answerNext(method, route, status, {}, 2); // a 401 is resent once
    QVERIFY(!m_client->sync());
    QCOMPARE(engine->state(), SyncEngine::Error);
    QCOMPARE(engine->lastError(), error);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(completed.count(), 0);
    // No attachment list is asked for: a failed pull or notebook list ends the sync before that
    // phase.
    QCOMPARE(m_service->count("GET", "/attachments"), 0);
}

void TestSyncEngine::failedAttachmentListStillCompletes()
{
    SyncEngine *engine = m_client->engine();
    m_client->createNote("pushed");
    QSignalSpy completed(engine, &SyncEngine::syncCompleted);
    QSignalSpy changed(engine, &SyncEngine::dataChanged);
    // A failed attachment list only warns; the sync still ends Idle and completes.
    m_service->answerNext("GET", "/attachments", 500);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("attachment list failed"));
    QVERIFY(m_client->sync());
    QCOMPARE(engine->state(), SyncEngine::Idle);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(changed.count(), 1); // the push changed data
}

void TestSyncEngine::unreachableServiceIsOffline()
{
    SyncEngine *engine = m_client->engine();
    m_client->createNotebook("Work");
    m_client->createNote("kept");
    // The port is read before the reset, while the service still exists.
    const quint16 port = m_service->port();
    // With the listener gone, the connection is refused, and that ends in Offline rather than
    // Error.
    m_service.reset(); // nothing listens any more
    QSignalSpy failed(engine, &SyncEngine::syncFailed);
    QVERIFY(!m_client->sync());
    QCOMPARE(engine->state(), SyncEngine::Offline);
    QCOMPARE(SyncEngine::stateDisplayName(engine->state()), QStringLiteral("Offline"));
    QCOMPARE(engine->lastError(), QStringLiteral("Cannot reach the sync service"));
    QCOMPARE(failed.count(), 1);
    // The unsent note stays pending for a later sync.
    QCOMPARE(m_client->notes()->getPending().size(), 1);
    QVERIFY(port != 0);
}

void TestSyncEngine::droppedConnectionIsOfflineUntilTheNextSync()
{
    SyncEngine *engine = m_client->engine();
    const Note note = m_client->createNote("kept");
    // Three push connections are dropped, which covers any resend, so the sync ends Offline with
    // the note still Pending.
    m_service->dropNext("POST", "/sync/push", 3);
    QVERIFY(!m_client->sync());
    QCOMPARE(engine->state(), SyncEngine::Offline);
    QCOMPARE(m_client->notes()->getById(note.id)->syncStatus, SyncStatus::Pending);
    // With the faults cleared, the same pending note goes out on the next sync.
    m_service->clearFaults();
    QVERIFY(m_client->sync());
    QCOMPARE(engine->state(), SyncEngine::Idle);
    QCOMPARE(m_client->notes()->getById(note.id)->syncStatus, SyncStatus::Synced);
}

// A service that sends its answer a byte at a time never pauses long enough for the
// transfer time-out. The request's deadline ends the sync as offline, and a change made
// meanwhile ("Sync Now" only asked for a later sync) goes out with the next one.
void TestSyncEngine::tricklingServiceEndsTheSyncAtTheDeadline()
{
    SyncEngine *engine = m_client->engine();
    // A 500 ms deadline keeps the test short and sets the figure that appears in the expected
    // error text.
    m_client->api()->setRequestDeadline(500);
    // A first clean sync runs before the trickle fault is set up.
    QVERIFY(m_client->sync());
    m_service->trickleNext("GET", "/sync/pull", 20);
    QSignalSpy failed(engine, &SyncEngine::syncFailed);
    Note typed;
    // The handler disconnects itself first, so only the hanging pull triggers it. It then saves a
    // note and calls syncNow, which during a running sync only asks for a later one.
    connect(m_service.get(), &FakeSyncService::requestReceived, this,
            [&](const SyncRequest &request) {
                if (request.route != QLatin1String("/sync/pull"))
                    return;
                disconnect(m_service.get(), nullptr, this, nullptr);
                typed = m_client->createNote("typed while the pull hung");
                engine->syncNow();
            });
    // 30 s is an upper bound for the wait; the deadline should end the sync far sooner.
    QVERIFY(!m_client->sync(30000));
    QCOMPARE(engine->state(), SyncEngine::Offline);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(engine->lastError(), QStringLiteral("The sync service did not answer in time: "
                                                 "no complete answer within 500 ms"));
    QCOMPARE(m_client->notes()->getById(typed.id)->syncStatus, SyncStatus::Pending);
    // Waits until the service has finished the trickled answer, so it cannot mix with the next
    // sync's requests.
    QTRY_COMPARE(m_service->pendingAnswers(), 0);

    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(typed.id)->syncStatus, SyncStatus::Synced);
    QVERIFY(m_service->note("ada", typed.id).has_value());
}

void TestSyncEngine::authenticationFailureOfASharingRequest()
{
    SyncEngine *engine = m_client->engine();
    QSignalSpy failed(engine, &SyncEngine::syncFailed);
    m_service->revokeToken(m_client->token());
    bool answered = false;
    // This request is made outside any sync. Its 401 still turns the engine to Error and emits
    // syncFailed, yet isRunning stays false.
    m_client->api()->get(QStringLiteral("/shares/notes/x"),
                         [&](bool, int status, const QJsonObject &) {
                             answered = true;
                             QCOMPARE(status, 401);
                         });
    // QTRY_VERIFY spins the event loop until the callback has run.
    QTRY_VERIFY(answered);
    QCOMPARE(engine->state(), SyncEngine::Error);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Authentication required"));
    QVERIFY(!engine->isRunning());
}

void TestSyncEngine::oneSyncAtATimeAfterAnAuthenticationFailure()
{
    SyncEngine *engine = m_client->engine();
    m_client->createNote("one");
    // The 300 ms delay keeps the sync running while the failure is raised and while syncNow is
    // called again.
    m_service->delayNext("GET", "/sync/pull", 300);
    engine->syncNow();
    // Waits until the pull has reached the service, so the sync is known to be mid-run.
    QTRY_COMPARE(m_service->count("GET", "/sync/pull"), 1);
    // A sharing request's failed sign-in turns the state to Error while the sync runs.
    emit m_client->api()->authenticationRequired();
    QCOMPARE(engine->state(), SyncEngine::Error);
    QVERIFY(engine->isRunning());
    engine->syncNow(); // as the timer or the Sync Now command would
    engine->syncNow();
    // Still one pull: the calls made during the run started no second sync.
    QCOMPARE(m_service->count("GET", "/sync/pull"), 1);
    QVERIFY(m_client->waitUntilIdle());
    QCOMPARE(m_service->maxInFlight(), 1);
    // The sync that saw the failure does not claim to be synced.
    QCOMPARE(engine->state(), SyncEngine::Error);
    // The next sync runs, and the one asked for meanwhile follows it.
    QVERIFY(m_client->sync());
    // Three pulls: the first run, the explicit sync, and the follow-up queued while the first run
    // ran.
    QCOMPARE(m_service->count("GET", "/sync/pull"), 3);
    QCOMPARE(m_service->maxInFlight(), 1);
}

void TestSyncEngine::destroyedMidSyncLosesNothing()
{
    const Note note = m_client->createNote("typed before the crash");
    // The engine is destroyed the moment the push reaches the service. The 50 ms delay makes the
    // push's answer arrive after the engine is gone.
    connect(m_service.get(), &FakeSyncService::requestReceived, this,
            [&](const SyncFake::SyncRequest &request) {
                if (request.route == QLatin1String("/sync/push"))
                    m_client->destroyEngine();
            });
    m_service->delayNext("POST", "/sync/push", 50);
    m_client->engine()->syncNow();
    // The destruction happens inside the event loop, so the test polls for the null engine.
    QTRY_VERIFY(!m_client->engine());
    QTRY_COMPARE(m_service->pendingAnswers(), 0);
    // The late answer reaches the client and finds no engine.
    QTRY_VERIFY(m_client->api()->findChildren<QNetworkReply *>().isEmpty());
    // Disconnecting here keeps the handler from destroying the recreated engine when its own push
    // arrives.
    disconnect(m_service.get(), nullptr, this, nullptr);
    // The push's answer was never applied, so the note is still Pending and is sent again after
    // the recreate.
    QCOMPARE(m_client->notes()->getById(note.id)->syncStatus, SyncStatus::Pending);

    m_client->recreateEngine();
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(note.id)->syncStatus, SyncStatus::Synced);
    QCOMPARE(m_service->note("ada", note.id)->body, note.body);
}

void TestSyncEngine::autoSyncFollowsThePreferences()
{
    SyncEngine *engine = m_client->engine();
    PreferencesRepository *preferences = m_client->preferences();
    QVERIFY(!engine->isAutoSyncActive());

    // Starting the schedule also syncs at once, hence one pull after waitUntilIdle.
    engine->startAutoSync(300000);
    QVERIFY(engine->isAutoSyncActive());
    QCOMPARE(engine->autoSyncIntervalMs(), 300000);
    QVERIFY(m_client->waitUntilIdle());
    QCOMPARE(m_service->count("GET", "/sync/pull"), 1); // at once

    // Minutes become ms. 1 gives 60000; 0 is raised to the 1-minute floor; 500 is cut to 120
    // minutes; text that is not a number gives 5 minutes, which here equals the interval passed to
    // startAutoSync.
    preferences->setInt(PreferenceKeys::SyncIntervalMinutes, 1);
    QCOMPARE(engine->autoSyncIntervalMs(), 60000);
    preferences->setInt(PreferenceKeys::SyncIntervalMinutes, 0);
    QCOMPARE(engine->autoSyncIntervalMs(), 60000);
    preferences->setInt(PreferenceKeys::SyncIntervalMinutes, 500);
    QCOMPARE(engine->autoSyncIntervalMs(), 120 * 60000);
    preferences->set(PreferenceKeys::SyncIntervalMinutes, QStringLiteral("soon"));
    QCOMPARE(engine->autoSyncIntervalMs(), 5 * 60000);

    // Turning the preference off stops the schedule at once, and a change then asks for no sync.
    preferences->setBool(PreferenceKeys::AutoSync, false);
    QVERIFY(!engine->isAutoSyncActive());
    engine->scheduleMutationSync();
    QVERIFY(!engine->isChangeSyncPending());

    // Switched back on while signed in: the schedule runs again and catches up at once.
    preferences->setBool(PreferenceKeys::AutoSync, true);
    QVERIFY(engine->isAutoSyncActive());
    // Turning the preference back on starts a sync right away, hence the second pull.
    QVERIFY(engine->isRunning());
    QVERIFY(m_client->waitUntilIdle());
    QCOMPARE(m_service->count("GET", "/sync/pull"), 2);

    engine->scheduleMutationSync();
    engine->stopAutoSync();
    QVERIFY(!engine->isAutoSyncActive());
    QVERIFY(engine->isChangeSyncPending()); // a change already waiting still syncs
}

void TestSyncEngine::autoSyncOffSyncsOnlyWhenAsked()
{
    SyncEngine *engine = m_client->engine();
    // The preference wins over startAutoSync: the schedule never starts and no request is made,
    // but an explicit sync still runs.
    m_client->preferences()->setBool(PreferenceKeys::AutoSync, false);
    engine->startAutoSync(300000);
    QVERIFY(!engine->isAutoSyncActive());
    QVERIFY(!engine->isRunning());
    engine->scheduleMutationSync();
    QVERIFY(!engine->isChangeSyncPending());
    QCOMPARE(m_service->requests().size(), 0);
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->count("GET", "/sync/pull"), 1);
}

void TestSyncEngine::autoSyncTimerRuns()
{
    SyncEngine *engine = m_client->engine();
    QSignalSpy completed(engine, &SyncEngine::syncCompleted);
    engine->startAutoSync(100); // no interval stored: the caller's interval
    QCOMPARE(engine->autoSyncIntervalMs(), 100);
    // At a 100 ms interval, three completions show the timer fires repeatedly, not just once at
    // start.
    QTRY_VERIFY(completed.count() >= 3);
    engine->stopAutoSync();
    QVERIFY(m_client->waitUntilIdle());
    // Idle, with no timer left to start another.
    QVERIFY(!engine->isAutoSyncActive());
    QVERIFY(!engine->isChangeSyncPending());
    // Every timer the engine owns is checked, so no leftover timer, whatever its role, is still
    // active.
    const auto timers = engine->findChildren<QTimer *>();
    QVERIFY(std::none_of(timers.begin(), timers.end(), [](QTimer *t) { return t->isActive(); }));
}

void TestSyncEngine::changeSyncWaitsForTheLastChange()
{
    SyncEngine *engine = m_client->engine();
    // Measures the whole wait, from the first change to the pull.
    QElapsedTimer timer;
    timer.start();
    engine->scheduleMutationSync();
    // Most of the pause passes, then a second save starts it afresh.
    const auto timers = engine->findChildren<QTimer *>();
    // The change pause is found by its interval, MutationDelayMs, among the engine's timers.
    const auto pause = std::find_if(timers.begin(), timers.end(), [](QTimer *t) {
        return t->isActive() && t->interval() == SyncEngine::MutationDelayMs;
    });
    QVERIFY(pause != timers.end());
    // Waits until less than 500 ms of the pause remain, with no pull sent yet.
    QTRY_VERIFY_WITH_TIMEOUT((*pause)->remainingTime() < 500, 5000);
    QCOMPARE(m_service->count("GET", "/sync/pull"), 0);
    engine->scheduleMutationSync();
    // The second change restarts the pause rather than letting the first one run out.
    QVERIFY((*pause)->remainingTime() > 1000);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->count("GET", "/sync/pull"), 1, 5000);
    // The total time covers most of the first pause plus a whole second one, so the first pause's
    // end did not trigger a pull.
    QVERIFY2(timer.elapsed() >= 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(m_client->waitUntilIdle());
    // Exactly one pull: the two changes produced one sync.
    QCOMPARE(m_service->count("GET", "/sync/pull"), 1);
}

// Runs the tests with a QCoreApplication event loop and no GUI.
QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
