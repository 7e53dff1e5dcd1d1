// SPDX-License-Identifier: MIT
#include "accountpagetestcase.h"
#include "modaldriver.h"
#include "outcomes.h"
#include "sampleaccountdata.h"

#include <ZentAccount/accountscreen.h>

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace ZentAccount;
using namespace AccountTest;

/**
 * The Group page through its widgets, against the fake account server: the
 * owner's and a member's view, joining, inviting, revoking, removing and
 * leaving, refusals, and replies that arrive after the window is gone.
 */
class TestGroupPage : public AccountPageTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Only starts the server and the driver; each test signs in itself with the role, or lack of
    // group, that it needs.
    void init();
    void cleanup();

    void noGroup_data();
    void noGroup();
    void ownerView();
    void ownerWithoutPendingInvitations();
    void memberView();
    void memberLines_data();
    void memberLines();
    void joinGroup_data();
    void joinGroup();
    void inviteByEmail_data();
    void inviteByEmail();
    void generateInviteCode();
    void generateInviteCodeFails();
    void revokeInvitation_data();
    void revokeInvitation();
    void removeMember_data();
    void removeMember();
    void leaveGroup_data();
    void leaveGroup();
    void lateRepliesAfterCloseAreDropped();

private:
    /** Opens the screen with the user as `role` of the sample group, and loads the page. */
    void openAs(const QString &role);
    void loadGroup();
    QWidget *page() const { return m_screen->findChild<QWidget *>(QStringLiteral("groupPage")); }
    QString statusText() const { return statusLineText(m_screen); }
    QStringList memberNames() const;

    QPointer<AccountScreen> m_screen;
    ModalDriver *m_driver = nullptr;
};

void TestGroupPage::init()
{
    QVERIFY(startAccount());
    m_driver = new ModalDriver;
}

// Fails the test on any dialog the driver had no answer for. Deleting m_screen does nothing if it
// is already null.
void TestGroupPage::cleanup()
{
    QCOMPARE(m_driver->unexpected(), 0);
    delete m_driver;
    delete m_screen;
    stopAccount();
}

// An empty role means the user is in no group: no group is stored on the server, and the sign-in
// carries no group id. Any other role stores the sample group and signs in to "g-1" with that
// role. Opening the Group tab before loading matches what a user does.
void TestGroupPage::openAs(const QString &role)
{
    if (!role.isEmpty())
        m_server->setGroup(sampleGroup());
    signIn(role.isEmpty() ? QString() : QStringLiteral("g-1"), role);
    m_screen = new AccountScreen(m_client);
    m_screen->showTab(AccountScreen::Tab::Group);
    loadGroup();
}

// Two waits are needed: the GET count rising by exactly one shows that the refresh reached the
// server, and a new "groupPageContent" widget shows that the page was rebuilt from the reply.
void TestGroupPage::loadGroup()
{
    const int before = m_server->count("GET", FakeAccountServer::accountPath("/group"));
    // A QPointer, so that an old block deleted during the rebuild reads as null and cannot be
    // mistaken for the new one.
    QPointer<QWidget> content = page()->findChild<QWidget *>(QStringLiteral("groupPageContent"));
    m_screen->refreshGroup();
    QTRY_COMPARE(m_server->count("GET", FakeAccountServer::accountPath("/group")), before + 1);
    QTRY_VERIFY(page()->findChild<QWidget *>(QStringLiteral("groupPageContent")) &&
                page()->findChild<QWidget *>(QStringLiteral("groupPageContent")) != content);
}

// The names come from the "memberName" labels in the order findChildren returns them, which the
// tests compare against the server's member order.
QStringList TestGroupPage::memberNames() const
{
    QStringList names;
    for (const QLabel *label : page()->findChildren<QLabel *>(QStringLiteral("memberName")))
        names << label->text();
    return names;
}

// A single row, 404. The non-404 branch in noGroup stores a group and forces the status, so other
// statuses could be added as rows.
void TestGroupPage::noGroup_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("not in a group (404)") << 404;
}

