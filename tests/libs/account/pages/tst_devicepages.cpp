// SPDX-License-Identifier: MIT
#include "accountpagetestcase.h"
#include "modaldriver.h"
#include "outcomes.h"
#include "sampleaccountdata.h"

#include <ZentAccount/accountscreen.h>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace ZentAccount;
using namespace AccountTest;

/**
 * The Devices and Security pages through their widgets, against the fake
 * account server: the rows, the empty pages, removing a device, revoking a
 * session, refusals, and replies that arrive after the window is gone.
 */
class TestDevicePages : public AccountPageTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts the fake account server with the sample devices and sessions already
    // stored, signs in, and only then builds the screen, so the screen's client is signed in
    // before it sends its first request.
    void init();
    // Fails the test if the driver met a dialog it had no scripted answer for, then tears down in
    // the reverse order of init.
    void cleanup();

    void deviceRows();
    void noDevices_data();
    void noDevices();
    void removeDevice_data();
    void removeDevice();
    void sessionRows();
    void userAgentLength_data();
    void userAgentLength();
    void noSessions_data();
    void noSessions();
    void revokeSession_data();
    void revokeSession();
    void lateRepliesAfterCloseAreDropped();
    void destroyedWhileAskingRemovesNothing();

private:
    // Looked up by object name on every call, so each helper reflects the screen's current widget
    // tree rather than a pointer kept from an earlier load.
    QWidget *devicesPage() const
    {
        return m_screen->findChild<QWidget *>(QStringLiteral("devicesPage"));
    }
    QWidget *securityPage() const
    {
        return m_screen->findChild<QWidget *>(QStringLiteral("securityPage"));
    }
    // findChildren searches recursively, so rows are found however deeply the rebuilt content
    // nests them. The tests index the result by position and rely on that order matching the
    // sample data.
    QList<QWidget *> deviceRowWidgets() const
    {
        return devicesPage()->findChildren<QWidget *>(QStringLiteral("deviceRow"));
    }
    QList<QWidget *> sessionRowWidgets() const
    {
        return securityPage()->findChildren<QWidget *>(QStringLiteral("sessionRow"));
    }
    QString statusText() const { return statusLineText(m_screen); }
    /** Asks for one page and waits until its content block has been rebuilt. */
    void load(bool devices);

    // A QPointer becomes null when the screen is deleted, which lets
    // destroyedWhileAskingRemovesNothing delete it mid-test and lets cleanup's delete then do
    // nothing.
    QPointer<AccountScreen> m_screen;
    ModalDriver *m_driver = nullptr;
};

void TestDevicePages::init()
{
    QVERIFY(startAccount());
    m_server->setDevices(sampleDevices());
    m_server->setSessions(sampleSessions());
    signIn();
    m_screen = new AccountScreen(m_client);
    m_driver = new ModalDriver;
}

void TestDevicePages::cleanup()
{
    QCOMPARE(m_driver->unexpected(), 0);
    delete m_driver;
    delete m_screen;
    stopAccount();
}

// The content block is named after its page, for example "devicesPage" gives "devicesPageContent",
// and the old block is remembered before the refresh is asked for.
void TestDevicePages::load(bool devices)
{
    QWidget *page = devices ? devicesPage() : securityPage();
    const QString name = page->objectName() + QStringLiteral("Content");
    // Held in a QPointer so that, once the old block is deleted, the comparison below still sees a
    // change even if the new block is allocated at the same address. Before the first load this is
    // null, so any content block counts as rebuilt.
    QPointer<QWidget> before = page->findChild<QWidget *>(name);
    if (devices)
        m_screen->refreshDevices();
    else
        m_screen->refreshSessions();
    // Waits for both conditions: a content block exists and it is not the one seen before the
    // refresh.
    QTRY_VERIFY(page->findChild<QWidget *>(name) && page->findChild<QWidget *>(name) != before);
    // Clearing here means that request counts in the tests include only requests made after the
    // page was loaded.
    m_server->clearRequests();
}

