// SPDX-License-Identifier: MIT
#include "accountpagetestcase.h"
#include "modaldriver.h"
#include "outcomes.h"

#include <ZentAccount/accountscreen.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace ZentAccount;
using namespace AccountTest;

/**
 * The Profile and Data & Privacy pages through their widgets, against the
 * fake account server: the name and e-mail lines, the display-name and
 * password prompts, and account deletion.
 */
class TestProfilePages : public AccountPageTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before every test function and before every data row, so each row starts
    // with a new signed-in account, a new screen and a new driver.
    void init();
    // cleanup undoes init in reverse order: the driver, then the screen, then the account.
    void cleanup();

    // Each row forces the raw reply to GET /users/me and gives the name and e-mail lines that
    // reply should produce.
    void profileLines_data();
    void profileLines();
    void editDisplayName_data();
    void editDisplayName();
    void editButtonIsDisabledWhileSaving();
    void changePassword_data();
    void changePassword();
    void deleteAccount_data();
    void deleteAccount();
    void deleteIsForbiddenToTheGroupOwner_data();
    void deleteIsForbiddenToTheGroupOwner();
    void lateRepliesAfterCloseAreDropped();

private:
    // The label is dereferenced as found, so a live screen with a QLabel named nameLine is a
    // precondition; emailLine works the same way.
    QString nameLine() const
    {
        return m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->text();
    }
    QString emailLine() const
    {
        return m_screen->findChild<QLabel *>(QStringLiteral("emailLine"))->text();
    }
    QString statusText() const { return statusLineText(m_screen); }
    /** Loads the profile and waits until the name line shows it. */
    void loadProfile();

    // As a QPointer, m_screen reads null if the screen is destroyed elsewhere, and deleting a null
    // pointer in cleanup then does nothing.
    QPointer<AccountScreen> m_screen;
    // Created in init and deleted in cleanup; answers for each prompt are queued on it before the
    // click that opens the prompt.
    ModalDriver *m_driver = nullptr;
};

void TestProfilePages::init()
{
    QVERIFY(startAccount());
    signIn();
    // The screen is built on the client that signIn has already signed in.
    m_screen = new AccountScreen(m_client);
    m_driver = new ModalDriver;
}

void TestProfilePages::cleanup()
{
    // Checked before the driver is deleted, so a prompt the row queued no answer for fails that
    // row.
    QCOMPARE(m_driver->unexpected(), 0);
    delete m_driver;
    delete m_screen;
    stopAccount();
}

void TestProfilePages::loadProfile()
{
    // refreshProfile answers through the event loop, so QTRY polls until the name line is filled.
    m_screen->refreshProfile();
    QTRY_VERIFY(!nameLine().isEmpty());
    // The requests from loading are cleared, so later counts see only the test's own calls;
    // editDisplayName relies on this when it expects zero requests.
    m_server->clearRequests();
}

void TestProfilePages::profileLines_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::newRow("name and e-mail")
        << 200 << QByteArray(R"({"id":"u-1","display_name":"Ada","email":"ada@example.com"})")
        << "Ada"
        << "ada@example.com";
    // With display_name absent, the line shows the "(not set)" placeholder, while the e-mail still
    // comes from the body.
    QTest::newRow("no display name")
        << 200 << QByteArray(R"({"id":"u-1","email":"ada@example.com"})") << "(not set)"
        << "ada@example.com";
    // The name line must show the angle brackets literally; the PlainText check in profileLines is
    // what keeps them from being rendered.
    QTest::newRow("markup in the name is shown as typed")
        << 200 << QByteArray(R"({"id":"u-1","display_name":"<i>Ada</i>","email":"a@b.c"})")
        << "<i>Ada</i>"
        << "a@b.c";
}

void TestProfilePages::profileLines()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    QFETCH(QString, email);
    // The forced reply takes the place of the server's own answer for this route, so the body in
    // the row is what the screen parses.
    m_server->setBehaviour(
        "GET", FakeAccountServer::authPath("/users/me"),
        RouteBehaviour::forced(FakeReply::raw(status, body, "application/json")));
    m_screen->refreshProfile();
    // Polled because the reply arrives asynchronously; the e-mail line is then compared once, with
    // no wait.
    QTRY_COMPARE(nameLine(), name);
    QCOMPARE(emailLine(), email);
    QVERIFY(m_screen->findChild<QLabel *>(QStringLiteral("nameLine"))->textFormat() ==
            Qt::PlainText);
    // A successful load must leave the status line empty; only edits write to it.
    QVERIFY2(statusText().isEmpty(), "loading never writes to the status line");

    // The prompt starts from the shown name, or empty while none is set.
    m_driver->cancelInput();
    findButton(m_screen, QStringLiteral("Edit Display Name"))->click();
    QCOMPARE(m_driver->last().title, QStringLiteral("Edit Display Name"));
    QVERIFY(m_driver->last().titleFits);
    QCOMPARE(m_driver->last().text, QStringLiteral("Display name:"));
    // The prompt starts from the shown name, except the "(not set)" placeholder, which gives an
    // empty start text.
    QCOMPARE(m_driver->last().initialText, name == QLatin1String("(not set)") ? QString() : name);
}

