// SPDX-License-Identifier: MIT
// The application state and the account: the services it signs in at, sharing as the
// group allows it, and the syncs that signing in and the changes of the notes start.
#include "state/appstate.h"

#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/state/appstatetestcase.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/sync/support/fakesyncservice.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/tokenstore.h>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using AccountTest::FakeAccountServer;
using AccountTest::RouteBehaviour;
using NotesTest::makeNote;
using NotesTest::makeNotebook;

namespace {

// Builds the group object the fake server returns for the group request, with the id "g-1" that
// the tests' claims name. Member i gets account id "u-(i+1)" and display name "Member i", and only
// the first is "owner". For example, groupOf(2) gives u-1 as owner and u-2 as member, and
// groupOf(0) gives an empty member list.
QJsonObject groupOf(int members)
{
    QJsonArray list;
    for (int i = 0; i < members; ++i)
        list.append(
            QJsonObject{{QStringLiteral("account_id"), QStringLiteral("u-%1").arg(i + 1)},
                        {QStringLiteral("display_name"), QStringLiteral("Member %1").arg(i)},
                        {QStringLiteral("role"), i == 0 ? "owner" : "member"}});
    return {{QStringLiteral("id"), QStringLiteral("g-1")},
            {QStringLiteral("name"), QStringLiteral("Family")},
            {QStringLiteral("members"), list}};
}

} // namespace

// Each slot builds its own AppState through the base class's makeState or startSyncingState. It
// then watches the fake account server m_server and, for the sync tests, the fake sync service
// behind m_sync.
class TestAppStateAccount : public NotesTest::AppStateTestCase
{
    Q_OBJECT

private slots:
    void accountClientUsesConfiguredServices();
    void canShareFollowsGroupSize_data();
    void canShareFollowsGroupSize();
    void canShareTransitions();
    void canShareAfterSignInDuringRun();
    void staleGroupAnswerAfterSignOutIsDropped();
    void signInDrivesAutomaticSync();
    void noteChangesAskForASyncWhileSignedIn_data();
    void noteChangesAskForASyncWhileSignedIn();
    void onlyChangesNotMadeBySyncAskForASync_data();
    void onlyChangesNotMadeBySyncAskForASync();
    void syncChangesReachTheLists();
    void todoSettingAsksForNoSync();
};

void TestAppStateAccount::accountClientUsesConfiguredServices()
{
    // Only a refresh token is stored: start-up refreshes it at the configured
    // authentication service and realm.
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_server->setGroup(groupOf(2));
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_tokens->items.insert(QLatin1String(ZentAccount::TokenStore::RefreshTokenKey), tokens.refresh);

    auto state = makeState();
    QVERIFY(state->initialize());
    // The account API client's base is the fake server's origin followed by "/notes/v1".
    QCOMPARE(state->zentAccount()->api()->baseUrl(),
             QUrl(m_server->origin() + QStringLiteral("/notes/v1")));
    // The refresh runs asynchronously, so initialize returns before the client is authenticated;
    // QTRY polls until it is.
    QTRY_VERIFY(state->zentAccount()->isAuthenticated());
    // Exactly one refresh request is made for the single stored refresh token.
    QCOMPARE(
        m_server->count("POST", FakeAccountServer::authPath(QStringLiteral("/auth/token/refresh"))),
        1);
    // The group is asked for at the configured account API.
    QTRY_COMPARE(m_server->count("GET", FakeAccountServer::accountPath(QStringLiteral("/group"))),
                 1);
    QTRY_VERIFY(state->canShare());
}

// Sharing is on only when the claim names a group, the group request answers 200 and the group has
// at least two members. Any other row leaves it off. An empty claim means the group is never
// requested at all.
void TestAppStateAccount::canShareFollowsGroupSize_data()
{
    QTest::addColumn<QString>("groupClaim");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("groupStatus");
    QTest::addColumn<bool>("asksForGroup");
    QTest::addColumn<bool>("canShare");
    QTest::newRow("group of two") << "g-1" << 2 << 200 << true << true;
    QTest::newRow("group of three") << "g-1" << 3 << 200 << true << true;
    QTest::newRow("group of one") << "g-1" << 1 << 200 << true << false;
    QTest::newRow("group without members") << "g-1" << 0 << 200 << true << false;
    QTest::newRow("group request fails") << "g-1" << 2 << 500 << true << false;
    QTest::newRow("claims name no group") << "" << 2 << 200 << false << false;
}

