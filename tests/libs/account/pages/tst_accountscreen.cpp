// SPDX-License-Identifier: MIT
#include "accountpagetestcase.h"
#include "modaldriver.h"
#include "outcomes.h"
#include "sampleaccountdata.h"
#include "tests/support/contrast.h"

#include <ZentAccount/accountscreen.h>
#include <ZentAccount/authclient.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace ZentAccount;
using namespace AccountTest;

/**
 * The account screen's frame against the fake account server: what a new
 * screen shows and asks, navigation, the status line, relative times, the
 * navigation colours, and replies that arrive after the window is gone.
 */
class TestAccountScreen : public AccountPageTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newScreenShowsEmptyPagesAndAsksNothing();
    void refreshFillsEveryPage();
    void showTabAndNavigation_data();
    void showTabAndNavigation();
    void statusLineMessagesClearThemselves();
    void timeAgo_data();
    void timeAgo();
    void navigationColoursFollowThePalette_data();
    void navigationColoursFollowThePalette();
    void hostHandsTheNavigationItsLook();
    void statusLineReadsOnTheWindow_data();
    void statusLineReadsOnTheWindow();
    void sectionHeaderSubtitleOnlyWhenGiven();
    void unreadablePagesSaySo_data();
    void unreadablePagesSaySo();
    void lateRepliesAfterCloseAreDropped();

private:
    // Looked up by object name on each call, so it returns null if the screen has no child with
    // that name.
    QLabel *statusLine() const
    {
        return m_screen->findChild<QLabel *>(QStringLiteral("statusLine"));
    }

    // QPointer reads null once the screen is destroyed, so the delete in cleanup does nothing if
    // the screen is already gone.
    QPointer<AccountScreen> m_screen;
    QPalette m_palette;
};