void TestProfilePages::editDisplayName_data()
{
    QTest::addColumn<QString>("typed"); // empty: the prompt is cancelled
    QTest::addColumn<int>("patchStatus");
    QTest::addColumn<QString>("sent"); // empty: nothing sent
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Leading and trailing spaces are trimmed before sending: "  Ada King  " goes out as "Ada
    // King", and the line shows the new name.
    QTest::newRow("trimmed and saved") << "  Ada King  " << 200 << "Ada King"
                                       << "Ada King"
                                       << "Display name updated.";
    // Only spaces trim to an empty name, so no PATCH is sent and the name loaded by loadProfile
    // stays.
    QTest::newRow("spaces only send nothing") << "   " << 200 << ""
                                              << "Ada Lovelace"
                                              << "";
    QTest::newRow("cancelled") << "" << 200 << ""
                               << "Ada Lovelace"
                               << "";
    // A 500 still sends one PATCH, but the old name stays and the status shows the failure.
    QTest::newRow("refused by the server") << "Ada King" << 500 << "Ada King"
                                           << "Ada Lovelace"
                                           << "Failed to update profile.";
}

void TestProfilePages::editDisplayName()
{
    QFETCH(QString, typed);
    QFETCH(int, patchStatus);
    QFETCH(QString, sent);
    QFETCH(QString, name);
    QFETCH(QString, message);
    loadProfile();
    // Only failing rows override the PATCH route; 200 rows use the server's own handling, which
    // then reports the new name.
    if (patchStatus != 200) {
        m_server->setBehaviour("PATCH", FakeAccountServer::authPath("/users/me"),
                               RouteBehaviour::forced(FakeReply::json(patchStatus, {})));
    }
    if (typed.isEmpty())
        m_driver->cancelInput();
    else
        m_driver->typeText(typed);
    findButton(m_screen, QStringLiteral("Edit Display Name"))->click();

    // The status message is written after the reply, so it is polled; exactly one PATCH carries
    // only display_name.
    if (!sent.isEmpty()) {
        QTRY_COMPARE(statusText(), message);
        const QList<RecordedRequest> patches =
            m_server->requestsTo(FakeAccountServer::authPath("/users/me"));
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().json(), QJsonObject({{"display_name", sent}}));
    } else {
        // No open client request and no recorded request, the latter possible because loadProfile
        // cleared the list, show that nothing was sent.
        QCOMPARE(openRequests(m_client), 0);
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(statusText(), QString());
    }
    // The name line changes only on a successful save; cancel, blank input and refusal all leave
    // the loaded name.
    QCOMPARE(nameLine(), name);
}

void TestProfilePages::editButtonIsDisabledWhileSaving()
{
    loadProfile();
    // A held route keeps the PATCH pending until releaseHeld, so the button can be seen
    // mid-request.
    m_server->setBehaviour("PATCH", FakeAccountServer::authPath("/users/me"),
                           RouteBehaviour::held());
    QPushButton *button = findButton(m_screen, QStringLiteral("Edit Display Name"));
    m_driver->typeText(QStringLiteral("Ada King"));
    button->click();
    // The wait for the server to hold the request ensures the save is really in flight before the
    // button state is checked.
    QTRY_COMPARE(m_server->heldRequests(), 1);
    QVERIFY(!button->isEnabled());
    m_server->releaseHeld();
    // The button comes back only once the held reply is released and processed, and the line then
    // shows the saved name.
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(nameLine(), QStringLiteral("Ada King"));
}

