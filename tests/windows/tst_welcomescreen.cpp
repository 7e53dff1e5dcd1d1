// SPDX-License-Identifier: MIT
#include "windows/welcome/welcomescreen.h"

#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/state/fakeserviceenvironment.h"
#include "tests/support/contrast.h"
#include "tests/support/temporarydatadir.h"
#include "theme/thememanager.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/tokenstore.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using AccountTest::FakeAccountServer;
using AccountTest::MemoryTokenStore;

namespace {

// The tests compare these texts exactly, so any change of wording in WelcomeScreen has to be made
// here too, or the lookups below return nullptr.
const QString SignInText = QStringLiteral("Already have an account? Sign In");
const QString SignOutText = QStringLiteral("Sign Out");
const QString ContinueText = QStringLiteral("Continue Without an Account");

// Returns the first push button whose text matches exactly, or nullptr; callers that dereference
// the result without QVERIFY crash instead of failing cleanly.
QPushButton *buttonWithText(QWidget *screen, const QString &text)
{
    for (QPushButton *button : screen->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/// The link button: the one that is not "Continue Without an Account".
QPushButton *linkButton(QWidget *screen)
{
    // The first push button in findChildren order that is not the continue button is taken as the
    // link, so any other push button added to the screen could be picked in its place.
    for (QPushButton *button : screen->findChildren<QPushButton *>()) {
        if (button->text() != ContinueText)
            return button;
    }
    return nullptr;
}

// The match is on the whole text, so the tagline must be searched for with its embedded "\n".
QLabel *labelWithText(QWidget *screen, const QString &text)
{
    for (QLabel *label : screen->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The card is recognised only by its maximum width of 720, the same limit
// cardStaysNarrowAndScrollsVertically checks. Another widget with that maximum could be returned
// instead, and a changed limit makes this return nullptr.
QWidget *card(QWidget *screen)
{
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (widget->maximumWidth() == 720)
            return widget;
    }
    return nullptr;
}

} // namespace

/**
 * The welcome page: its link follows the account client's sign-in state (a
 * fake account server on 127.0.0.1, tokens in memory), its layout and its
 * colours, which follow the theme.
 */
class TestWelcomeScreen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and cleanup after it, so each test gets its
    // own data directory, account server and service environment.
    void init();
    // Also runs after every test function, data rows included.
    void cleanup();

    void builtSignedOut();
    void builtSignedIn();
    void followsSignInDuringRun();
    void repeatedUpdatesLeaveOneWiring();
    void continueInEveryState_data();
    void continueInEveryState();
    void headerShowsIconAndName();
    void cardStaysNarrowAndScrollsVertically();
    void taglineIsNeverCut_data();
    void taglineIsNeverCut();
    void coloursFollowTheTheme_data();
    void coloursFollowTheTheme();
    void withoutAccountClientCountsAsSignedOut();

private:
    /// An initialised application state; signed in when `signedIn`.
    std::unique_ptr<AppState> makeState(bool signedIn);

    // Owned here so that cleanup can destroy them in a fixed order.
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeAccountServer> m_server;
    std::unique_ptr<NotesTest::FakeServiceEnvironment> m_services;
};

void TestWelcomeScreen::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_server = std::make_unique<FakeAccountServer>();
    // A failed QVERIFY in init fails the current test without running its body.
    QVERIFY(m_server->start());
    m_services = std::make_unique<NotesTest::FakeServiceEnvironment>(*m_server);
}

void TestWelcomeScreen::cleanup()
{
    // Resets in the reverse order of creation: the service environment was built from *m_server
    // and goes before it.
    m_services.reset();
    m_server.reset();
    m_dataDir.reset();
}

// When signedIn is set, tokens issued by the fake server are put into the memory store under the
// client's own keys before initialize, so the account client starts out authenticated without a
// login round trip.
std::unique_ptr<AppState> TestWelcomeScreen::makeState(bool signedIn)
{
    auto store = std::make_unique<MemoryTokenStore>();
    if (signedIn) {
        const FakeAccountServer::Tokens tokens = m_server->issueTokens();
        store->shared()->items.insert(QLatin1String(ZentAccount::TokenStore::AccessTokenKey),
                                      tokens.access);
        store->shared()->items.insert(QLatin1String(ZentAccount::TokenStore::RefreshTokenKey),
                                      tokens.refresh);
    }
    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::move(store));
    state->setWelcomeNotesHook(&SampleNotesLoader::insertWelcomeNotesIfFirstRun);
    // qFatal stops the whole run, because QVERIFY cannot be used in a function that returns a
    // value.
    if (!state->initialize())
        qFatal("the application state did not start");
    return state;
}