// startAccount must succeed before the fake server is filled. The screen is built only after
// signIn as owner of group "g-1", so it starts with an authenticated client.
void TestAccountScreen::init()
{
    QVERIFY(startAccount());
    // Saved so cleanup can undo the palette changes the colour tests make application-wide.
    m_palette = QApplication::palette();
    m_server->setGroup(sampleGroup());
    m_server->setDevices(sampleDevices());
    m_server->setSessions(sampleSessions());
    signIn(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_screen = new AccountScreen(m_client);
}

void TestAccountScreen::cleanup()
{
    // The screen is deleted before stopAccount tears down the client and server it uses. The
    // palette is restored so the next test starts from the saved one.
    delete m_screen;
    QApplication::setPalette(m_palette);
    stopAccount();
}

// A new screen selects the first row and page and shows five navigation rows in this order. It
// sends nothing until refresh is called.
void TestAccountScreen::newScreenShowsEmptyPagesAndAsksNothing()
{
    auto *pages = m_screen->findChild<QStackedWidget *>(QStringLiteral("pages"));
    auto *navigation = m_screen->findChild<QListWidget *>(QStringLiteral("navigation"));
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(navigation->currentRow(), 0);
    QStringList rows;
    for (int row = 0; row < navigation->count(); ++row)
        rows << navigation->item(row)->text();
    QCOMPARE(rows, QStringList({"Profile", "Group", "Devices", "Security", "Data & Privacy"}));

    QVERIFY(m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->text().isEmpty());
    QVERIFY(m_screen->findChild<QLabel *>(QStringLiteral("emailLine"))->text().isEmpty());
    QVERIFY(statusLine()->text().isEmpty());
    // Before any load, each of these pages shows exactly one visible label.
    for (const char *page : {"groupPage", "devicesPage", "securityPage"}) {
        const QStringList labels =
            visibleLabels(m_screen->findChild<QWidget *>(QLatin1String(page)));
        QCOMPARE(labels.size(), 1);
    }
    // Both sides must be idle: no request open in the client and none logged by the server.
    QCOMPARE(openRequests(m_client), 0);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestAccountScreen::refreshFillsEveryPage()
{
    // Replies arrive asynchronously, so each page is awaited with QTRY before the request counts
    // are read.
    m_screen->refresh();
    QTRY_COMPARE(m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->text(),
                 QStringLiteral("Ada Lovelace"));
    QTRY_COMPARE(m_screen->findChildren<QWidget *>(QStringLiteral("memberRow")).size(), 4);
    QTRY_COMPARE(m_screen->findChildren<QWidget *>(QStringLiteral("deviceRow")).size(), 3);
    QTRY_COMPARE(m_screen->findChildren<QWidget *>(QStringLiteral("sessionRow")).size(), 3);
    // Each endpoint must be hit exactly once, so one refresh sends no duplicate reads.
    QCOMPARE(m_server->count("GET", FakeAccountServer::authPath("/users/me")), 1);
    QCOMPARE(m_server->count("GET", FakeAccountServer::accountPath("/group")), 1);
    QCOMPARE(m_server->count("GET", FakeAccountServer::accountPath("/devices")), 1);
    QCOMPARE(m_server->count("GET", FakeAccountServer::authPath("/users/me/sessions")), 1);
    QVERIFY2(statusLine()->text().isEmpty(), "loading never writes to the status line");
}

void TestAccountScreen::showTabAndNavigation_data()
{
    // The Tab value doubles as both the navigation row and the stack index, as the cast below
    // relies on.
    QTest::addColumn<AccountScreen::Tab>("tab");
    QTest::addColumn<QString>("page");
    QTest::newRow("profile") << AccountScreen::Tab::Profile << "profilePage";
    QTest::newRow("group") << AccountScreen::Tab::Group << "groupPage";
    QTest::newRow("devices") << AccountScreen::Tab::Devices << "devicesPage";
    QTest::newRow("security") << AccountScreen::Tab::Security << "securityPage";
    QTest::newRow("data and privacy") << AccountScreen::Tab::DataPrivacy << "privacyPage";
}

void TestAccountScreen::showTabAndNavigation()
{
    QFETCH(AccountScreen::Tab, tab);
    QFETCH(QString, page);
    auto *pages = m_screen->findChild<QStackedWidget *>(QStringLiteral("pages"));
    auto *navigation = m_screen->findChild<QListWidget *>(QStringLiteral("navigation"));
    const int index = static_cast<int>(tab);

    m_screen->showTab(tab);
    QCOMPARE(navigation->currentRow(), index);
    QCOMPARE(pages->currentIndex(), index);
    QVERIFY(pages->currentWidget()->findChild<QWidget *>(page));

    // Back to another page, then the row clicked with the mouse.
    m_screen->showTab(tab == AccountScreen::Tab::Profile ? AccountScreen::Tab::Security
                                                         : AccountScreen::Tab::Profile);
    // The window must be shown and exposed before visualItemRect gives real geometry for the
    // click.
    m_screen->resize(720, 560);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen));
    const QRect rowRect = navigation->visualItemRect(navigation->item(index));
    QTest::mouseClick(navigation->viewport(), Qt::LeftButton, {}, rowRect.center());
    QCOMPARE(pages->currentIndex(), index);
    QVERIFY(pages->currentWidget()->findChild<QWidget *>(page));

    // A click below the last row leaves the page, and its row highlighted.
    const QPoint blank(rowRect.center().x(), navigation->viewport()->height() - 10);
    QVERIFY(!navigation->itemAt(blank));
    QTest::mouseClick(navigation->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(pages->currentIndex(), index);
    QCOMPARE(navigation->selectedItems(), QList<QListWidgetItem *>{navigation->item(index)});
}

void TestAccountScreen::statusLineMessagesClearThemselves()
{
    // The driver gets the texts for the dialogs the button opens: the old password, then a new one
    // of five characters.
    ModalDriver driver;
    QElapsedTimer clock;

    // An error: a new password that is too short, refused before any request.
    driver.typeText(QStringLiteral("old password"));
    driver.typeText(QStringLiteral("short"));
    // The clock starts before the click, because the error is written at once, as the plain
    // QCOMPARE on the next lines shows.
    clock.start();
    findButton(m_screen, QStringLiteral("Change Password"))->click();
    // The error must show in the style sheet's error colour and as plain text, so the message is
    // never read as rich text.
    QCOMPARE(statusLine()->text(), QStringLiteral("Password must be at least 8 characters."));
    QVERIFY(statusLine()->styleSheet().contains(QLatin1String("#C62828")));
    QVERIFY(statusLine()->textFormat() == Qt::PlainText);
    // The 8000 ms timeout leaves room above the 4 s display. The 3700 ms floor allows 300 ms
    // slack, more than the 200 ms that 5 % of 4 s would need.
    QTRY_VERIFY_WITH_TIMEOUT(statusLine()->text().isEmpty(), 8000);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 3700, "an error stays for 4 s");

    // A success: the display name saved.
    m_screen->refreshProfile();
    QTRY_COMPARE(m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->text(),
                 QStringLiteral("Ada Lovelace"));
    driver.typeText(QStringLiteral("Ada King"));
    findButton(m_screen, QStringLiteral("Edit Display Name"))->click();
    QTRY_COMPARE(statusLine()->text(), QStringLiteral("Display name updated."));
    // Here the clock starts once the text is seen. The 2700 ms floor leaves 300 ms below the 3 s
    // display, twice the 150 ms that 5 % gives.
    clock.start();
    QVERIFY(statusLine()->styleSheet().contains(QLatin1String("#2E7D32")));
    QTRY_VERIFY_WITH_TIMEOUT(statusLine()->text().isEmpty(), 8000);
    QVERIFY2(clock.elapsed() >= 2700, "a success stays for 3 s");
    QCOMPARE(driver.unexpected(), 0);
}