void TestDevicePages::deviceRows()
{
    load(true);
    const QList<QWidget *> rows = deviceRowWidgets();
    // The rows follow the order of the sample devices.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(visibleLabels(rows.at(0)),
             QStringList({"Ada's laptop", "Linux  ·  v1.0.2", "1h ago"}));
    QVERIFY(rows.at(0)->findChild<QLabel *>(QStringLiteral("deviceName"))->font().bold());
    // Without a name, version or sync: a bold placeholder name, the platform alone, "Unknown".
    QCOMPARE(visibleLabels(rows.at(1)), QStringList({"Unknown Device", "macOS", "Unknown"}));
    QVERIFY(rows.at(1)->findChild<QLabel *>(QStringLiteral("deviceName"))->font().bold());
    QCOMPARE(visibleLabels(rows.at(2)),
             QStringList({"Study desktop", "Windows  ·  v1.0.1", "3d ago"}));
    // Every device row, named or not, offers Remove, and every label is plain text, so names sent
    // by the server are never read as markup.
    for (const QWidget *row : rows) {
        QCOMPARE(row->findChild<QPushButton *>()->text(), QStringLiteral("Remove"));
        for (const QLabel *label : row->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
}

// Both rows answer with status 200: one with an empty array and one whose "devices" value is not
// an array at all. Both must give the empty page and no error.
void TestDevicePages::noDevices_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty list") << 200 << QByteArray(R"({"devices":[]})");
    QTest::newRow("malformed reply") << 200 << QByteArray(R"({"devices":"many"})");
}

void TestDevicePages::noDevices()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // A forced reply replaces the GET /devices route for this test only, so the shared sample
    // devices are not served.
    m_server->setBehaviour(
        "GET", FakeAccountServer::accountPath("/devices"),
        RouteBehaviour::forced(FakeReply::raw(status, body, "application/json")));
    load(true);
    QCOMPARE(
        visibleLabels(devicesPage()),
        QStringList({"Devices", "Registered Devices", "Devices that have synced with your account.",
                     "No devices registered."}));
    QVERIFY(deviceRowWidgets().isEmpty());
    // An empty status line shows that neither reply was reported as a failure.
    QCOMPARE(statusText(), QString());
}

// Columns: the row clicked, whether the box is answered Yes, the DELETE status, the expected
// question, the status message and the rows left afterwards. For the unnamed device the question
// is "Remove ?": it uses the empty name, not the "Unknown Device" text shown in the row.
void TestDevicePages::removeDevice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("yes, agreed") << 0 << true << 204 << "Remove Ada's laptop?"
                                 << "Device removed." << 2;
    QTest::newRow("yes, refused") << 0 << true << 404 << "Remove Ada's laptop?"
                                  << "Failed to remove device. The requested item was not found."
                                  << 3;
    QTest::newRow("no") << 0 << false << 204 << "Remove Ada's laptop?"
                        << "" << 3;
    QTest::newRow("device without a name") << 1 << true << 204 << "Remove ?"
                                           << "Device removed." << 2;
}

void TestDevicePages::removeDevice()
{
    QFETCH(int, row);
    QFETCH(bool, yes);
    QFETCH(int, deleteStatus);
    QFETCH(QString, question);
    QFETCH(QString, message);
    QFETCH(int, rowsAfter);
    load(true);
    // Only the refused row overrides DELETE; the 204 rows rely on the server's default route for
    // /devices.
    if (deleteStatus != 204) {
        m_server->setBehaviour(
            "DELETE", FakeAccountServer::accountPath("/devices/*"),
            RouteBehaviour::forced(FakeReply::json(deleteStatus, {{"error", "not_found"}})));
    }
    // The answer must be scripted before the click, because the click opens a modal box whose
    // nested event loop runs until the driver answers it.
    m_driver->press(yes ? QMessageBox::Yes : QMessageBox::No);
    deviceRowWidgets().at(row)->findChild<QPushButton *>()->click();
    // The driver records what the box showed, so its title, text, format and default button can be
    // checked after it has closed.
    const ModalDriver::Seen box = m_driver->last();
    QCOMPARE(box.title, QStringLiteral("Remove Device"));
    QCOMPARE(box.text, question);
    QCOMPARE(box.textFormat, Qt::PlainText);
    // No is the default, so pressing Enter in the box does not remove anything.
    QCOMPARE(box.defaultButton, QMessageBox::No);

    // QTRY_ waits for the asynchronous reply. For the "no" row the expected message is empty, so
    // this passes at once.
    QTRY_COMPARE(statusText(), message);
    QTRY_COMPARE(openRequests(m_client), 0);
    // Device ids follow the row index: row 0 maps to dev-1 and row 1 maps to dev-2. Answering No
    // must send no DELETE.
    QCOMPARE(
        m_server->count("DELETE", FakeAccountServer::accountPath("/devices/dev-%1").arg(row + 1)),
        yes ? 1 : 0);
    // An agreed removal reloads the list down to 2 rows; a refusal or a No keeps all 3.
    QTRY_COMPARE(deviceRowWidgets().size(), rowsAfter);
}

