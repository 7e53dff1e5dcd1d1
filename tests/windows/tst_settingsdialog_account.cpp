// SPDX-License-Identifier: MIT
// The settings dialog's account and sync rows: signed in or out, the sync status,
// the browser sign-in and the account windows it opens.
#include "windows/settings/settingsdialog.h"

#include "state/appstate.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/browserstub.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/libs/account/support/outcomes.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/sync/support/fakesyncservice.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "theme/thememanager.h"

#include <ZentAccount/accountscreen.h>
#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <memory>

using AccountTest::BrowserStub;
using AccountTest::FakeAccountServer;
using NotesTest::StateFixture;

namespace {

// NotSignedIn is the expected text of both signedInLabel and syncStatusLabel while no account is
// signed in, so one constant serves both checks.
const QString NotSignedIn = QStringLiteral("Not signed in");
// The sign-in tooltip of syncNowButton; verifySignInState expects either this or SyncTooltip,
// depending on the state it is checking.
const QString SignInTooltip = QStringLiteral("Sign in to your Zentrio account to sync.");
const QString SyncTooltip =
    QStringLiteral("Push pending changes and pull the latest from the server.");

// findChild searches the whole widget tree under the dialog and returns null when no child has
// that type and object name, so every caller depends on the object names written in this file.
template<typename T>
T *part(const QWidget *dialog, const QString &objectName)
{
    return dialog->findChild<T *>(objectName);
}

// Logs in against the fake account server with its fixed user credentials, then spins the event
// loop for up to 5000 ms until the client reports it is authenticated. It returns false on
// timeout, so callers wrap it in QVERIFY.
bool signInWithPassword(AppState *state)
{
    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    return QTest::qWaitFor([state] { return state->zentAccount()->isAuthenticated(); }, 5000);
}

} // namespace

/**
 * The preferences window driven through its widgets on an application state of
 * its own (temporary data directory, fake account server on 127.0.0.1).
 */
class TestSettingsDialogAccount : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before each test function, and before each data row of a data-driven
    // function, so every case starts on a fresh application state.
    void init();
    // QTest calls cleanup after each case, whether or not the case failed.
    void cleanup();

    void signedOut();
    void followsSignInAndOutWhileOpen();
    void syncStatusWaitsForTheEngine();
    // QTest runs signInButtonStartsBrowserSignIn once for each row added by this function.
    void signInButtonStartsBrowserSignIn_data();
    void signInButtonStartsBrowserSignIn();
    void accountWindowsOpenAndCloseWithTheDialog();
    void accountRowRefreshesItsPage();
    void signedInLineNamesTheAccount_data();
    void signedInLineNamesTheAccount();

private:
    // Valid only between init and cleanup, because m_fixture is null outside them.
    AppState *state() const { return m_fixture->state(); }
    PreferencesRepository *preferences() const { return state()->preferences(); }
    /// Checks every sign-in dependent control of both pages.
    void verifySignInState(SettingsDialog &dialog, bool signedIn);

    // Owned by the test: created in init and destroyed in cleanup, so no account, preferences or
    // data carry over from one case to the next.
    std::unique_ptr<StateFixture> m_fixture;
};

void TestSettingsDialogAccount::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
}

void TestSettingsDialogAccount::cleanup()
{
    m_fixture.reset();
    // Clears the colour scheme variable so that a value left by one case does not reach the next.
    qunsetenv("NOTES_COLOR_SCHEME");
    // The next case starts from the palette the platform gave.
    QApplication::setPalette(QPalette());
}

// Both pages are checked at once: the sync controls must follow the account state in the same way
// the account buttons do, with the sign-in button the opposite of the others.
void TestSettingsDialogAccount::verifySignInState(SettingsDialog &dialog, bool signedIn)
{
    auto *syncNow = part<QPushButton>(&dialog, "syncNowButton");
    QCOMPARE(syncNow->isEnabled(), signedIn);
    QCOMPARE(syncNow->toolTip(), signedIn ? SyncTooltip : SignInTooltip);
    // The three sync option controls must be enabled exactly when syncNowButton is.
    for (const char *control : {"autoSyncCheck", "syncIntervalSpin", "offlineBannerCheck"})
        QCOMPARE(part<QWidget>(&dialog, control)->isEnabled(), signedIn);

    const QString line = part<QLabel>(&dialog, "signedInLabel")->text();
    // Only the prefix is checked, because the rest of the line names the account and depends on
    // the profile the server returns (see signedInLineNamesTheAccount).
    if (signedIn)
        QVERIFY2(line.startsWith(QLatin1String("Signed in")), qPrintable(line));
    else
        QCOMPARE(line, NotSignedIn);
    QCOMPARE(part<QPushButton>(&dialog, "manageAccountButton")->isEnabled(), signedIn);
    QCOMPARE(part<QPushButton>(&dialog, "signOutButton")->isEnabled(), signedIn);
    QCOMPARE(part<QPushButton>(&dialog, "signInButton")->isEnabled(), !signedIn);
}