void TestProfilePages::changePassword_data()
{
    // Answers to the three prompts; "<cancel>" cancels that prompt, and a
    // prompt past the end of the list must not appear.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    // The fake server's current password, so every row except the wrong-password one passes the
    // first prompt.
    const QString current = FakeAccountServer::userPassword();
    // Seven characters fail the length check before the confirmation prompt opens, so only two
    // answers are queued and no request is sent.
    QTest::newRow("new password of 7 characters")
        << QStringList{current, "1234567"} << "Password must be at least 8 characters." << false;
    QTest::newRow("8 characters, confirmed")
        << QStringList{current, "12345678", "12345678"} << "Password changed." << true;
    QTest::newRow("confirmation differs")
        << QStringList{current, "12345678", "12345679"} << "Passwords do not match." << false;
    // A cancelled confirmation gives the same mismatch message as a differing one.
    QTest::newRow("confirmation cancelled")
        << QStringList{current, "12345678", "<cancel>"} << "Passwords do not match." << false;
    QTest::newRow("current password cancelled") << QStringList{"<cancel>"} << "" << false;
    QTest::newRow("new password left empty") << QStringList{current, "<cancel>"} << "" << false;
    // A wrong current password is still sent; it is the server's refusal that produces the failure
    // message.
    QTest::newRow("current password wrong")
        << QStringList{"wrong one", "12345678", "12345678"} << "Failed to change password." << true;
    // Spaces are not trimmed: " 1234567" is eight characters, so it passes the length check and is
    // sent as typed.
    QTest::newRow("spaces are part of the password")
        << QStringList{current, " 1234567", " 1234567"} << "Password changed." << true;
}

void TestProfilePages::changePassword()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    // Answers are queued in prompt order: current password, new password, confirmation.
    for (const QString &answer : answers) {
        if (answer == QLatin1String("<cancel>"))
            m_driver->cancelInput();
        else
            m_driver->typeText(answer);
    }
    findButton(m_screen, QStringLiteral("Change Password"))->click();
    // The prompts shown must equal the answers queued, so the flow stops exactly where the row's
    // list ends.
    QCOMPARE(m_driver->seen().size(), answers.size());
    for (const ModalDriver::Seen &prompt : m_driver->seen()) {
        QCOMPARE(prompt.title, QStringLiteral("Change Password"));
        // Each prompt, including the confirmation, hides input as a password and starts empty.
        QCOMPARE(prompt.echoMode, QLineEdit::Password);
        QCOMPARE(prompt.initialText, QString());
    }
    QTRY_COMPARE(statusText(), message);
    // Requests are counted only after none are open, so one still in flight is not missed.
    QTRY_COMPARE(openRequests(m_client), 0);
    const QList<RecordedRequest> requests =
        m_server->requestsTo(FakeAccountServer::authPath("/users/me/password"));
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent) {
        // The body carries the first and second answers verbatim, with spaces included.
        QCOMPARE(requests.first().json().value("current_password").toString(), answers.at(0));
        QCOMPARE(requests.first().json().value("new_password").toString(), answers.at(1));
        QVERIFY(findButton(m_screen, QStringLiteral("Change Password"))->isEnabled());
    }
}

void TestProfilePages::deleteAccount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("scheduled");
    // Only the exact word is accepted; case and surrounding spaces are not forgiven, and such rows
    // send nothing.
    QTest::newRow("DELETE") << "DELETE" << 204 << true << true;
    QTest::newRow("lower case") << "delete" << 204 << false << false;
    QTest::newRow("space before") << " DELETE" << 204 << false << false;
    QTest::newRow("space after") << "DELETE " << 204 << false << false;
    // A 500 still sends the DELETE but leaves nothing scheduled and no logout.
    QTest::newRow("refused by the server") << "DELETE" << 500 << true << false;
}