// Signed out, the link is a flat "Sign In" button with a hand cursor, the browser hint is shown,
// and a click emits only signInRequested.
void TestWelcomeScreen::builtSignedOut()
{
    auto state = makeState(false);
    WelcomeScreen screen(state.get());
    QSignalSpy signIn(&screen, &WelcomeScreen::signInRequested);
    QSignalSpy dismiss(&screen, &WelcomeScreen::dismissRequested);

    QCOMPARE(linkButton(&screen)->text(), SignInText);
    QVERIFY(linkButton(&screen)->isFlat());
    QCOMPARE(linkButton(&screen)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!labelWithText(&screen, QStringLiteral("Opens in your web browser"))->isHidden());

    linkButton(&screen)->click();
    QCOMPARE(signIn.count(), 1);
    QCOMPARE(dismiss.count(), 0);
}

// The click signs out at once as far as the client is concerned: logoutCompleted has fired and
// isAuthenticated is false straight after it. The POST reaching the server is awaited with
// QTRY_COMPARE.
void TestWelcomeScreen::builtSignedIn()
{
    auto state = makeState(true);
    QVERIFY(state->zentAccount()->isAuthenticated());
    WelcomeScreen screen(state.get());
    QSignalSpy signIn(&screen, &WelcomeScreen::signInRequested);
    QSignalSpy signedOut(state->zentAccount()->auth(), &ZentAccount::AuthClient::logoutCompleted);

    QCOMPARE(linkButton(&screen)->text(), SignOutText);
    QVERIFY(labelWithText(&screen, QStringLiteral("Opens in your web browser"))->isHidden());

    linkButton(&screen)->click();
    QCOMPARE(signedOut.count(), 1);
    QVERIFY(!state->zentAccount()->isAuthenticated());
    QCOMPARE(signIn.count(), 0);
    QTRY_COMPARE(
        m_server->count("POST", FakeAccountServer::authPath(QStringLiteral("/auth/logout"))), 1);

    // The main window's reaction to the sign-out turns the link back.
    screen.updateForAuthState();
    // Without the updateForAuthState call above, the link would still read "Sign Out" here.
    QCOMPARE(linkButton(&screen)->text(), SignInText);
    QVERIFY(!labelWithText(&screen, QStringLiteral("Opens in your web browser"))->isHidden());
}

// The connection made here plays the part of the main window's wiring. Login completes
// asynchronously, so the text is polled with QTRY_COMPARE.
void TestWelcomeScreen::followsSignInDuringRun()
{
    auto state = makeState(false);
    WelcomeScreen screen(state.get());
    connect(state->zentAccount(), &ZentAccount::Client::authStateChanged, &screen,
            &WelcomeScreen::updateForAuthState);

    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    QTRY_COMPARE(linkButton(&screen)->text(), SignOutText);
    QVERIFY(labelWithText(&screen, QStringLiteral("Opens in your web browser"))->isHidden());
}