void TestSettingsDialogAccount::signedOut()
{
    SettingsDialog dialog(state());
    // The status was just set to "Synced", yet the label must still read NotSignedIn: while signed
    // out, the signed-out text wins over any sync state text set on the dialog.
    dialog.setSyncStateText(QStringLiteral("Synced"));
    QCOMPARE(part<QLabel>(&dialog, "syncStatusLabel")->text(), NotSignedIn);
    verifySignInState(dialog, false);

    // A disabled "Sync now" asks for no sync.
    QSignalSpy syncNow(&dialog, &SettingsDialog::syncNowRequested);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Selects row 3 before the click, as the other cases do before clicking syncNowButton.
    part<QListWidget>(&dialog, "categoryList")->setCurrentRow(3);
    QTest::mouseClick(part<QPushButton>(&dialog, "syncNowButton"), Qt::LeftButton);
    // Zero emissions means the click on the disabled button requested nothing.
    QCOMPARE(syncNow.count(), 0);
}

// The dialog is shown before the sign-in, so the checks prove that an open dialog follows the
// account's changes rather than reading the state only when it is built.
void TestSettingsDialogAccount::followsSignInAndOutWhileOpen()
{
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Signed in, the status is the sync engine's (signing in started a sync).
    QVERIFY(signInWithPassword(state()));
    // The expected text is computed from whatever state the engine is in right now, because the
    // sync started by the sign-in may or may not have finished yet.
    QCOMPARE(part<QLabel>(&dialog, "syncStatusLabel")->text(),
             SyncEngine::stateDisplayName(state()->syncEngine()->state()));
    verifySignInState(dialog, true);

    part<QListWidget>(&dialog, "categoryList")->setCurrentRow(4);
    QTest::mouseClick(part<QPushButton>(&dialog, "signOutButton"), Qt::LeftButton);
    // QTRY_VERIFY keeps the event loop running while it polls, because signing out may complete
    // only after events are processed.
    QTRY_VERIFY(!state()->zentAccount()->isAuthenticated());
    QCOMPARE(part<QLabel>(&dialog, "syncStatusLabel")->text(), NotSignedIn);
    verifySignInState(dialog, false);
}

void TestSettingsDialogAccount::syncStatusWaitsForTheEngine()
{
    // The engine syncs with a fake notes sync service.
    NotesTest::FakeSyncEnvironment sync;
    QVERIFY(sync.isReady());
    // Points the account's API client at the fake sync service, so the engine's pushes and pulls
    // reach that service instead of the account server.
    state()->zentAccount()->api()->setBaseUrl(sync.service()->baseUrl());
    SyncEngine *engine = state()->syncEngine();
    QVERIFY(signInWithPassword(state()));
    // Waits up to 10 s for the sync started by the sign-in to end, so the dialog below is built
    // while the engine is Idle.
    QVERIFY(QTest::qWaitFor([engine] { return !engine->isRunning(); }, 10000));
    QCOMPARE(engine->state(), SyncEngine::Idle);

    // The section shows the engine's state from the start, and follows it.
    SettingsDialog dialog(state());
    auto *section = part<QWidget>(&dialog, "syncStatusSection");
    auto *label = part<QLabel>(&dialog, "syncStatusLabel");
    QVERIFY(!section->isHidden());
    QCOMPARE(label->text(), QStringLiteral("Synced"));
    QStringList shown;
    // Records the label text on every engine state change. The lambda is connected after the
    // dialog was constructed, and Qt invokes direct connections in the order they were made, so
    // each recorded text is the one the dialog shows after handling that change.
    connect(engine, &SyncEngine::stateChanged, &dialog, [&] { shown << label->text(); });

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    part<QListWidget>(&dialog, "categoryList")->setCurrentRow(3);
    // A baseline taken here keeps the pulls made during the sign-in sync out of the count below.
    const int pulls = sync.service()->count("GET", QStringLiteral("/sync/pull"));
    QTest::mouseClick(part<QPushButton>(&dialog, "syncNowButton"), Qt::LeftButton);
    // The engine is already running right after the click, so the click starts the sync at once
    // rather than on a later event.
    QVERIFY(engine->isRunning());
    // A second click while it runs asks for one more sync after it.
    QTest::mouseClick(part<QPushButton>(&dialog, "syncNowButton"), Qt::LeftButton);
    // Two more pulls: one from the first click and one from the sync queued by the second click.
    // The second click is therefore neither dropped nor merged into the running sync.
    QTRY_COMPARE(sync.service()->count("GET", QStringLiteral("/sync/pull")), pulls + 2);
    QVERIFY(QTest::qWaitFor([engine] { return !engine->isRunning(); }, 10000));
    // Four texts, two per sync: the queued sync begins only after the first one has ended, not
    // alongside it.
    QCOMPARE(shown, (QStringList{"Syncing...", "Synced", "Syncing...", "Synced"}));

    // A sync that fails shows as such.
    sync.service()->answerNext("GET", QStringLiteral("/sync/pull"), 500);
    QTest::mouseClick(part<QPushButton>(&dialog, "syncNowButton"), Qt::LeftButton);
    QTRY_COMPARE(label->text(), QStringLiteral("Sync error"));
    // Unreachable, it is offline.
    sync.stop();
    QTest::mouseClick(part<QPushButton>(&dialog, "syncNowButton"), Qt::LeftButton);
    QTRY_COMPARE(label->text(), QStringLiteral("Offline"));
}