void TestGroupPage::noGroup()
{
    QFETCH(int, status);
    // For 404 nothing is stored or forced; the test relies on the server having no group to answer
    // with 404.
    if (status != 404) {
        m_server->setGroup(sampleGroup());
        m_server->setBehaviour("GET", FakeAccountServer::accountPath("/group"),
                               RouteBehaviour::forced(FakeReply::json(status, {})));
    }
    openAs(QString());
    QCOMPARE(visibleLabels(page()),
             QStringList({"Group", "No Group",
                          "You're not part of a group. The group owner can invite you, or you can "
                          "join with an invite code."}));
    // The page without a group offers exactly one action, joining with a code.
    QList<QPushButton *> buttons = page()->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("Join with Invite Code"));
    QCOMPARE(statusText(), QString());
}

void TestGroupPage::ownerView()
{
    openAs(QStringLiteral("owner"));
    // Four members in server order. One is known only by e-mail, and the markup in the last name
    // is shown as literal text.
    QCOMPARE(memberNames(), QStringList({"Ada Lovelace", "Charles Babbage", "mary@example.com",
                                         "<b>Bold</b> & Co"}));
    // The owner's own row: a badge and no button; every other member: Remove.
    const QList<QWidget *> rows = page()->findChildren<QWidget *>(QStringLiteral("memberRow"));
    QVERIFY(rows.at(0)->findChild<QLabel *>(QStringLiteral("ownerBadge")));
    QCOMPARE(rows.at(0)->findChildren<QPushButton *>().size(), 0);
    // Every row after the owner's has a Remove button and no badge.
    for (int i = 1; i < rows.size(); ++i) {
        QVERIFY(!rows.at(i)->findChild<QLabel *>(QStringLiteral("ownerBadge")));
        QCOMPARE(rows.at(i)->findChild<QPushButton *>()->text(), QStringLiteral("Remove"));
    }
    const QLabel *badge = rows.at(0)->findChild<QLabel *>(QStringLiteral("ownerBadge"));
    QCOMPARE(badge->text(), QStringLiteral("Owner"));
    QCOMPARE(badge->palette().color(QPalette::WindowText), QColor(0x00, 0x89, 0x7B));

    // The owner sees both the pending invitations section and the invite section.
    const QStringList labels = visibleLabels(page());
    QVERIFY(labels.contains(QStringLiteral("Pending Invitations")));
    QStringList invitations;
    for (const QLabel *label : page()->findChildren<QLabel *>(QStringLiteral("invitationLabel")))
        invitations << label->text();
    // The two sample invitations, one sent by e-mail and one sent as a code, each with its own
    // revoke button.
    QCOMPARE(invitations, QStringList({"grace@example.com", "Invite code: K7Q-2MX"}));
    QCOMPARE(buttonsNamed(page(), QStringLiteral("revokeInvitationButton")).size(), 2);
    QVERIFY(labels.contains(QStringLiteral("Invite Members")));
    QVERIFY(findButton(page(), QStringLiteral("Invite by Email")));
    QVERIFY(findButton(page(), QStringLiteral("Generate Invite Code")));
    // The owner is offered no Leave button.
    QVERIFY(!findButton(page(), QStringLiteral("Leave Group")));
}

void TestGroupPage::ownerWithoutPendingInvitations()
{
    // The "pending_invitations" key is removed entirely rather than emptied. The section heading
    // and its rows must then be absent, while inviting is still offered. The tab is not shown
    // first: loading works on a page that is not visible.
    QJsonObject group = sampleGroup();
    group.remove(QStringLiteral("pending_invitations"));
    m_server->setGroup(group);
    signIn(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_screen = new AccountScreen(m_client);
    loadGroup();
    QVERIFY(!visibleLabels(page()).contains(QStringLiteral("Pending Invitations")));
    QVERIFY(page()->findChildren<QWidget *>(QStringLiteral("invitationRow")).isEmpty());
    QVERIFY(findButton(page(), QStringLiteral("Invite by Email")));
}

// A member sees the same four members and the owner's badge, but no Remove, invitation or invite
// controls; only Leave.
void TestGroupPage::memberView()
{
    openAs(QStringLiteral("member"));
    QCOMPARE(memberNames().size(), 4);
    const QList<QWidget *> rows = page()->findChildren<QWidget *>(QStringLiteral("memberRow"));
    QVERIFY(rows.at(0)->findChild<QLabel *>(QStringLiteral("ownerBadge")));
    QVERIFY(buttonsNamed(page(), QStringLiteral("removeMemberButton")).isEmpty());
    QVERIFY2(page()->findChildren<QWidget *>(QStringLiteral("invitationRow")).isEmpty(),
             "a member does not see the owner's invitations");
    QVERIFY(!visibleLabels(page()).contains(QStringLiteral("Invite Members")));
    QVERIFY(!findButton(page(), QStringLiteral("Invite by Email")));
    QVERIFY(findButton(page(), QStringLiteral("Leave Group")));
}

// An empty display name, or one equal to the e-mail, leaves a single line with the e-mail. Markup
// in either field stays literal text.
void TestGroupPage::memberLines_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("name and e-mail") << "Bob"
                                     << "bob@example.com" << QStringList{"Bob", "bob@example.com"};
    QTest::newRow("no display name: the e-mail once")
        << ""
        << "bob@example.com" << QStringList{"bob@example.com"};
    QTest::newRow("name equal to the e-mail: once")
        << "bob@example.com"
        << "bob@example.com" << QStringList{"bob@example.com"};
    QTest::newRow("markup stays text")
        << "<img src=x>"
        << "<b>@example.com" << QStringList{"<img src=x>", "<b>@example.com"};
}