void TestAccountScreen::timeAgo_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    // Minutes, hours and days are truncated, not rounded: 5400 s is 90 min, which shows as "1h
    // ago". Below 60 s the text is "Active now", and a time in the future also gives "Active now".
    QTest::newRow("59 s") << qint64(59) << "Active now";
    QTest::newRow("60 s") << qint64(60) << "1m ago";
    QTest::newRow("3599 s") << qint64(3599) << "59m ago";
    QTest::newRow("3600 s") << qint64(3600) << "1h ago";
    QTest::newRow("90 min") << qint64(5400) << "1h ago";
    QTest::newRow("86399 s") << qint64(86399) << "23h ago";
    QTest::newRow("86400 s") << qint64(86400) << "1d ago";
    QTest::newRow("604799 s") << qint64(604799) << "6d ago";
    // An empty expected text stands for the date form, built in the test body, because it depends
    // on the local time zone.
    QTest::newRow("seven days: the local date") << qint64(604800) << "";
    QTest::newRow("10 min ahead") << qint64(-600) << "Active now";
}

void TestAccountScreen::timeAgo()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // A fixed UTC "now" makes the rows independent of the clock. The expected date is formatted
    // from the local time, so the row passes in any zone.
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2024-06-15T12:00:00Z"), Qt::ISODate);
    const QDateTime then = now.addSecs(-secondsAgo);
    if (text.isEmpty())
        text = then.toLocalTime().toString(QStringLiteral("MMM d, yyyy"));
    QCOMPARE(AccountScreen::timeAgo(then, now), text);
    // An invalid QDateTime gives "Unknown" whatever now is.
    QCOMPARE(AccountScreen::timeAgo(QDateTime(), now), QStringLiteral("Unknown"));
}

void TestAccountScreen::navigationColoursFollowThePalette_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("alternateBase");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("hover");
    // Without an alternate base, a dark window gives lighter(115) and a light one lighter(97),
    // which Qt darkens because the factor is below 100. Hover uses lighter(135) for dark and
    // darker(105) for light. When an alternate base is set, it is used as the background as is,
    // while hover still derives from the window.
    const QColor dark(0x1E, 0x1E, 0x1E);
    const QColor light(0xFA, 0xFA, 0xFA);
    QTest::newRow("dark, no alternate base")
        << dark << QColor() << dark.lighter(115) << dark.lighter(135);
    QTest::newRow("light, no alternate base")
        << light << QColor() << light.lighter(97) << light.darker(105);
    QTest::newRow("dark with alternate base")
        << dark << QColor(0x2A, 0x2A, 0x2A) << QColor(0x2A, 0x2A, 0x2A) << dark.lighter(135);
}

void TestAccountScreen::navigationColoursFollowThePalette()
{
    QFETCH(QColor, window);
    QFETCH(QColor, alternateBase);
    QFETCH(QColor, background);
    QFETCH(QColor, hover);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::AlternateBase, alternateBase);
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x65, 0xC0));
    palette.setColor(QPalette::HighlightedText, Qt::white);

    // A fresh screen is built after setPalette, so its sheet comes from this palette and not from
    // the one m_screen was built with.
    QApplication::setPalette(palette);
    AccountScreen screen(m_client);
    const QString sheet =
        screen.findChild<QListWidget *>(QStringLiteral("navigation"))->styleSheet();
    // The double space after the brace is part of the expected text. On failure the whole sheet is
    // printed.
    QVERIFY2(
        sheet.contains(QStringLiteral("QListWidget {  background: %1;").arg(background.name())),
        qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral(":hover { background: %1; }").arg(hover.name())));
    // QColor::name gives lowercase #rrggbb, so the highlight set above appears as "#1565c0" and
    // white as "#ffffff".
    QVERIFY(sheet.contains(QStringLiteral(":selected { background: #1565c0; color: #ffffff; }")));
}