void TestSettingsDialogAccount::signInButtonStartsBrowserSignIn_data()
{
    QTest::addColumn<QString>("redirect"); // the sign-in page's answer; empty: it signs in
    QTest::addColumn<QString>("told");     // what the user is told; empty: nothing
    QTest::newRow("signed in") << QString() << QString();
    // The service's description arrives URL-encoded; the message must quote it decoded, followed
    // by a period.
    QTest::newRow("refused by the service")
        << "error=access_denied&error_description=The%20account%20is%20locked"
        << "The sign-in did not complete. The sign-in service said: The account is locked.";
    QTest::newRow("no tokens") << "nothing=here"
                               << "The sign-in did not complete. No tokens received.";
}

void TestSettingsDialogAccount::signInButtonStartsBrowserSignIn()
{
    QFETCH(QString, redirect);
    QFETCH(QString, told);
    // An empty redirect keeps the fake server's default login page, which completes the sign-in.
    if (!redirect.isEmpty()) {
        // The sign-in page sends the browser back without tokens.
        m_fixture->accountServer()->setHandler(
            "GET", QStringLiteral("/%1/account/login").arg(FakeAccountServer::Realm),
            [redirect](const AccountTest::RecordedRequest &request) {
                // The handler acts as the sign-in page. It reads the redirect_uri the client sent,
                // fully decoded, and sends the browser back there with the row's query and the
                // same state value. The callback therefore matches the pending sign-in but carries
                // an error or no tokens.
                QUrl target(request.query.queryItemValue(QStringLiteral("redirect_uri"),
                                                         QUrl::FullyDecoded));
                target.setQuery(redirect + QStringLiteral("&state=") +
                                request.query.queryItemValue(QStringLiteral("state")));
                return AccountTest::FakeReply::redirect(302, target.toEncoded());
            });
    }
    // Records the URLs the program opens; visit below follows one of them as a browser would.
    BrowserStub browser;
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    part<QListWidget>(&dialog, "categoryList")->setCurrentRow(4);

    QTest::mouseClick(part<QPushButton>(&dialog, "signInButton"), Qt::LeftButton);
    QVERIFY(state()->zentAccount()->auth()->isSignInPending());
    // Exactly one URL is opened for the one click.
    QCOMPARE(browser.openedUrls().size(), 1);
    // Still signed out until the browser comes back.
    verifySignInState(dialog, false);

    QString shown;
    // The callback gets each window the driver meets. A message box has its text kept and is
    // accepted, so the sign-in failure report cannot block the test.
    ModalDriver driver([&shown](QWidget *box) {
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            shown = message->text();
            message->accept();
        }
    });
    const BrowserStub::Page page = browser.visit(browser.lastOpened());
    // The page itself loads even in the failing rows; the failure is reported in its body, not as
    // a request error.
    QCOMPARE(page.error, QString());
    if (told.isEmpty()) {
        QVERIFY(page.body.contains("Authentication complete!"));
        QTRY_VERIFY(state()->zentAccount()->isAuthenticated());
        verifySignInState(dialog, true);
        // Waits briefly so that a late message box would have time to appear before checking that
        // none did.
        QTest::qWait(100);
        QVERIFY(!driver.ran());
        return;
    }
    // The browser and the program both say so.
    QVERIFY2(page.body.contains("Sign-in did not complete"), page.body.constData());
    QTRY_VERIFY(driver.ran());
    // Only the start is compared, because the message may go on after the row's text.
    QVERIFY2(shown.startsWith(told), qPrintable(shown));
    QVERIFY(!state()->zentAccount()->auth()->isSignInPending());
    QVERIFY(!state()->zentAccount()->isAuthenticated());
    verifySignInState(dialog, false);
}