void TestAppStateAccount::canShareFollowsGroupSize()
{
    QFETCH(QString, groupClaim);
    QFETCH(int, members);
    QFETCH(int, groupStatus);
    QFETCH(bool, asksForGroup);
    QFETCH(bool, canShare);

    const QString groupPath = FakeAccountServer::accountPath(QStringLiteral("/group"));
    m_server->setClaims(groupClaim, QStringLiteral("member"));
    m_server->setGroup(groupOf(members));
    // A non-200 row, such as the 500 one, forces the group route to answer with that status and an
    // empty body, while the group set above stays unused.
    if (groupStatus != 200)
        m_server->setBehaviour("GET", groupPath,
                               RouteBehaviour::forced(AccountTest::FakeReply::empty(groupStatus)));
    storeSignedInTokens();

    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    // With signed-in tokens stored, authentication holds right after initialize, so no QTRY is
    // needed here.
    QVERIFY(state->zentAccount()->isAuthenticated());

    if (asksForGroup)
        QTRY_COMPARE(m_server->count("GET", groupPath), 1);
    // Turning on from the initial off state emits canShareChanged exactly once, carrying true.
    if (canShare) {
        QTRY_VERIFY(state->canShare());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
    } else {
        // There is no signal to wait for when sharing stays off, so a fixed pause gives any late
        // answer time to arrive. Going from off to off must emit nothing.
        QTest::qWait(100);
        QVERIFY(!state->canShare());
        QCOMPARE(changed.count(), 0);
    }
    // At most one group request is made per start-up. The row whose claim names no group makes
    // none.
    QCOMPARE(m_server->count("GET", groupPath), asksForGroup ? 1 : 0);
}

void TestAppStateAccount::canShareTransitions()
{
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_server->setGroup(groupOf(2));
    storeSignedInTokens();
    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    QTRY_VERIFY(state->canShare());

    // The same answer again changes nothing.
    state->refreshCanShare();
    // Waits for the second request, then pauses so its answer is processed before the signal count
    // is checked.
    QTRY_COMPARE(m_server->count("GET", FakeAccountServer::accountPath(QStringLiteral("/group"))),
                 2);
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);

    // A member left: the next answer turns sharing off.
    m_server->setGroup(groupOf(1));
    state->refreshCanShare();
    // The answer for a group of one turns sharing off: the second emission carries false.
    QTRY_VERIFY(!state->canShare());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    // Growing back to two members turns sharing on again, which is the third emission.
    m_server->setGroup(groupOf(2));
    state->refreshCanShare();
    QTRY_VERIFY(state->canShare());
    QCOMPARE(changed.count(), 3);

    // Signing out turns it off once; a further change of state says nothing more.
    state->zentAccount()->auth()->logout();
    // Logging out takes effect synchronously, so no QTRY is needed: sharing is off and the fourth
    // emission carries false.
    QVERIFY(!state->canShare());
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed.at(3).at(0).toBool(), false);
    // Neither a second logout nor a refresh while signed out emits anything, because sharing is
    // already off.
    state->zentAccount()->auth()->logout();
    state->refreshCanShare();
    QTest::qWait(50);
    QCOMPARE(changed.count(), 4);
}

// No tokens are stored, so start-up stays signed out and emits nothing. Logging in during the run
// is what triggers the group request that turns sharing on with one emission.
void TestAppStateAccount::canShareAfterSignInDuringRun()
{
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
    m_server->setGroup(groupOf(2));
    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    QVERIFY(!state->zentAccount()->isAuthenticated());
    QCOMPARE(changed.count(), 0);

    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(state->canShare());
    QCOMPARE(changed.count(), 1);
}