void TestAccountScreen::hostHandsTheNavigationItsLook()
{
    auto *navigation = m_screen->findChild<QListWidget *>(QStringLiteral("navigation"));
    const QString own = navigation->styleSheet();
    const QString host = QStringLiteral("QListWidget { background: #F2F4F7; }"
                                        "QListWidget::item:selected { background: #D9E1EA; }");
    // A host sheet replaces the navigation's own sheet entirely. An empty string brings back the
    // sheet the screen built itself.
    m_screen->setNavigationStyleSheet(host);
    QCOMPARE(navigation->styleSheet(), host);
    m_screen->setNavigationStyleSheet(QString());
    QCOMPARE(navigation->styleSheet(), own);
}

void TestAccountScreen::statusLineReadsOnTheWindow_data()
{
    QTest::addColumn<QColor>("window");
    QTest::newRow("light window") << QColor(0xFA, 0xFA, 0xFA);
    QTest::newRow("dark window") << QColor(0x1E, 0x1E, 0x1E);
}

void TestAccountScreen::statusLineReadsOnTheWindow()
{
    QFETCH(QColor, window);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);
    // Takes the first six-digit hex colour after "color: " in the status line's sheet. If there is
    // none, the check fails. Otherwise the contrast ratio against the window colour must reach
    // 4.5:1, and the ratio is logged.
    const auto readsOnTheWindow = [this, &window] {
        const QRegularExpressionMatch colour =
            QRegularExpression(QStringLiteral("color: (#[0-9A-Fa-f]{6})"))
                .match(statusLine()->styleSheet());
        if (!colour.hasMatch())
            return false;
        const double ratio = NotesTest::contrastRatio(QColor(colour.captured(1)), window);
        qInfo("%s on %s: %.2f:1", qPrintable(colour.captured(1)), qPrintable(window.name()), ratio);
        return ratio >= 4.5;
    };

    ModalDriver driver;
    // An error: a new password that is too short, refused before any request.
    driver.typeText(QStringLiteral("old password"));
    driver.typeText(QStringLiteral("short"));
    // This error is refused before any request, so its colour can be checked without waiting.
    findButton(m_screen, QStringLiteral("Change Password"))->click();
    QCOMPARE(statusLine()->text(), QStringLiteral("Password must be at least 8 characters."));
    QVERIFY(readsOnTheWindow());

    // A success: the display name saved.
    m_screen->refreshProfile();
    QTRY_COMPARE(m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->text(),
                 QStringLiteral("Ada Lovelace"));
    driver.typeText(QStringLiteral("Ada King"));
    findButton(m_screen, QStringLiteral("Edit Display Name"))->click();
    QTRY_COMPARE(statusLine()->text(), QStringLiteral("Display name updated."));
    QVERIFY(readsOnTheWindow());
    QCOMPARE(driver.unexpected(), 0);
}

void TestAccountScreen::sectionHeaderSubtitleOnlyWhenGiven()
{
    auto *profile = m_screen->findChild<QWidget *>(QStringLiteral("profilePage"));
    // Hidden titles are removed first, so only the two headers shown before any load are counted.
    QList<QLabel *> titles = profile->findChildren<QLabel *>(QStringLiteral("sectionTitle"));
    // The header of the load failure shows only after a failed load.
    titles.removeIf([profile](const QLabel *title) { return !title->isVisibleTo(profile); });
    QCOMPARE(titles.size(), 2);
    QCOMPARE(titles.at(0)->text(), QStringLiteral("Personal Information"));
    // The personal-information header holds only its title, while the password header holds the
    // title plus a second, word-wrapped subtitle label.
    QCOMPARE(titles.at(0)->parentWidget()->findChildren<QLabel *>().size(), 1);
    QCOMPARE(titles.at(1)->text(), QStringLiteral("Password"));
    const QList<QLabel *> password = titles.at(1)->parentWidget()->findChildren<QLabel *>();
    QCOMPARE(password.size(), 2);
    QCOMPARE(password.at(1)->text(), QStringLiteral("Change your account password."));
    QVERIFY(password.at(1)->wordWrap());
}

void TestAccountScreen::unreadablePagesSaySo_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("service not reachable") << false;
    QTest::newRow("service answers with an error") << true;
}