void TestDevicePages::sessionRows()
{
    load(false);
    const QList<QWidget *> rows = sessionRowWidgets();
    // The rows follow the order of the sample sessions.
    QCOMPARE(rows.size(), 3);
    // The current session: "This session", the green badge, no Revoke.
    QCOMPARE(visibleLabels(rows.at(0)),
             QStringList({"Notes/1.0.2 (Linux)", "This session  ·  192.0.2.10", "Current"}));
    const QLabel *badge = rows.at(0)->findChild<QLabel *>(QStringLiteral("currentBadge"));
    QCOMPARE(badge->palette().color(QPalette::WindowText), QColor(0x2E, 0x7D, 0x32));
    // The current session row has no buttons at all, so it cannot be revoked from this page.
    QVERIFY(rows.at(0)->findChildren<QPushButton *>().isEmpty());

    // Only the second label is checked: the time since last activity, then the address.
    QCOMPARE(visibleLabels(rows.at(1)).at(1), QStringLiteral("2h ago  ·  198.51.100.7"));
    QCOMPARE(rows.at(1)->findChild<QPushButton *>()->text(), QStringLiteral("Revoke"));
    // No user agent, no address, never active.
    QCOMPARE(visibleLabels(rows.at(2)).mid(0, 2), QStringList({"Unknown client", "Unknown"}));
    QCOMPARE(rows.at(2)->findChild<QPushButton *>()->text(), QStringLiteral("Revoke"));
}

// The boundary is 60 characters. Exactly 60 are shown whole; 61 are cut to the first 60 followed
// by "...", which gives 63 characters.
void TestDevicePages::userAgentLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    QTest::newRow("60 characters: whole") << 60 << QString(60, QLatin1Char('a'));
    QTest::newRow("61 characters: 60 and dots") << 61 << QString(60, QLatin1Char('a')) + "...";
}

void TestDevicePages::userAgentLength()
{
    QFETCH(int, length);
    QFETCH(QString, shown);
    // One non-current session replaces the samples before loading, so it is the first and only
    // row.
    m_server->setSessions(QJsonArray{QJsonObject{
        {"id", "s-9"}, {"user_agent", QString(length, QLatin1Char('a'))}, {"is_current", false}}});
    load(false);
    QCOMPARE(
        sessionRowWidgets().first()->findChild<QLabel *>(QStringLiteral("sessionClient"))->text(),
        shown);
}

// One row, an empty "sessions" array with status 200, which must give the empty page and no error.
void TestDevicePages::noSessions_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("empty list") << 200;
}

void TestDevicePages::noSessions()
{
    QFETCH(int, status);
    // Sessions are served under the auth path, while devices are served under the account path.
    m_server->setBehaviour(
        "GET", FakeAccountServer::authPath("/users/me/sessions"),
        RouteBehaviour::forced(FakeReply::json(status, {{"sessions", QJsonArray()}})));
    load(false);
    // Only the last visible label is checked, the empty-list notice.
    QCOMPARE(visibleLabels(securityPage()).constLast(), QStringLiteral("No active sessions."));
    QVERIFY(sessionRowWidgets().isEmpty());
    QCOMPARE(statusText(), QString());
}

void TestDevicePages::revokeSession_data()
{
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("agreed") << 204 << "Session revoked." << 2;
    // Success is only announced once the server agreed.
    QTest::newRow("refused") << 403
                             << "Failed to revoke session. You don't have permission to do that."
                             << 3;
}