void TestSettingsDialogAccount::accountWindowsOpenAndCloseWithTheDialog()
{
    QVERIFY(signInWithPassword(state()));
    // Allocated on the heap with WA_DeleteOnClose, so closing it deletes it; the test then checks
    // what goes with it.
    auto *dialog = new SettingsDialog(state());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->findChild<QListWidget *>(QStringLiteral("categoryList"))->setCurrentRow(4);
    auto *manage = dialog->findChild<QPushButton *>(QStringLiteral("manageAccountButton"));

    // Each click opens one more account window.
    QTest::mouseClick(manage, Qt::LeftButton);
    QTest::mouseClick(manage, Qt::LeftButton);
    // The account screens are found among the dialog's children even though each is a window of
    // its own, which is what ties their lifetime to the dialog.
    const QList<ZentAccount::AccountScreen *> screens =
        dialog->findChildren<ZentAccount::AccountScreen *>();
    QCOMPARE(screens.size(), 2);
    QList<QPointer<ZentAccount::AccountScreen>> guarded;
    const QRect available = dialog->screen()->availableGeometry();
    const QPoint dialogCentre = dialog->frameGeometry().center();
    for (ZentAccount::AccountScreen *screen : screens) {
        QVERIFY(screen->isWindow());
        QVERIFY(screen->isVisible());
        QVERIFY(screen->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(screen->windowTitle(), QStringLiteral("Account — Zentrio Notes"));
        // 720 × 560 where the screen has room, over the dialog and inside the screen.
        const QRect placed = screen->frameGeometry();
        QVERIFY(screen->width() <= 720 && screen->height() <= 560);
        // On failure, the message gives the frame's position and size.
        QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(placed.x())
                                                            .arg(placed.y())
                                                            .arg(placed.width())
                                                            .arg(placed.height())));
        // A screen counts as centred horizontally when its centre is within 1 px of the dialog's
        // (rounding), or when it touches the left or right edge of the available area because
        // centring would have pushed it off the screen. Example: a dialog near the right edge
        // gives placed.right() == available.right().
        const bool centredX = qAbs(placed.center().x() - dialogCentre.x()) <= 1 ||
                              placed.left() == available.left() ||
                              placed.right() == available.right();
        const bool centredY = qAbs(placed.center().y() - dialogCentre.y()) <= 1 ||
                              placed.top() == available.top() ||
                              placed.bottom() == available.bottom();
        QVERIFY(centredX && centredY);
        // QPointer turns null when its screen is deleted, so the loop after closing can check each
        // screen without touching a deleted one.
        guarded << screen;
    }

    QPointer<SettingsDialog> watched(dialog);
    dialog->close();
    // WA_DeleteOnClose deletes the dialog through deleteLater, so the deletion happens only once
    // the event loop runs; QTRY_VERIFY lets it run.
    QTRY_VERIFY(watched.isNull());
    for (const auto &screen : guarded)
        QVERIFY(screen.isNull());
}

void TestSettingsDialogAccount::accountRowRefreshesItsPage()
{
    SettingsDialog dialog(state());
    auto *list = part<QListWidget>(&dialog, "categoryList");
    auto *label = part<QLabel>(&dialog, "signedInLabel");
    QCOMPARE(label->text(), NotSignedIn);

    // A sign-in the dialog was not told about: only coming to the row refreshes it.
    state()->zentAccount()->blockSignals(true);
    const bool signedIn = signInWithPassword(state());
    state()->zentAccount()->blockSignals(false);
    QVERIFY(signedIn);
    QCOMPARE(label->text(), NotSignedIn);
    list->setCurrentRow(4);
    // The name and e-mail come from the fake server's profile for its test user.
    QTRY_COMPARE(label->text(), QStringLiteral("Signed in as Ada Lovelace (ada@example.com)"));

    // Choosing the row that is current already does nothing.
    state()->zentAccount()->blockSignals(true);
    state()->zentAccount()->auth()->logout();
    state()->zentAccount()->blockSignals(false);
    QVERIFY(!state()->zentAccount()->isAuthenticated());
    // Setting the row that is already current emits no change, so there is no refresh and the
    // label keeps the stale signed-in text.
    list->setCurrentRow(4);
    QCOMPARE(label->text(), QStringLiteral("Signed in as Ada Lovelace (ada@example.com)"));
    // Leaving the row and coming back is a real change of row, so the page refreshes and shows the
    // sign-out.
    list->setCurrentRow(0);
    list->setCurrentRow(4);
    QCOMPARE(label->text(), NotSignedIn);
}