void TestAppStateAccount::staleGroupAnswerAfterSignOutIsDropped()
{
    const QString groupPath = FakeAccountServer::accountPath(QStringLiteral("/group"));
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
    m_server->setGroup(groupOf(2));
    // A held route keeps the request pending until releaseHeld. Its reply is preset to a group of
    // two, which would turn sharing on if it were applied.
    RouteBehaviour heldGroup = RouteBehaviour::held();
    heldGroup.reply = AccountTest::FakeReply::json(200, groupOf(2));
    m_server->setBehaviour("GET", groupPath, heldGroup);
    storeSignedInTokens();
    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    // Waits until the start-up group request is actually held before signing out.
    QTRY_COMPARE(m_server->heldRequests(), 1);

    // The answer of a group of two comes only after the user signed out.
    state->zentAccount()->auth()->logout();
    // The held answer arrives after the logout. It must change neither canShare nor the signal
    // count.
    m_server->releaseHeld();
    QTest::qWait(100);
    QVERIFY(!state->canShare());
    QCOMPARE(changed.count(), 0);

    // Of two answers under way, only the latest one counts.
    storeSignedInTokens();
    // A second state starts with fresh tokens and the group route held again, so its start-up
    // request is the one left pending.
    m_server->clearBehaviours();
    m_server->setBehaviour("GET", groupPath, heldGroup);
    auto second = makeState();
    QSignalSpy secondChanged(second.get(), &AppState::canShareChanged);
    QVERIFY(second->initialize());
    QTRY_COMPARE(m_server->heldRequests(), 1);
    // With behaviours cleared, the refresh request below is answered at once, with a group of one.
    m_server->clearBehaviours();
    m_server->setGroup(groupOf(1));
    second->refreshCanShare();
    // Three group requests in all: one from the first state and two from the second.
    QTRY_COMPARE(m_server->count("GET", groupPath), 3);
    QTest::qWait(50);
    // The older held answer (two members) now arrives after the newer one (one member). It is
    // dropped, so sharing stays off. The newer answer went from off to off and emitted nothing.
    m_server->releaseHeld();
    QTest::qWait(100);
    QVERIFY(!second->canShare());
    QCOMPARE(secondChanged.count(), 0);
}

void TestAppStateAccount::signInDrivesAutomaticSync()
{
    // Starts with signed-in tokens, so initialize already begins a sync.
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    SyncFake::FakeSyncService *service = m_sync->service();

    // Still signed in at start-up: a sync starts during it, for the token's account,
    // and then every five minutes.
    QVERIFY(engine->isRunning());
    QVERIFY(engine->isAutoSyncActive());
    // 300000 ms is 5 × 60 × 1000, the five-minute schedule.
    QCOMPARE(engine->autoSyncIntervalMs(), 300000);
    // The engine's account is u-1, taken from the token, and the pull request carries the same
    // account id.
    QCOMPARE(engine->accountId(), QStringLiteral("u-1"));
    QTRY_COMPARE(service->count("GET", QStringLiteral("/sync/pull")), 1);
    QCOMPARE(service->requestsTo("GET", QStringLiteral("/sync/pull")).first().accountId,
             QStringLiteral("u-1"));
    // Waits for the start-up sync to finish before signing out, so the engine is back to Idle.
    QTRY_VERIFY(!engine->isRunning());
    QCOMPARE(engine->state(), SyncEngine::Idle);

    // Signing out stops the schedule; signing in again starts it with a sync.
    state->zentAccount()->auth()->logout();
    QTRY_VERIFY(!state->zentAccount()->isAuthenticated());
    QVERIFY(!engine->isAutoSyncActive());
    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(state->zentAccount()->isAuthenticated());
    QVERIFY(engine->isAutoSyncActive());
    // Signing in again makes a second pull, counted on top of the start-up one.
    QTRY_COMPARE(service->count("GET", QStringLiteral("/sync/pull")), 2);
}

void TestAppStateAccount::noteChangesAskForASyncWhileSignedIn_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in: a sync after the pause") << true;
    QTest::newRow("signed out: none") << false;
}

void TestAppStateAccount::noteChangesAskForASyncWhileSignedIn()
{
    QFETCH(bool, signedIn);
    auto state = startSyncingState(signedIn);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());

    // Notebook changes wait for the next sync.
    QVERIFY(state->notebooks()->insert(makeNotebook(QStringLiteral("Work"))));
    // A notebook insert alone leaves no change sync pending.
    QVERIFY(!engine->isChangeSyncPending());

    QVERIFY(state->notes()->insert(makeNote(QStringLiteral("Groceries"))));
    // A note insert marks a change sync as pending only while signed in. The sync does not start
    // at once, because it waits for a pause.
    QCOMPARE(engine->isChangeSyncPending(), signedIn);
    QVERIFY(!engine->isRunning());
    if (signedIn) {
        // The note and the notebook go with it.
        QTRY_COMPARE(m_sync->service()->notes(QStringLiteral("u-1")).size(), 1);
        QCOMPARE(m_sync->service()->notebooks(QStringLiteral("u-1")).size(), 1);
    }
}