void TestDevicePages::revokeSession()
{
    QFETCH(int, deleteStatus);
    QFETCH(QString, message);
    QFETCH(int, rowsAfter);
    load(false);
    // The answer is delayed so the test can inspect the page while the request is still open. For
    // the refused row only the reply is swapped, and the delay is kept.
    RouteBehaviour answer = RouteBehaviour::delayed(100, 1);
    if (deleteStatus != 204)
        answer.reply = FakeReply::json(deleteStatus, {{"error", "forbidden"}});
    m_server->setBehaviour("DELETE", FakeAccountServer::authPath("/users/me/sessions/*"), answer);
    // Row 1 is used because row 0 is the current session and has no Revoke button.
    QPushButton *revoke = sessionRowWidgets().at(1)->findChild<QPushButton *>();
    revoke->click();
    // Both checks run straight after the click, before the delayed reply can arrive: the page
    // stays silent and the button is disabled while it waits.
    QVERIFY2(statusText().isEmpty(), "nothing is announced before the server answers");
    QVERIFY(!revoke->isEnabled());
    QTRY_COMPARE(statusText(), message);
    // s-2 is the id of the session in row 1.
    QCOMPARE(m_server->requestsTo(FakeAccountServer::authPath("/users/me/sessions/s-2")).size(), 1);
    QTRY_COMPARE(sessionRowWidgets().size(), rowsAfter);
    // Revoking a session asks no question, unlike removing a device.
    QCOMPARE(m_driver->seen().size(), 0);
}

void TestDevicePages::lateRepliesAfterCloseAreDropped()
{
    // Both pages are loaded so both have rows to click, and both loads clear the request log.
    load(true);
    load(false);
    // Held routes keep the DELETE requests open until closeThenAnswer releases them.
    m_server->setBehaviour("DELETE", FakeAccountServer::accountPath("/devices/*"),
                           RouteBehaviour::held());
    m_server->setBehaviour("DELETE", FakeAccountServer::authPath("/users/me/sessions/*"),
                           RouteBehaviour::held());
    // The Yes answers the device-removal question; revoking a session asks nothing.
    m_driver->press(QMessageBox::Yes);
    deviceRowWidgets().first()->findChild<QPushButton *>()->click();
    sessionRowWidgets().at(1)->findChild<QPushButton *>()->click();
    // Waits until both DELETEs reach the server, so both replies are pending when the window
    // closes.
    QTRY_COMPARE(m_server->heldRequests(), 2);

    closeThenAnswer(m_screen);
    // Nothing reloads for a window that is gone.
    QCOMPARE(m_server->count("GET", FakeAccountServer::accountPath("/devices")), 0);
    QCOMPARE(m_server->count("GET", FakeAccountServer::authPath("/users/me/sessions")), 0);
}

void TestDevicePages::destroyedWhileAskingRemovesNothing()
{
    // The window is destroyed (its owner closed, the program ends) while its
    // question waits for an answer: the question goes with it, and the device
    // stays.
    load(true);
    // Without a driver, no scripted answer closes the box, so the real question stays open. The
    // pointer is set to null so that nothing uses the deleted driver.
    delete m_driver;
    m_driver = nullptr;
    QPointer<QMessageBox> box;
    QTimer destroyer;
    destroyer.setInterval(10);
    // The timer fires inside the box's nested event loop. Once the box is the active modal widget,
    // the timer keeps a QPointer to it, stops so it cannot fire again, and deletes the screen.
    connect(&destroyer, &QTimer::timeout, this, [&] {
        if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box = shown;
            destroyer.stop();
            delete m_screen;
        }
    });
    destroyer.start();
    // The click returns only after the screen has been deleted. The checks below confirm that the
    // box went with the screen and that no removal request was made.
    deviceRowWidgets().first()->findChild<QPushButton *>()->click();
    QVERIFY(!m_screen);
    QVERIFY(!box);
    QCOMPARE(openRequests(m_client), 0);
    QCOMPARE(m_server->count("DELETE", FakeAccountServer::accountPath("/devices/dev-1")), 0);
    // cleanup calls unexpected() on the driver, so a fresh one is put back.
    m_driver = new ModalDriver;
}

QTEST_MAIN(TestDevicePages)
#include "tst_devicepages.moc"