void TestGroupPage::memberLines()
{
    QFETCH(QString, displayName);
    QFETCH(QString, email);
    QFETCH(QStringList, lines);
    // A one-member group built inline, so the only "memberRow" is the row being tested.
    m_server->setGroup({{"id", "g-1"},
                        {"name", "Family"},
                        {"members", QJsonArray{QJsonObject{{"account_id", "b"},
                                                           {"display_name", displayName},
                                                           {"email", email},
                                                           {"role", "member"}}}}});
    signIn(QStringLiteral("g-1"), QStringLiteral("member"));
    m_screen = new AccountScreen(m_client);
    loadGroup();
    const QWidget *row = page()->findChild<QWidget *>(QStringLiteral("memberRow"));
    QCOMPARE(visibleLabels(row), lines);
    // Plain text format is what keeps the markup rows literal.
    for (const QLabel *label : row->findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

// "code with spaces" is trimmed before it is sent. "blank" sends nothing and shows nothing. ".."
// is rejected without a request but still shows the invalid-code message. "a/b" is percent-encoded
// to a%2Fb, so the slash stays inside one path segment.
void TestGroupPage::joinGroup_data()
{
    QTest::addColumn<QString>("typed");       // empty: cancelled
    QTest::addColumn<QByteArray>("sentPath"); // empty: nothing sent
    QTest::addColumn<QString>("message");
    QTest::newRow("code with spaces around it")
        << "  JOIN-1  " << QByteArray("/group/join/JOIN-1") << "Joined group.";
    QTest::newRow("unknown code") << "NOPE" << QByteArray("/group/join/NOPE")
                                  << "Invalid or expired invite code.";
    QTest::newRow("cancelled") << "" << QByteArray() << "";
    QTest::newRow("blank") << "   " << QByteArray() << "";
    // A dot segment would be folded into /group; it is never sent.
    QTest::newRow("dot dot") << ".." << QByteArray() << "Invalid or expired invite code.";
    QTest::newRow("slash stays in the code")
        << "a/b" << QByteArray("/group/join/a%2Fb") << "Invalid or expired invite code.";
}

void TestGroupPage::joinGroup()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, sentPath);
    QFETCH(QString, message);
    // The user starts without a group, so the join button is the only button on the page.
    openAs(QString());
    // Cleared so that the join POST, if any, is the first recorded request.
    m_server->clearRequests();
    // An empty column means the input dialog is cancelled, not answered with an empty string.
    if (typed.isEmpty())
        m_driver->cancelInput();
    else
        m_driver->typeText(typed);
    findButton(page(), QStringLiteral("Join with Invite Code"))->click();
    QCOMPARE(m_driver->last().title, QStringLiteral("Join Group"));
    QCOMPARE(m_driver->last().text, QStringLiteral("Enter invite code:"));

    QTRY_COMPARE(statusText(), message);
    QTRY_COMPARE(openRequests(m_client), 0);
    const QList<RecordedRequest> requests = m_server->requests();
    // Counts every POST under /group/ on the decoded path, so a rejected code is proved to send
    // nothing at all.
    const auto joins = std::count_if(requests.begin(), requests.end(), [](const auto &r) {
        return r.method == "POST" && r.path.startsWith(FakeAccountServer::accountPath("/group/"));
    });
    QCOMPARE(joins, sentPath.isEmpty() ? 0 : 1);
    // The raw path is compared so that the encoding is checked. For "a/b" it must end in
    // /group/join/a%2Fb, not /group/join/a/b.
    if (!sentPath.isEmpty())
        QCOMPARE(requests.first().rawPath, FakeAccountServer::accountPath({}).toUtf8() + sentPath);
    // Joining reloads the page right away, and the group's name "Family" then appears.
    if (message == QLatin1String("Joined group.")) {
        // Reloaded at once: the group the user joined.
        QTRY_VERIFY(visibleLabels(page()).contains(QStringLiteral("Family")));
    }
}