// Four updates before each click. If every update added another connection to the link, a single
// click would fire several times, for example signing out twice or emitting signInRequested more
// than once.
void TestWelcomeScreen::repeatedUpdatesLeaveOneWiring()
{
    auto state = makeState(true);
    WelcomeScreen screen(state.get());
    QSignalSpy signIn(&screen, &WelcomeScreen::signInRequested);
    QSignalSpy signedOut(state->zentAccount()->auth(), &ZentAccount::AuthClient::logoutCompleted);
    for (int i = 0; i < 4; ++i)
        screen.updateForAuthState();

    linkButton(&screen)->click();
    QCOMPARE(signedOut.count(), 1);
    QCOMPARE(signIn.count(), 0);

    // By now the client is signed out, so these updates turn the link into "Sign In". The second
    // click must emit signInRequested once and trigger no further logout.
    for (int i = 0; i < 4; ++i)
        screen.updateForAuthState();
    linkButton(&screen)->click();
    QCOMPARE(signIn.count(), 1);
    QCOMPARE(signedOut.count(), 1);
}

void TestWelcomeScreen::continueInEveryState_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed out") << false;
    QTest::newRow("signed in") << true;
}

// In each row, continuing dismisses the page, never asks for sign-in, and leaves the sign-in state
// as it was.
void TestWelcomeScreen::continueInEveryState()
{
    QFETCH(bool, signedIn);
    auto state = makeState(signedIn);
    WelcomeScreen screen(state.get());
    QSignalSpy dismiss(&screen, &WelcomeScreen::dismissRequested);
    QSignalSpy signIn(&screen, &WelcomeScreen::signInRequested);

    QPushButton *button = buttonWithText(&screen, ContinueText);
    QVERIFY(button);
    QCOMPARE(button->minimumHeight(), 36);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    button->click();
    QCOMPARE(dismiss.count(), 1);
    QCOMPARE(signIn.count(), 0);
    QCOMPARE(state->zentAccount()->isAuthenticated(), signedIn);
}

void TestWelcomeScreen::headerShowsIconAndName()
{
    auto state = makeState(false);
    WelcomeScreen screen(state.get());
    QLabel *title = labelWithText(&screen, QStringLiteral("Zentrio Notes"));
    QVERIFY(title);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QLabel *tagline =
        labelWithText(&screen, QStringLiteral("Capture as fast as paper.\nFind it faster."));
    QVERIFY(tagline);
    QVERIFY(tagline->wordWrap());

    QLabel *icon = nullptr;
    // If several labels carry a pixmap, the last one found is the one checked.
    for (QLabel *label : screen.findChildren<QLabel *>()) {
        if (!label->pixmap().isNull())
            icon = label;
    }
    QVERIFY2(icon, "the application icon is embedded and shown");
    QCOMPARE(icon->pixmap().size(), QSize(64, 64));
}

