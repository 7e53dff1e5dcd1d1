// SPDX-License-Identifier: MIT
// What the main window says about sync: the Sync Now command, the status bar
// following the engine, failures and the offline banner.
#include "tests/app/mainwindow/mainwindowsynctestcase.h"

#include "app/mainwindow/offlinebanner.h"
#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/sync/support/fakesyncservice.h"
#include "widgets/sidebar/notebooklistwidget.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/sharemembersdialog.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <memory>

using AccountTest::FakeAccountServer;
using NotesTest::MainWindowSyncTestCase;
using SyncFake::FakeSyncService;
using SyncFake::StoredNote;

/**
 * The main window syncing against a fake notes sync service on 127.0.0.1: the
 * sync state, progress and failures in the status bar, the offline banner and
 * Sync Now.
 */
class TestMainWindowSyncStatus : public MainWindowSyncTestCase
{
    Q_OBJECT

private slots:
    void syncNowCommand_data();
    void syncNowCommand();
    void statusBarFollowsTheEngine();
    void failedSyncSaysWhy();
    void signedOutStatusIsNotOverwritten();
    void offlineBanner();
    void outageReadsTheSameWhateverTheToken_data();
    void outageReadsTheSameWhateverTheToken();
};

void TestMainWindowSyncStatus::syncNowCommand_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in: syncs") << true;
    QTest::newRow("signed out: offered disabled, does nothing") << false;
}