void TestSettingsDialogAccount::signedInLineNamesTheAccount_data()
{
    // "refuses" has no branch in the server setup; it is handled later by moving the API clients
    // to a port where nothing listens.
    QTest::addColumn<QString>("service"); // how the account service meets the request
    QTest::addColumn<QByteArray>("user"); // its answer, when it gives one
    QTest::addColumn<QString>("line");
    const QString answers = QStringLiteral("answers");
    QTest::newRow("name and e-mail")
        << answers << QByteArray(R"({"id":"u-1","display_name":"Ada","email":"ada@example.com"})")
        << "Signed in as Ada (ada@example.com)";
    QTest::newRow("e-mail only") << answers
                                 << QByteArray(R"({"id":"u-1","email":"ada@example.com"})")
                                 << "Signed in as ada@example.com";
    QTest::newRow("name only") << answers << QByteArray(R"({"id":"u-1","display_name":"Ada"})")
                               << "Signed in as Ada";
    // Who is signed in is not known: the line says so, as the account window does.
    const QString unknown = QStringLiteral(
        "Signed in. Your profile could not be loaded. Check your connection and try again.");
    QTest::newRow("service fails") << QStringLiteral("fails") << QByteArray() << unknown;
    QTest::newRow("service does not answer") << QStringLiteral("silent") << QByteArray() << unknown;
    QTest::newRow("connection refused") << QStringLiteral("refuses") << QByteArray() << unknown;
}

void TestSettingsDialogAccount::signedInLineNamesTheAccount()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, user);
    QFETCH(QString, line);
    AccountTest::FakeAccountServer *server = m_fixture->accountServer();
    const QString path = FakeAccountServer::authPath(QStringLiteral("/users/me"));
    if (service == QLatin1String("answers"))
        server->setBehaviour("GET", path,
                             AccountTest::RouteBehaviour::forced(
                                 AccountTest::FakeReply::raw(200, user, "application/json")));
    else if (service == QLatin1String("fails"))
        server->setBehaviour(
            "GET", path,
            AccountTest::RouteBehaviour::forced(AccountTest::FakeReply::json(503, {})));
    else if (service == QLatin1String("silent"))
        server->setBehaviour("GET", path, AccountTest::RouteBehaviour::silent());
    // Signed in as through the browser: the client knows nothing of the user yet.
    const FakeAccountServer::Tokens tokens = server->issueTokens();
    ZentAccount::Client *account = state()->zentAccount();
    account->auth()->handleOAuthCallback(
        QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                 .arg(tokens.access, tokens.refresh)));
    QVERIFY(account->isAuthenticated());
    const QString refusing = FakeAccountServer::refusingOrigin();
    // Its port is used as the address where nothing listens.
    QVERIFY(!refusing.isEmpty());
    for (ZentAccount::ApiClient *api : account->findChildren<ZentAccount::ApiClient *>()) {
        // A service that keeps quiet gives up soon rather than after the usual 30 s.
        api->setTransferTimeout(500);
        // Offline: nothing listens where the service was.
        if (service == QLatin1String("refuses") && api->baseUrl().port() == server->port()) {
            QUrl moved = api->baseUrl();
            moved.setPort(QUrl(refusing).port());
            api->setBaseUrl(moved);
        }
    }
    SettingsDialog dialog(state());
    auto *label = part<QLabel>(&dialog, "signedInLabel");
    // In the "refuses" row no request reaches the server, so waiting for a count there would time
    // out.
    if (service != QLatin1String("refuses"))
        QTRY_VERIFY(server->count("GET", path) > 0);
    QTRY_COMPARE(label->text(), line);
    // Once the answer is in, the line stays as it is.
    QTRY_VERIFY(AccountTest::openRequests(account) == 0);
    QCOMPARE(label->text(), line);
}

QTEST_MAIN(TestSettingsDialogAccount)
#include "tst_settingsdialog_account.moc"