void TestWelcomeScreen::cardStaysNarrowAndScrollsVertically()
{
    auto state = makeState(false);
    WelcomeScreen screen(state.get());
    QScrollArea *scrollArea = screen.findChild<QScrollArea *>();
    QCOMPARE(scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(scrollArea->frameShape(), QFrame::NoFrame);

    // At 1400 px the 720 px card must be narrower than the page and centred in it.
    screen.resize(1400, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QWidget *theCard = card(&screen);
    QVERIFY(theCard);
    QTRY_VERIFY(theCard->width() > 0);
    QVERIFY(theCard->width() <= 720);
    QVERIFY(theCard->width() < screen.width());
    const int cardCentre = theCard->mapTo(&screen, theCard->rect().center()).x();
    // Two pixels allow for rounding. At a width of 1400 the centre is 700, so centres from 698 to
    // 702 pass.
    QVERIFY2(qAbs(cardCentre - screen.width() / 2) <= 2, qPrintable(QString::number(cardCentre)));

    // Short: the page scrolls up and down, never sideways.
    screen.resize(420, 120);
    // Scroll bar visibility changes only after the new size is laid out, so it is polled.
    QTRY_VERIFY(scrollArea->verticalScrollBar()->isVisible());
    QVERIFY(scrollArea->verticalScrollBar()->maximum() > 0);
    QVERIFY(!scrollArea->horizontalScrollBar()->isVisible());
}

void TestWelcomeScreen::taglineIsNeverCut_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1400;
    QTest::newRow("beside a narrow window's list") << 380;
    // 240 px is narrower than the tagline's lines, so it must wrap.
    QTest::newRow("narrower than the tagline") << 240;
}

// The tagline wraps where it must, and its label grows with it: no line of it
// is cut off, however narrow the page.
void TestWelcomeScreen::taglineIsNeverCut()
{
    QFETCH(int, width);
    auto state = makeState(false);
    WelcomeScreen screen(state.get());
    screen.resize(width, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QLabel *tagline =
        labelWithText(&screen, QStringLiteral("Capture as fast as paper.\nFind it faster."));
    QVERIFY(tagline);
    // The label has no width until the first layout pass.
    QTRY_VERIFY(tagline->width() > 0);
    // heightForWidth gives the height a word-wrapped label needs at its current width. A smaller
    // height means its last lines are clipped.
    QVERIFY2(tagline->height() >= tagline->heightForWidth(tagline->width()),
             qPrintable(QStringLiteral("%1 x %2, needs %3")
                            .arg(tagline->width())
                            .arg(tagline->height())
                            .arg(tagline->heightForWidth(tagline->width()))));
}

void TestWelcomeScreen::coloursFollowTheTheme_data()
{
    QTest::addColumn<int>("builtIn");
    QTest::addColumn<int>("switchedTo");
    // Both orders run, so the switch is tested away from each theme.
    QTest::newRow("light, then dark") << int(ThemeManager::Light) << int(ThemeManager::Dark);
    QTest::newRow("dark, then light") << int(ThemeManager::Dark) << int(ThemeManager::Light);
}

// Every text of the page reads on the window's background of the theme in force,
// also after the theme changed while the page was shown.
void TestWelcomeScreen::coloursFollowTheTheme()
{
    QFETCH(int, builtIn);
    QFETCH(int, switchedTo);
    auto state = makeState(false);
    // The theme is applied before the screen is built, then switched while it is shown. Only
    // colours that are re-applied on the change can pass against the new background.
    state->themeManager()->applyTheme(ThemeManager::Theme(builtIn));
    WelcomeScreen screen(state.get());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    state->themeManager()->applyTheme(ThemeManager::Theme(switchedTo));

    const QColor background = QApplication::palette().color(QPalette::Window);
    // The style sheet must consist of exactly one colour rule with a six-digit hex value. Any
    // other rule in it makes the match, and so the test, fail.
    const QRegularExpression colourRule(QStringLiteral("^color: (#[0-9a-fA-F]{6});$"));
    const QList<QWidget *> texts{
        labelWithText(&screen, QStringLiteral("Capture as fast as paper.\nFind it faster.")),
        labelWithText(&screen, QStringLiteral("Opens in your web browser")), linkButton(&screen)};
    for (QWidget *text : texts) {
        QVERIFY(text);
        const QRegularExpressionMatch match = colourRule.match(text->styleSheet());
        QVERIFY2(match.hasMatch(), qPrintable(text->styleSheet()));
        const double contrast = NotesTest::contrastRatio(QColor(match.captured(1)), background);
        // 4.5:1 is the WCAG AA minimum contrast for normal-sized text.
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                 .arg(match.captured(1), background.name())
                                                 .arg(contrast, 0, 'f', 1)));
    }
}

void TestWelcomeScreen::withoutAccountClientCountsAsSignedOut()
{
    // An AppState that was never initialised has no account client, and the screen must treat that
    // as signed out.
    AppState notStarted;
    WelcomeScreen screen(&notStarted);
    QSignalSpy signIn(&screen, &WelcomeScreen::signInRequested);
    QCOMPARE(linkButton(&screen)->text(), SignInText);
    linkButton(&screen)->click();
    QCOMPARE(signIn.count(), 1);
}

// QTEST_MAIN creates the application object this widget test needs and runs every private slot in
// declaration order.
QTEST_MAIN(TestWelcomeScreen)
#include "tst_welcomescreen.moc"