// The address is trimmed before it is sent. A 409 gives the failure message. A blank entry sends
// nothing and shows nothing.
void TestGroupPage::inviteByEmail_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("inviteStatus");
    QTest::addColumn<QString>("message");
    QTest::newRow("sent") << " bob@example.com " << 201 << "Invitation sent.";
    QTest::newRow("refused") << "bob@example.com" << 409 << "Failed to send invitation.";
    QTest::newRow("blank") << "  " << 201 << "";
}

void TestGroupPage::inviteByEmail()
{
    QFETCH(QString, typed);
    QFETCH(int, inviteStatus);
    QFETCH(QString, message);
    openAs(QStringLiteral("owner"));
    // 201 rows rely on the server's default invite route; only the refusal is forced.
    if (inviteStatus != 201) {
        m_server->setBehaviour(
            "POST", FakeAccountServer::accountPath("/group/invite"),
            RouteBehaviour::forced(FakeReply::json(inviteStatus, {{"error", "conflict"}})));
    }
    // Cleared after loading, so the requests counted below come only from the invite.
    m_server->clearRequests();
    m_driver->typeText(typed);
    findButton(page(), QStringLiteral("Invite by Email"))->click();
    QCOMPARE(m_driver->last().title, QStringLiteral("Invite by Email"));
    QCOMPARE(m_driver->last().text, QStringLiteral("Email address:"));
    QTRY_COMPARE(statusText(), message);
    QTRY_COMPARE(openRequests(m_client), 0);
    const QList<RecordedRequest> invites =
        m_server->requestsTo(FakeAccountServer::accountPath("/group/invite"));
    // Only a blank entry sends no request.
    QCOMPARE(invites.size(), message.isEmpty() ? 0 : 1);
    if (!invites.isEmpty())
        QCOMPARE(invites.first().json(), QJsonObject({{"email", "bob@example.com"}}));
    // A sent invitation reloads the page, so the two sample invitations become three.
    if (inviteStatus == 201 && !message.isEmpty()) {
        QTRY_COMPARE(page()->findChildren<QWidget *>(QStringLiteral("invitationRow")).size(), 3);
    }
}

void TestGroupPage::generateInviteCode()
{
    openAs(QStringLiteral("owner"));
    const QString groupPath = FakeAccountServer::accountPath("/group");
    // The group GETs already made by opening the page, used as the baseline.
    const int loads = m_server->count("GET", groupPath);
    // The group reloads only once the box is closed.
    int loadsWhileShown = -1;
    // The callback runs while the code box is on screen, so it records how many group loads had
    // happened before the box was closed.
    m_driver->setOnShown([&] { loadsWhileShown = m_server->count("GET", groupPath); });
    m_driver->press(QMessageBox::Ok);
    findButton(page(), QStringLiteral("Generate Invite Code"))->click();
    QTRY_COMPARE(m_driver->seen().size(), 1);
    const ModalDriver::Seen box = m_driver->last();
    QCOMPARE(box.title, QStringLiteral("Invite Code"));
    // The text is the fixed prompt, a blank line, then the code the fake server issues.
    QCOMPARE(box.text, QStringLiteral("Share this code with the person you want to invite:\n\n%1")
                           .arg(FakeAccountServer::inviteCode()));
    QCOMPARE(box.textFormat, Qt::PlainText);
    // Equal counts show that no reload started while the box was open; the reload follows once Ok
    // closes it.
    QCOMPARE(loadsWhileShown, loads);
    QTRY_COMPARE(m_server->count("GET", groupPath), loads + 1);
    QTRY_COMPARE(page()->findChildren<QWidget *>(QStringLiteral("invitationRow")).size(), 3);
}