void TestAppStateAccount::onlyChangesNotMadeBySyncAskForASync_data()
{
    QTest::addColumn<ChangeOrigin>("origin");
    QTest::addColumn<bool>("asksForSync");
    // Only changes tagged ChangeOrigin::Sync skip the sync request; user, import and restore
    // changes all ask for one.
    QTest::newRow("the user's save") << ChangeOrigin::User << true;
    QTest::newRow("a pulled note: no further sync") << ChangeOrigin::Sync << false;
    QTest::newRow("an imported note") << ChangeOrigin::Import << true;
    QTest::newRow("a restored note") << ChangeOrigin::Restore << true;
}

// Whatever the sync engine is doing at the time: the change says who made it.
void TestAppStateAccount::onlyChangesNotMadeBySyncAskForASync()
{
    QFETCH(ChangeOrigin, origin);
    QFETCH(bool, asksForSync);
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());
    QSignalSpy relayed(state.get(), &AppState::notesChanged);

    Database *database = state->notes()->database();
    const Note note = makeNote(QStringLiteral("Written"));
    // An explicit transaction holds back both the announcement and the sync request until the
    // commit.
    QVERIFY(database->transaction());
    {
        // The scope tags writes made while it lives with the row's origin. It ends before the
        // commit, yet the committed change still carries that origin.
        const ChangeScope scope(database, origin);
        QVERIFY(state->notes()->insert(note));
    }
    // Nothing is announced, or asks for a sync, before the commit.
    QCOMPARE(relayed.count(), 0);
    QVERIFY(!engine->isChangeSyncPending());
    QVERIFY(database->commit());

    // The commit relays exactly one notesChanged, naming the origin and the set of stored note
    // ids.
    QCOMPARE(relayed.count(), 1);
    const auto change = relayed.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.origin, origin);
    QCOMPARE(change.stored, QSet<QString>({note.id}));
    QCOMPARE(engine->isChangeSyncPending(), asksForSync);
}

void TestAppStateAccount::syncChangesReachTheLists()
{
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());

    // A note another device wrote; no notebook changes.
    SyncFake::StoredNote note;
    // A fresh id makes the note one this device has never stored. Its body uses the same
    // insert-operation JSON form as the notes written locally.
    note.id = UuidGenerator::create();
    note.body = QStringLiteral("[{\"insert\":\"From elsewhere\\n\"}]");
    m_sync->service()->putNote(QStringLiteral("u-1"), note);

    QStringList heard;
    // The connections use this object as their context, so they end when it leaves scope at the
    // end of the test.
    QObject listening;
    connect(state.get(), &AppState::notesChanged, &listening, [&] { heard << "notes"; });
    connect(state.get(), &AppState::notebooksChanged, &listening, [&] { heard << "notebooks"; });
    QSignalSpy completed(engine, &SyncEngine::syncCompleted);
    engine->syncNow();
    // Waits up to ten seconds for syncCompleted before checking the stored note and the signal
    // order.
    QVERIFY(completed.wait(10000));
    QVERIFY(state->notes()->getById(note.id).has_value());
    // What the sync stored was no change of the user's: it asks for no further sync.
    QVERIFY(!engine->isChangeSyncPending());
    // The pull's own announcement, then what the engine says at the end of the sync:
    // the notes, then the notebooks.
    QCOMPARE(heard, (QStringList{"notes", "notes", "notebooks"}));
}

// The "Include in To-Dos" setting stays on this device: the lists hear of it, the sync
// service has nothing to learn.
void TestAppStateAccount::todoSettingAsksForNoSync()
{
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());
    const Note note = makeNote(QStringLiteral("Chores"));
    {
        // Stored under the Sync origin so the note exists without leaving a change sync pending.
        // This gives a clean start for the check below.
        const ChangeScope pulled(state->notes()->database(), ChangeOrigin::Sync);
        QVERIFY(state->notes()->insert(note));
    }
    QVERIFY(!engine->isChangeSyncPending());
    QSignalSpy relayed(state.get(), &AppState::notesChanged);

    // Changing the to-do setting relays one notesChanged naming the note, but leaves no change
    // sync pending.
    QVERIFY(state->notes()->setIncludeInTodos(note.id, false));
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(relayed.at(0).at(0).value<StoreChange>().stored, QSet<QString>({note.id}));
    QVERIFY(!engine->isChangeSyncPending());
}

// QTEST_MAIN supplies main, creating the application object and running every private slot in
// order.
QTEST_MAIN(TestAppStateAccount)
#include "tst_appstate_account.moc"