void TestProfilePages::deleteAccount()
{
    QFETCH(QString, typed);
    QFETCH(int, deleteStatus);
    QFETCH(bool, sent);
    QFETCH(bool, scheduled);
    // 204 rows use the server's own DELETE handling, which is what makes isDeletionScheduled true.
    if (deleteStatus != 204) {
        m_server->setBehaviour("DELETE", FakeAccountServer::accountPath("/profile"),
                               RouteBehaviour::forced(FakeReply::json(deleteStatus, {})));
    }
    m_screen->showTab(AccountScreen::Tab::DataPrivacy);
    // Which prompts had been seen when the screen asked to sign out.
    QList<int> promptsAtLogout;
    // Records how many modals had been seen each time logout is requested, which shows the order
    // of the information box and the logout.
    connect(m_screen, &AccountScreen::logoutRequested, this,
            [this, &promptsAtLogout] { promptsAtLogout << int(m_driver->seen().size()); });
    m_driver->typeText(typed);
    // For successful rows an Ok is queued for the information box that follows the typed
    // confirmation.
    if (scheduled)
        m_driver->press(QMessageBox::Ok);
    findButton(m_screen, QStringLiteral("Delete Account"))->click();

    // The first modal in every row is the typed-confirmation prompt.
    const ModalDriver::Seen prompt = m_driver->seen().first();
    QCOMPARE(prompt.title, QStringLiteral("Delete Account"));
    QVERIFY(prompt.titleFits);
    QCOMPARE(prompt.text, QStringLiteral("This will schedule your account for permanent deletion "
                                         "after 30 days.\n\nType DELETE to confirm:"));
    if (scheduled) {
        // Logout is requested exactly once, after two modals: the prompt and then the information
        // box.
        QTRY_COMPARE(promptsAtLogout, QList<int>{2});
        const ModalDriver::Seen box = m_driver->last();
        QCOMPARE(box.title, QStringLiteral("Account Scheduled for Deletion"));
        QVERIFY(box.titleFits);
        QCOMPARE(box.text, QStringLiteral("Your account will be permanently deleted in 30 days. "
                                          "You can recover it by signing in before then."));
        QVERIFY(m_server->isDeletionScheduled());
    } else if (sent) {
        QTRY_COMPARE(statusText(), QStringLiteral("Failed to delete account."));
    }
    QTRY_COMPARE(openRequests(m_client), 0);
    QCOMPARE(m_server->count("DELETE", FakeAccountServer::accountPath("/profile")), sent ? 1 : 0);
    QCOMPARE(promptsAtLogout.size(), scheduled ? 1 : 0);
    // In every row, success or failure, the delete button ends enabled.
    QVERIFY(findButton(m_screen, QStringLiteral("Delete Account"))->isEnabled());
}

void TestProfilePages::deleteIsForbiddenToTheGroupOwner_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("group owner") << "owner" << false;
    QTest::newRow("member") << "member" << true;
    // With no group the role is empty, and signIn is given a null group id.
    QTest::newRow("no group") << "" << true;
}

void TestProfilePages::deleteIsForbiddenToTheGroupOwner()
{
    QFETCH(QString, role);
    QFETCH(bool, enabled);
    // Signs in again over the sign-in done in init, now with the row's group and role.
    signIn(role.isEmpty() ? QString() : QStringLiteral("g-1"), role);
    // The button state is checked right after construction with no wait, so the screen must take
    // the role from the client at once.
    AccountScreen screen(m_client);
    QCOMPARE(findButton(&screen, QStringLiteral("Delete Account"))->isEnabled(), enabled);
    auto *explanation = screen.findChild<QLabel *>(QStringLiteral("ownerExplanation"));
    // The explanation label exists only when deletion is disabled.
    QCOMPARE(explanation != nullptr, !enabled);
    if (explanation) {
        QCOMPARE(explanation->text(),
                 QStringLiteral("You are the group owner. Transfer ownership or remove all "
                                "members before deleting your account."));
        QVERIFY(explanation->wordWrap());
    }
}

void TestProfilePages::lateRepliesAfterCloseAreDropped()
{
    loadProfile();
    // All three write routes are held, so each action below leaves its request pending on the
    // server.
    m_server->setBehaviour("PATCH", FakeAccountServer::authPath("/users/me"),
                           RouteBehaviour::held());
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/users/me/password"),
                           RouteBehaviour::held());
    m_server->setBehaviour("DELETE", FakeAccountServer::accountPath("/profile"),
                           RouteBehaviour::held());
    // One name, three password answers and the DELETE word, each queued before the click whose
    // prompts consume it.
    m_driver->typeText(QStringLiteral("Ada King"));
    findButton(m_screen, QStringLiteral("Edit Display Name"))->click();
    for (const QString &answer : {FakeAccountServer::userPassword(), QStringLiteral("12345678"),
                                  QStringLiteral("12345678")}) {
        m_driver->typeText(answer);
    }
    findButton(m_screen, QStringLiteral("Change Password"))->click();
    m_driver->typeText(QStringLiteral("DELETE"));
    findButton(m_screen, QStringLiteral("Delete Account"))->click();
    // All three requests must be in flight before the screen is closed.
    QTRY_COMPARE(m_server->heldRequests(), 3);
    QSignalSpy logout(m_screen, &AccountScreen::logoutRequested);

    closeThenAnswer(m_screen);
    // No message box for a window that is gone.
    QCOMPARE(m_driver->seen().size(), 5);
    QCOMPARE(logout.count(), 0);
}

QTEST_MAIN(TestProfilePages)
#include "tst_profilepages.moc"