// The forced reply has status 200 and an id but no code. The page must report a failure and show
// no box.
void TestGroupPage::generateInviteCodeFails()
{
    openAs(QStringLiteral("owner"));
    m_server->setBehaviour("POST", FakeAccountServer::accountPath("/group/invite"),
                           RouteBehaviour::forced(FakeReply::json(200, {{"id", "inv-9"}})));
    findButton(page(), QStringLiteral("Generate Invite Code"))->click();
    QTRY_COMPARE(statusText(), QStringLiteral("Failed to generate code."));
    QCOMPARE(m_driver->seen().size(), 0);
}

void TestGroupPage::revokeInvitation_data()
{
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("agreed") << 204 << "Invitation revoked." << 1;
    // Success is only announced once the server agreed.
    QTest::newRow("refused") << 403
                             << "Failed to revoke invitation. You don't have permission to do that."
                             << 2;
}

void TestGroupPage::revokeInvitation()
{
    QFETCH(int, deleteStatus);
    QFETCH(QString, message);
    QFETCH(int, rowsAfter);
    openAs(QStringLiteral("owner"));
    // Answered a little later, so that the page can be seen waiting.
    RouteBehaviour answer = RouteBehaviour::delayed(100, 1);
    if (deleteStatus != 204)
        answer.reply = FakeReply::json(deleteStatus, {{"error", "forbidden"}});
    m_server->setBehaviour("DELETE", FakeAccountServer::accountPath("/group/invitations/*"),
                           answer);
    // The first revoke button belongs to invitation inv-a.
    QPushButton *revoke = buttonsNamed(page(), QStringLiteral("revokeInvitationButton")).first();
    revoke->click();
    // Both checks run before the delayed reply can arrive: no message yet, and the button is
    // disabled while the request is open.
    QVERIFY2(statusText().isEmpty(), "nothing is announced before the server answers");
    QVERIFY(!revoke->isEnabled());
    QTRY_COMPARE(statusText(), message);
    QCOMPARE(
        m_server->requestsTo(FakeAccountServer::accountPath("/group/invitations/inv-a")).size(), 1);
    // An agreed revocation reloads the list from two rows to one; a refusal keeps both.
    QTRY_COMPARE(page()->findChildren<QWidget *>(QStringLiteral("invitationRow")).size(),
                 rowsAfter);
    QCOMPARE(m_driver->seen().size(), 0);
}

// Row 0 is the owner, who has no Remove button, so rows 1 to 3 are used. A member without a name
// is called by e-mail. Markup in a name appears literally in both the question and the message.
void TestGroupPage::removeMember_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("message");
    QTest::newRow("yes, agreed") << 1 << true << 204 << "Remove Charles Babbage from the group?"
                                 << "Charles Babbage removed.";
    QTest::newRow("yes, refused")
        << 1 << true << 403 << "Remove Charles Babbage from the group?"
        << "Failed to remove Charles Babbage. You don't have permission to do that.";
    QTest::newRow("no") << 1 << false << 204 << "Remove Charles Babbage from the group?"
                        << "";
    QTest::newRow("member known by e-mail")
        << 2 << true << 204 << "Remove mary@example.com from the group?"
        << "mary@example.com removed.";
    QTest::newRow("name with markup")
        << 3 << true << 204 << "Remove <b>Bold</b> & Co from the group?"
        << "<b>Bold</b> & Co removed.";
}

void TestGroupPage::removeMember()
{
    QFETCH(int, row);
    QFETCH(bool, yes);
    QFETCH(int, deleteStatus);
    QFETCH(QString, question);
    QFETCH(QString, message);
    openAs(QStringLiteral("owner"));
    // Only refusals override the route; the 204 rows rely on the server's default removal.
    if (deleteStatus != 204) {
        m_server->setBehaviour(
            "DELETE", FakeAccountServer::accountPath("/group/members/*"),
            RouteBehaviour::forced(FakeReply::json(deleteStatus, {{"error", "forbidden"}})));
    }
    // Cleared after loading, so only the removal DELETE is counted.
    m_server->clearRequests();
    m_driver->press(yes ? QMessageBox::Yes : QMessageBox::No);
    const QWidget *memberRow = page()->findChildren<QWidget *>(QStringLiteral("memberRow")).at(row);
    memberRow->findChild<QPushButton *>()->click();

    const ModalDriver::Seen box = m_driver->last();
    QCOMPARE(box.title, QStringLiteral("Remove Member"));
    QCOMPARE(box.text, question);
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QTRY_COMPARE(statusText(), message);
    QTRY_COMPARE(openRequests(m_client), 0);
    // Member ids follow the row index: row 1 maps to acc-2 and row 3 maps to acc-4.
    const int removals = m_server->count(
        "DELETE", FakeAccountServer::accountPath("/group/members/acc-%1").arg(row + 1));
    QCOMPARE(removals, yes ? 1 : 0);
    // An agreed removal reloads four members down to three; a refusal keeps four. A No is not
    // checked here, because no request was sent.
    if (yes) {
        QTRY_COMPARE(memberNames().size(), deleteStatus == 204 ? 3 : 4);
    }
}