void TestAccountScreen::unreadablePagesSaySo()
{
    QFETCH(bool, reachable);
    // The four reads that refresh sends, one for each page that loads data.
    const QList<QPair<QByteArray, QString>> reads{
        {"GET", FakeAccountServer::authPath("/users/me")},
        {"GET", FakeAccountServer::accountPath("/group")},
        {"GET", FakeAccountServer::accountPath("/devices")},
        {"GET", FakeAccountServer::authPath("/users/me/sessions")}};
    // A signed-in client whose service cannot be reached: nothing listens there.
    std::unique_ptr<Client> offline;
    Client *client = m_client;
    // Reachable: the server answers every read with 503. Unreachable: a second client points both
    // URLs at an origin that refuses connections and is signed in with fresh tokens through the
    // OAuth callback, so it is authenticated but cannot connect.
    if (reachable) {
        for (const auto &[method, path] : reads) {
            m_server->setBehaviour(
                method, path,
                RouteBehaviour::forced(
                    FakeReply::error(503, QStringLiteral("unavailable"), QStringLiteral("Down"))));
        }
    } else {
        const QString refusing = FakeAccountServer::refusingOrigin();
        QVERIFY(!refusing.isEmpty());
        ClientConfig config = m_server->clientConfig();
        config.authBaseUrl = refusing;
        config.accountApiUrl = refusing + QLatin1String(FakeAccountServer::AccountApiPrefix);
        offline = std::make_unique<Client>(config, std::make_unique<MemoryTokenStore>());
        const FakeAccountServer::Tokens tokens = m_server->issueTokens();
        offline->auth()->handleOAuthCallback(
            QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                     .arg(tokens.access, tokens.refresh)));
        QVERIFY(offline->isAuthenticated());
        client = offline.get();
    }
    // The screen is rebuilt so it uses the client chosen above.
    delete m_screen;
    m_screen = new AccountScreen(client);
    m_screen->refresh();

    // Each page says that its data could not be loaded, and invents none.
    for (const char *name : {"profilePage", "groupPage", "devicesPage", "securityPage"}) {
        auto *page = m_screen->findChild<QWidget *>(QLatin1String(name));
        QTRY_VERIFY2(
            visibleLabels(page).contains(QStringLiteral("Couldn't reach the account service")),
            name);
        for (const QString &invented :
             {QStringLiteral("(not set)"), QStringLiteral("No Group"),
              QStringLiteral("No devices registered."), QStringLiteral("No active sessions.")}) {
            QVERIFY2(!visibleLabels(page).contains(invented), qPrintable(invented));
        }
        QPushButton *tryAgain = findButton(page, QStringLiteral("Try Again"));
        QVERIFY2(tryAgain && tryAgain->isVisibleTo(page) && tryAgain->isEnabled(), name);
        QVERIFY(!findButton(page, QStringLiteral("Join with Invite Code")));
    }
    // Editing the name stays disabled while no profile is loaded.
    QVERIFY(!findButton(m_screen, QStringLiteral("Edit Display Name"))->isEnabled());
    QVERIFY2(statusLine()->text().isEmpty(), "loading never writes to the status line");
    // The unreachable case stops here, since its client's origin never answers.
    if (!reachable)
        return;

    // Once the service answers again, Try Again shows what it holds.
    m_server->clearBehaviours();
    for (const char *name : {"profilePage", "devicesPage"})
        findButton(m_screen->findChild<QWidget *>(QLatin1String(name)), "Try Again")->click();
    QTRY_COMPARE(m_screen->findChildren<QWidget *>(QStringLiteral("deviceRow")).size(), 3);
    QTRY_COMPARE(m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->text(),
                 QStringLiteral("Ada Lovelace"));
    QVERIFY(findButton(m_screen, QStringLiteral("Edit Display Name"))->isEnabled());
    auto *profile = m_screen->findChild<QWidget *>(QStringLiteral("profilePage"));
    QVERIFY(!visibleLabels(profile).contains(QStringLiteral("Couldn't reach the account service")));
}

void TestAccountScreen::lateRepliesAfterCloseAreDropped()
{
    for (const auto &[method, path] :
         {qMakePair(QByteArray("GET"), FakeAccountServer::authPath("/users/me")),
          qMakePair(QByteArray("GET"), FakeAccountServer::accountPath("/group")),
          qMakePair(QByteArray("GET"), FakeAccountServer::accountPath("/devices")),
          qMakePair(QByteArray("GET"), FakeAccountServer::authPath("/users/me/sessions"))}) {
        // Every read is held, so no reply arrives before the screen closes.
        m_server->setBehaviour(method, path, RouteBehaviour::held());
    }
    m_screen->refresh();
    // Waiting until four requests are held shows that refresh sent every read before the close.
    QTRY_COMPARE(m_server->heldRequests(), 4);
    // The replies reach the clients, which outlive the window; nothing else.
    closeThenAnswer(m_screen);
    // The client still holds its sign-in after the late replies are delivered.
    QVERIFY(m_client->isAuthenticated());
}

QTEST_MAIN(TestAccountScreen)
#include "tst_accountscreen.moc"