void TestMainWindowSyncStatus::syncNowCommand()
{
    QFETCH(bool, signedIn);
    QVERIFY(!startWithNote(signedIn).isEmpty());
    QVERIFY(waitForQuiet());
    const int pulls = service()->count("GET", QStringLiteral("/sync/pull"));

    QAction *syncNow = m_fixture->menuAction(QStringLiteral("&View"), QStringLiteral("Sync Now"));
    QVERIFY(syncNow);
    QVERIFY(syncNow->isVisible());
    QCOMPARE(syncNow->isEnabled(), signedIn);
    QCOMPARE(syncNow->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    syncNow->trigger();
    QCOMPARE(engine()->isRunning(), signedIn);
    QVERIFY(waitForQuiet());
    QCOMPARE(service()->count("GET", QStringLiteral("/sync/pull")), pulls + (signedIn ? 1 : 0));

    // Signing in offers it, signing out takes it back.
    if (!signedIn) {
        QVERIFY(m_fixture->signIn());
        QVERIFY(syncNow->isEnabled());
        m_fixture->state()->zentAccount()->auth()->logout();
        QTRY_VERIFY(!syncNow->isEnabled());
    }
}

void TestMainWindowSyncStatus::statusBarFollowsTheEngine()
{
    const QString noteId = startWithNote(true);
    QVERIFY(!noteId.isEmpty());
    QTRY_COMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(waitForQuiet());

    // What the status bar said at each report of the engine.
    QStringList seen;
    QObject watching;
    connect(engine(), &SyncEngine::stateChanged, &watching, [&] { seen << syncLabel()->text(); });
    connect(engine(), &SyncEngine::syncProgress, &watching, [&] { seen << syncLabel()->text(); });
    // A note waiting to be pushed, changed without the pause of a change sync.
    Note note = m_fixture->note(noteId);
    note.syncStatus = SyncStatus::Pending;
    ++note.version;
    {
        const QSignalBlocker quiet(m_fixture->state()->notes());
        QVERIFY(m_fixture->state()->notes()->update(note));
    }
    QVERIFY(syncOnce());

    QCOMPARE(seen, (QStringList{"Syncing...", "Uploading notes 0/1", "Downloading notes",
                                "Downloading notebooks", "Checking attachments", "Synced"}));
    QVERIFY(syncLabel()->toolTip().isEmpty());
}

void TestMainWindowSyncStatus::failedSyncSaysWhy()
{
    QVERIFY(!startWithNote(true).isEmpty());
    QTRY_COMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(waitForQuiet());
    QStatusBar *bar = m_fixture->window()->statusBar();

    service()->answerNext("GET", QStringLiteral("/sync/pull"), 500, {}, 2);
    engine()->syncNow();
    QVERIFY(waitForQuiet());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Sync error"));
    QCOMPARE(syncLabel()->toolTip(), QStringLiteral("Pull failed (HTTP 500)"));
    QCOMPARE(bar->currentMessage(), QStringLiteral("Sync failed: Pull failed (HTTP 500)"));

    // The same failure again keeps the state and its reason, and is not said again.
    bar->clearMessage();
    engine()->syncNow();
    QVERIFY(waitForQuiet());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Sync error"));
    QCOMPARE(syncLabel()->toolTip(), QStringLiteral("Pull failed (HTTP 500)"));
    QCOMPARE(bar->currentMessage(), QString());

    // A sync that reaches its end clears the reason.
    QVERIFY(syncOnce());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(syncLabel()->toolTip().isEmpty());
    // After which the failure is news again.
    service()->answerNext("GET", QStringLiteral("/sync/pull"), 500);
    engine()->syncNow();
    QVERIFY(waitForQuiet());
    QCOMPARE(bar->currentMessage(), QStringLiteral("Sync failed: Pull failed (HTTP 500)"));
}

void TestMainWindowSyncStatus::signedOutStatusIsNotOverwritten()
{
    QVERIFY(!startWithNote(true).isEmpty());
    QVERIFY(waitForQuiet());
    // A sync under way when the user signs out still ends; its end is no news.
    service()->delayNext("GET", QStringLiteral("/sync/pull"), 300);
    engine()->syncNow();
    QVERIFY(engine()->isRunning());
    m_fixture->state()->zentAccount()->auth()->logout();
    QTRY_VERIFY(!m_fixture->state()->zentAccount()->isAuthenticated());
    QVERIFY(waitForQuiet());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Not signed in"));
    QVERIFY(banner()->isHidden());
}

void TestMainWindowSyncStatus::offlineBanner()
{
    QVERIFY(!startWithNote(true).isEmpty());
    QTRY_COMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(waitForQuiet());
    QVERIFY(banner()->isHidden());
    PreferencesRepository *preferences = m_fixture->state()->preferences();

    // The service cannot be reached: the notes are offline.
    m_fixture->sync()->stop();
    engine()->syncNow();
    QVERIFY(waitForQuiet());
    QCOMPARE(engine()->state(), SyncEngine::Offline);
    QCOMPARE(syncLabel()->text(), QStringLiteral("Offline"));
    QVERIFY(banner()->isVisible());
    QCOMPARE(banner()->text(), QStringLiteral("You're offline. Your notes are safe on this "
                                              "computer and will sync when the service can be "
                                              "reached."));

    // The preference switches it off and on again at once.
    preferences->setBool(PreferenceKeys::ShowOfflineNotification, false);
    QVERIFY(banner()->isHidden());
    preferences->setBool(PreferenceKeys::ShowOfflineNotification, true);
    QVERIFY(banner()->isVisible());

    // Reachable again: the next sync goes through and the banner goes.
    QVERIFY(m_fixture->sync()->resume());
    QVERIFY(syncOnce());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(banner()->isHidden());

    // Switched off, it stays away while offline.
    preferences->setBool(PreferenceKeys::ShowOfflineNotification, false);
    m_fixture->sync()->stop();
    engine()->syncNow();
    QVERIFY(waitForQuiet());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Offline"));
    QVERIFY(banner()->isHidden());
}

void TestMainWindowSyncStatus::outageReadsTheSameWhateverTheToken_data()
{
    QTest::addColumn<bool>("expired"); // the access token needs a refresh before each request
    QTest::newRow("token valid") << false;
    QTest::newRow("token expired, the sign-in service unreachable too") << true;
}

// Neither the sync service nor the sign-in service can be reached. Whether or not the
// access token had to be renewed first, the notes are offline, with the reason and the
// banner, and the user stays signed in.
void TestMainWindowSyncStatus::outageReadsTheSameWhateverTheToken()
{
    QFETCH(bool, expired);
    // Counted as expired 30 s before it runs out: a token for 31 s is good for one second.
    if (expired)
        m_fixture->server()->setAccessTokenLifetime(31);
    QVERIFY(!startWithNote(true).isEmpty());
    QTRY_COMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(waitForQuiet());
    if (expired)
        QTest::qWait(1500);

    m_fixture->sync()->stop();
    m_fixture->server()->setBehaviour(
        "POST", FakeAccountServer::authPath(QStringLiteral("/auth/token/refresh")),
        AccountTest::RouteBehaviour::dropped());
    QSignalSpy failed(engine(), &SyncEngine::syncFailed);
    engine()->syncNow();
    QVERIFY(waitForQuiet());
    QCOMPARE(engine()->state(), SyncEngine::Offline);
    QCOMPARE(syncLabel()->text(), QStringLiteral("Offline"));
    QCOMPARE(syncLabel()->toolTip(), QStringLiteral("Cannot reach the sync service"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(banner()->isVisible());
    QVERIFY(m_fixture->state()->zentAccount()->isAuthenticated());

    // Both back: the next sync goes through.
    m_fixture->server()->clearBehaviours();
    QVERIFY(m_fixture->sync()->resume());
    QVERIFY(syncOnce());
    QCOMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    QVERIFY(banner()->isHidden());
}

QTEST_MAIN(TestMainWindowSyncStatus)

#include "tst_mainwindow_syncstatus.moc"