// A 500 reply gives the generic failure text appended to the action.
void TestGroupPage::leaveGroup_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("leaveStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stillInGroup");
    QTest::newRow("yes, agreed") << true << 204 << "Left group." << false;
    QTest::newRow("yes, refused") << true << 500
                                  << "Failed to leave group. Something went wrong. Please try "
                                     "again later."
                                  << true;
    QTest::newRow("no") << false << 204 << "" << true;
}

void TestGroupPage::leaveGroup()
{
    QFETCH(bool, yes);
    QFETCH(int, leaveStatus);
    QFETCH(QString, message);
    QFETCH(bool, stillInGroup);
    openAs(QStringLiteral("member"));
    // Only the failure overrides the leave route.
    if (leaveStatus != 204) {
        m_server->setBehaviour("POST", FakeAccountServer::accountPath("/group/leave"),
                               RouteBehaviour::forced(FakeReply::json(leaveStatus, {})));
    }
    m_server->clearRequests();
    m_driver->press(yes ? QMessageBox::Yes : QMessageBox::No);
    findButton(page(), QStringLiteral("Leave Group"))->click();
    const ModalDriver::Seen box = m_driver->last();
    QCOMPARE(box.title, QStringLiteral("Leave Group"));
    QCOMPARE(box.text, QStringLiteral("Leave this group? You will lose access to shared data."));
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QTRY_COMPARE(statusText(), message);
    QTRY_COMPARE(openRequests(m_client), 0);
    QCOMPARE(m_server->count("POST", FakeAccountServer::accountPath("/group/leave")), yes ? 1 : 0);
    // After leaving, the page reloads to the page without a group; otherwise the member still has
    // the Leave button.
    if (!stillInGroup)
        QTRY_VERIFY(visibleLabels(page()).contains(QStringLiteral("No Group")));
    else
        QVERIFY(findButton(page(), QStringLiteral("Leave Group")));
}

void TestGroupPage::lateRepliesAfterCloseAreDropped()
{
    openAs(QStringLiteral("owner"));
    // Every action the owner can start is held open: both kinds of DELETE, the invite POST and the
    // group GET.
    for (const char *path : {"/group/members/*", "/group/invitations/*"})
        m_server->setBehaviour("DELETE", FakeAccountServer::accountPath(QLatin1String(path)),
                               RouteBehaviour::held());
    m_server->setBehaviour("POST", FakeAccountServer::accountPath("/group/invite"),
                           RouteBehaviour::held());
    m_server->setBehaviour("GET", FakeAccountServer::accountPath("/group"), RouteBehaviour::held());
    // Yes answers the removal question, the only box shown before the close; revoking a code and
    // generating a code ask nothing first.
    m_driver->press(QMessageBox::Yes);
    buttonsNamed(page(), QStringLiteral("removeMemberButton")).first()->click();
    buttonsNamed(page(), QStringLiteral("revokeInvitationButton")).first()->click();
    findButton(page(), QStringLiteral("Generate Invite Code"))->click();
    m_screen->refreshGroup();
    // Four requests are held: the member removal, the revocation, the code generation and the
    // refresh.
    QTRY_COMPARE(m_server->heldRequests(), 4);

    // Closing first and then releasing the replies must not open the box that shows a new invite
    // code.
    closeThenAnswer(m_screen);
    QCOMPARE(m_driver->seen().size(), 1); // no invite-code box for a closed window
}

QTEST_MAIN(TestGroupPage)
#include "tst_grouppage.moc"
