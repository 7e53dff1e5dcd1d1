// SPDX-License-Identifier: MIT
#include "browserstub.h"
#include "fakeaccountserver.h"
#include "memorytokenstore.h"
#include "outcomes.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/deviceinfo.h>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace ZentAccount;
using namespace AccountTest;

/** The account REST client against the fake account API, signed in through a whole client. */
class TestAccountClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function: every test gets its own fake server, token storage and
    // client, so no request, token or group state carries over from one test to the next.
    void init();
    void cleanup();

    void getGroup();
    void devices_data();
    void devices();
    void registerDeviceBody();
    void joinGroupRefreshesTheClaims();
    void joinFailureChangesNothing();
    void refreshFailureAfterJoinKeepsTheSession_data();
    void refreshFailureAfterJoinKeepsTheSession();
    void leaveGroup();
    void leaveGroupRefusedDoesNothing();
    void groupChanges();
    void invitations();
    void idsAreOnePathSegment_data();
    void idsAreOnePathSegment();
    void dotAndEmptyIdsAreNeverSent_data();
    void dotAndEmptyIdsAreNeverSent();
    void actionsReportTheServersAnswer_data();
    void actionsReportTheServersAnswer();
    void profileCalls();
    void dataExport();
    void showAccountPortal_data();
    void showAccountPortal();

private:
    // Signs in through the same OAuth callback route the browser would use, then forgets the
    // requests that took, so each test sees only the requests it makes itself.
    void signIn();

    FakeAccountServer *m_server = nullptr;
    // Token storage shared by the test and the client's token store: the test keeps its own
    // pointer to read what the client stored or cleared.
    std::shared_ptr<MemoryTokenStore::Shared> m_items;
    // Created in init and deleted in cleanup.
    Client *m_client = nullptr;
    // Taken from m_client in init; cleanup deletes only m_client and m_server, never this pointer.
    AccountClient *m_account = nullptr;
};

void TestAccountClient::init()
{
    m_server = new FakeAccountServer;
    // A server that cannot start fails the test here, before any client is built on its config.
    QVERIFY(m_server->start());
    m_items = std::make_shared<MemoryTokenStore::Shared>();
    // The client owns its token store, but the store writes into m_items, so a test can still see
    // after sign-out whether tokens remain.
    m_client = new Client(m_server->clientConfig(), std::make_unique<MemoryTokenStore>(m_items));
    m_account = m_client->account();
}

// The client goes first, while the server it talks to still exists.
void TestAccountClient::cleanup()
{
    delete m_client;
    delete m_server;
}

void TestAccountClient::signIn()
{
    // Fresh access and refresh tokens from the fake server, so the callback below carries tokens
    // the server will accept.
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_client->auth()->handleOAuthCallback(
        QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                 .arg(tokens.access, tokens.refresh)));
    // Fails the test at once if the callback did not sign the client in, because every later check
    // assumes a session.
    QVERIFY(m_client->isAuthenticated());
    // Clearing here lets tests expect exact request counts, such as a count of 1 after one call.
    m_server->clearRequests();
}

void TestAccountClient::getGroup()
{
    signIn();
    // Named for what the first answer must be: no group is set yet, so the callback still runs,
    // with every field empty.
    std::optional<Group> none;
    m_account->getGroup([&none](const Group &group) { none = group; });
    QTRY_VERIFY(none.has_value());
    QVERIFY2(none->id.isEmpty() && none->name.isEmpty() && none->members.isEmpty() &&
                 none->pendingInvitations.isEmpty(),
             "404 gives the empty group");

    // From here the server has a group with two members, so the second call must see its id and
    // both members.
    m_server->setGroup(QJsonObject{
        {"id", "g-1"},
        {"name", "Family"},
        {"members", QJsonArray{QJsonObject{{"account_id", "a-1"}, {"role", "owner"}},
                               QJsonObject{{"account_id", "a-2"}, {"role", "member"}}}}});
    std::optional<Group> group;
    m_account->getGroup([&group](const Group &g) { group = g; });
    QTRY_VERIFY(group.has_value());
    QCOMPARE(group->id, QStringLiteral("g-1"));
    QCOMPARE(group->members.size(), 2);
    // The last request is the second getGroup; it asks for the group path with no query string.
    const RecordedRequest request = m_server->requests().constLast();
    QCOMPARE(request.path, FakeAccountServer::accountPath("/group"));
    QCOMPARE(request.query.toString(), QString());
}

// Each row forces one status and body onto the devices route. Only a 200 answer whose "devices"
// key holds an array yields entries: a 500, a missing key or an object all give an empty list.
void TestAccountClient::devices_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::newRow("empty list") << 200 << QByteArray(R"({"devices": []})") << 0;
    QTest::newRow("server error") << 500 << QByteArray(R"({"devices": [{"id": "d"}]})") << 0;
    QTest::newRow("key missing") << 200 << QByteArray(R"({"items": [{"id": "d"}]})") << 0;
    QTest::newRow("not an array") << 200 << QByteArray(R"({"devices": {"id": "d"}})") << 0;
    // A stray string in the array still counts as a device, one with an empty id, so the list has
    // 2 entries, not 1.
    QTest::newRow("two, one stray") << 200 << QByteArray(R"({"devices": [{"id": "d"}, "x"]})") << 2;
}

void TestAccountClient::devices()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    signIn();
    // A forced reply overrides the server's normal answer for this method and path.
    m_server->setBehaviour("GET", FakeAccountServer::accountPath("/devices"),
                           RouteBehaviour::forced(FakeReply::raw(status, body)));
    std::optional<QList<Device>> devices;
    m_account->getDevices([&devices](const QList<Device> &list) { devices = list; });
    QTRY_VERIFY(devices.has_value());
    QCOMPARE(devices->size(), count);
    // Only the row with two entries has ids to check: the first from the body, the second empty.
    if (count == 2) {
        QCOMPARE(devices->at(0).id, QStringLiteral("d"));
        QVERIFY(devices->at(1).id.isEmpty());
    }
}

// Checks the JSON body of device registration, then that the server lists the registered device
// with the same fingerprint.
void TestAccountClient::registerDeviceBody()
{
    signIn();
    m_account->registerDevice();
    // Exactly one request, since signIn cleared the earlier ones.
    QTRY_COMPARE(m_server->requests().size(), 1);
    const RecordedRequest request = m_server->requests().constFirst();
    QCOMPARE(request.path, FakeAccountServer::accountPath("/devices/register"));
    QCOMPARE(request.json(), QJsonObject({{"device_name", DeviceInfo::deviceName()},
                                          {"platform", DeviceInfo::platform()},
                                          {"app_id", "com.zentrio.notes.test"},
                                          {"app_version", "1.0.2"},
                                          {"device_fingerprint", DeviceInfo::fingerprint()}}));

    std::optional<QList<Device>> devices;
    m_account->getDevices([&devices](const QList<Device> &list) { devices = list; });
    QTRY_VERIFY(devices.has_value());
    QCOMPARE(devices->size(), 1);
    QCOMPARE(devices->first().deviceFingerprint, DeviceInfo::fingerprint());
}

void TestAccountClient::joinGroupRefreshesTheClaims()
{
    signIn();
    QVERIFY(!m_client->claims().isGroupMember());
    // Records the order of the signal and the completion callback, to show that the signal comes
    // first.
    QStringList order;
    connect(m_account, &AccountClient::groupChanged, this,
            [&order] { order << QStringLiteral("groupChanged"); });
    bool joined = false;
    // Captures by reference so the callback can set joined and append to order in the same call.
    m_account->joinGroup(FakeAccountServer::inviteCode(), [&](bool ok) {
        joined = ok;
        order << QStringLiteral("completion");
    });
    QTRY_VERIFY(joined);
    QCOMPARE(order, QStringList({QStringLiteral("groupChanged"), QStringLiteral("completion")}));
    // The invite code goes into the path, and the request has no body.
    QCOMPARE(m_server->requests().constFirst().rawPath,
             FakeAccountServer::accountPath("/group/join/JOIN-1").toUtf8());
    QCOMPARE(m_server->requests().constFirst().body, QByteArray());

    // The refreshed token carries the new group.
    QTRY_COMPARE(m_client->claims().groupId, QStringLiteral("g-1"));
    // The claims come from the token refreshed after the join, which now names the group and this
    // role.
    QCOMPARE(m_client->claims().role, QStringLiteral("member"));
    // Exactly one token refresh follows a successful join.
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 1);
}

void TestAccountClient::joinFailureChangesNothing()
{
    signIn();
    QSignalSpy changed(m_account, &AccountClient::groupChanged);
    std::optional<bool> joined;
    // The server does not accept this code, so the callback gets false.
    m_account->joinGroup(QStringLiteral("WRONG"), [&joined](bool ok) { joined = ok; });
    QTRY_VERIFY(joined.has_value());
    QVERIFY(!*joined);

    std::optional<bool> byEmail;
    // Joining by email also fails here, with its own path, as checked below.
    m_account->joinGroupByEmail([&byEmail](bool ok) { byEmail = ok; });
    QTRY_VERIFY(byEmail.has_value());
    QVERIFY(!*byEmail);
    QCOMPARE(m_server->requests().constLast().path,
             FakeAccountServer::accountPath("/group/join/email"));

    // Waits until no request is open, so a late reply would be counted before the signal and
    // refresh counts are checked.
    QTRY_COMPARE(openRequests(m_client), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 0);
}

// How a failed refresh after a join ends: a dropped connection or a 503 leaves the session as it
// was, while a 401 on the refresh token signs the client out.
void TestAccountClient::refreshFailureAfterJoinKeepsTheSession_data()
{
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("network failure") << "drop" << true;
    QTest::newRow("server error") << "503" << true;
    QTest::newRow("refresh token refused") << "401" << false;
}

void TestAccountClient::refreshFailureAfterJoinKeepsTheSession()
{
    QFETCH(QString, refresh);
    QFETCH(bool, signedIn);
    signIn();
    const QString refreshPath = FakeAccountServer::authPath("/auth/token/refresh");
    // Dropped: the server never answers the refresh. Otherwise the status in the row is forced
    // with an empty JSON body.
    if (refresh == QLatin1String("drop"))
        m_server->setBehaviour("POST", refreshPath, RouteBehaviour::dropped());
    else
        m_server->setBehaviour("POST", refreshPath,
                               RouteBehaviour::forced(FakeReply::json(refresh.toInt(), {})));
    // Counts sign-in state changes from here on; signIn happened before this spy, so its change is
    // not counted.
    QSignalSpy states(m_client, &Client::authStateChanged);

    bool joined = false;
    m_account->joinGroup(FakeAccountServer::inviteCode(), [&joined](bool ok) { joined = ok; });
    QTRY_VERIFY(joined);
    // Wait for the refresh the join started: a refresh asked for now joins it,
    // or, once it is over, fails the same way.
    bool settled = false;
    m_client->auth()->refreshToken([&settled](bool) { settled = true; });
    QTRY_VERIFY(settled);
    // A kept session keeps its stored tokens and emits no state change. A refused refresh token
    // empties the storage and emits one change.
    QCOMPARE(m_client->isAuthenticated(), signedIn);
    QCOMPARE(!m_items->items.isEmpty(), signedIn);
    QCOMPARE(states.count(), signedIn ? 0 : 1);
}

void TestAccountClient::leaveGroup()
{
    // Set before signIn so the issued token already says the user is a group member.
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
    m_server->setGroup({{"id", "g-1"}, {"name", "Family"}});
    signIn();
    QVERIFY(m_client->claims().isGroupMember());
    QSignalSpy changed(m_account, &AccountClient::groupChanged);
    m_account->leaveGroup();
    QTRY_COMPARE(changed.count(), 1);
    // Retried because the claims change only once the refresh after leaving has finished.
    QTRY_VERIFY(!m_client->claims().isGroupMember());
    QVERIFY(m_client->isAuthenticated());
    // The leave request is the first one recorded after signIn cleared the list.
    QCOMPARE(m_server->requests().constFirst().path,
             FakeAccountServer::accountPath("/group/leave"));
}

void TestAccountClient::leaveGroupRefusedDoesNothing()
{
    signIn();
    // A forced 403 refusal: the client must neither emit groupChanged nor refresh its token.
    m_server->setBehaviour("POST", FakeAccountServer::accountPath("/group/leave"),
                           RouteBehaviour::forced(FakeReply::json(403, {{"error", "forbidden"}})));
    QSignalSpy changed(m_account, &AccountClient::groupChanged);
    m_account->leaveGroup();
    // The leave request is sent; waiting for open requests to end makes the zero counts below mean
    // something.
    QTRY_COMPARE(m_server->requests().size(), 1);
    QTRY_COMPARE(openRequests(m_client), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 0);
}

void TestAccountClient::groupChanges()
{
    m_server->setGroup({{"id", "g-1"},
                        {"name", "Family"},
                        {"members", QJsonArray{QJsonObject{{"account_id", "a-2"}}}}});
    signIn();
    QSignalSpy changed(m_account, &AccountClient::groupChanged);

    // Each successful change emits groupChanged once: rename, removal and transfer bring the count
    // to 1, 2 and 3.
    std::optional<bool> renamed;
    m_account->updateGroup(QStringLiteral("The Lovelaces"), [&renamed](bool ok) { renamed = ok; });
    QTRY_VERIFY(renamed.has_value());
    QVERIFY(*renamed);
    QCOMPARE(changed.count(), 1);
    const RecordedRequest put = m_server->requests().constLast();
    // A rename is a PUT whose body holds only the new name.
    QCOMPARE(put.method, QByteArray("PUT"));
    QCOMPARE(put.json(), QJsonObject({{"name", "The Lovelaces"}}));

    m_account->removeMember(QStringLiteral("a-2"));
    QTRY_COMPARE(changed.count(), 2);
    m_account->transferOwnership(QStringLiteral("a-2"));
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(m_server->requests().constLast().path,
             FakeAccountServer::accountPath("/group/transfer/a-2"));
    QCOMPARE(m_server->requests().constLast().method, QByteArray("POST"));

    // The pattern covers removal of any member id; a 404 there must not count as a change.
    m_server->setBehaviour("DELETE", FakeAccountServer::accountPath("/group/members/*"),
                           RouteBehaviour::forced(FakeReply::json(404, {})));
    m_account->removeMember(QStringLiteral("gone"));
    // Four requests in all: the PUT, the first DELETE, the transfer POST and this DELETE. The
    // count of changes stays at 3.
    QTRY_COMPARE(m_server->requests().size(), 4);
    QTRY_COMPARE(openRequests(m_client), 0);
    QCOMPARE(changed.count(), 3);
}

void TestAccountClient::invitations()
{
    signIn();
    std::optional<GroupInvitation> code;
    m_account->generateInviteCode([&code](const GroupInvitation &i) { code = i; });
    QTRY_VERIFY(code.has_value());
    QCOMPARE(code->inviteCode, FakeAccountServer::inviteCode());
    // Generating an invite code sends no body; the code comes back in the record.
    QCOMPARE(m_server->requests().constLast().body, QByteArray());
    QCOMPARE(m_server->requests().constLast().path,
             FakeAccountServer::accountPath("/group/invite"));

    std::optional<GroupInvitation> byEmail;
    m_account->inviteByEmail(QStringLiteral("bob@example.com"),
                             [&byEmail](const GroupInvitation &i) { byEmail = i; });
    QTRY_VERIFY(byEmail.has_value());
    QCOMPARE(byEmail->invitedEmail, QStringLiteral("bob@example.com"));
    QCOMPARE(m_server->requests().constLast().json(), QJsonObject({{"email", "bob@example.com"}}));

    // A 409 conflict on inviting: the callback gets an empty record, though the error body holds
    // an id.
    m_server->setBehaviour("POST", FakeAccountServer::accountPath("/group/invite"),
                           RouteBehaviour::forced(FakeReply::json(409, {{"id", "dup"}})));
    std::optional<GroupInvitation> refused;
    m_account->inviteByEmail(QStringLiteral("bob@example.com"),
                             [&refused](const GroupInvitation &i) { refused = i; });
    QTRY_VERIFY(refused.has_value());
    QVERIFY2(refused->id.isEmpty(), "a failure gives the empty record, not the error body");
}

// Each row names an operation that puts an id into its path, and the raw path that must reach the
// server. The id "i/../x" must stay one segment: its slashes are encoded as %2F, so the server
// cannot read it as a climb to a parent.
void TestAccountClient::idsAreOnePathSegment_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("rawPath");
    QTest::newRow("revoke invitation") << "revokeInvitation" << QByteArray("DELETE")
                                       << QByteArray("/group/invitations/i%2F..%2Fx");
    QTest::newRow("remove member")
        << "removeMember" << QByteArray("DELETE") << QByteArray("/group/members/i%2F..%2Fx");
    QTest::newRow("transfer") << "transferOwnership" << QByteArray("POST")
                              << QByteArray("/group/transfer/i%2F..%2Fx");
    QTest::newRow("remove device")
        << "removeDevice" << QByteArray("DELETE") << QByteArray("/devices/i%2F..%2Fx");
    QTest::newRow("export status")
        << "getExportStatus" << QByteArray("GET") << QByteArray("/data/export/i%2F..%2Fx");
    QTest::newRow("join") << "joinGroup" << QByteArray("POST")
                          << QByteArray("/group/join/i%2F..%2Fx");
}

void TestAccountClient::idsAreOnePathSegment()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, rawPath);
    signIn();
    // Only slashes need encoding to keep this id one segment; the dots stay as they are.
    const QString id = QStringLiteral("i/../x");
    if (operation == QLatin1String("revokeInvitation"))
        m_account->revokeInvitation(id);
    else if (operation == QLatin1String("removeMember"))
        m_account->removeMember(id);
    else if (operation == QLatin1String("transferOwnership"))
        m_account->transferOwnership(id);
    else if (operation == QLatin1String("removeDevice"))
        m_account->removeDevice(id);
    else if (operation == QLatin1String("getExportStatus"))
        m_account->getExportStatus(id, {});
    else
        m_account->joinGroup(id, {});
    QTRY_COMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().constFirst().method, method);
    // The raw path, not the decoded one, shows the encoding: the account prefix followed by the
    // path in the row.
    QCOMPARE(m_server->requests().constFirst().rawPath,
             FakeAccountServer::accountPath(QString()).toUtf8() + rawPath);
}

void TestAccountClient::dotAndEmptyIdsAreNeverSent_data()
{
    // "." and ".." would be folded into the collection or its parent, which a
    // DELETE would then act on; an empty id names the collection itself.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("id");
    // Seven operations times three ids gives 21 rows.
    const QStringList operations{"revokeSession",     "revokeInvitation", "removeMember",
                                 "transferOwnership", "removeDevice",     "getExportStatus",
                                 "joinGroup"};
    for (const QString &operation : operations) {
        for (const QString &id : {QStringLiteral("."), QStringLiteral(".."), QString()}) {
            // A row name such as removeMember with "..", so a failing row names its operation and
            // id.
            const QByteArray name =
                (operation + QLatin1String(" with \"") + id + QLatin1Char('"')).toUtf8();
            QTest::newRow(name.constData()) << operation << id;
        }
    }
}

void TestAccountClient::dotAndEmptyIdsAreNeverSent()
{
    QFETCH(QString, operation);
    QFETCH(QString, id);
    signIn();
    QSignalSpy changed(m_account, &AccountClient::groupChanged);
    // Every completion reports a failure; the operations without one just send nothing.
    std::optional<bool> ok;
    // The completion form that takes whether the server agreed and an error text.
    const auto action = [&ok](bool agreed, const QString &) {
        ok = agreed;
    };
    if (operation == QLatin1String("revokeSession"))
        m_client->auth()->revokeSession(id, action);
    else if (operation == QLatin1String("revokeInvitation"))
        m_account->revokeInvitation(id, action);
    else if (operation == QLatin1String("removeMember"))
        m_account->removeMember(id, action);
    else if (operation == QLatin1String("transferOwnership"))
        m_account->transferOwnership(id);
    else if (operation == QLatin1String("removeDevice"))
        m_account->removeDevice(id, action);
    else if (operation == QLatin1String("getExportStatus"))
        m_account->getExportStatus(id, [&ok](const DataExport &e) { ok = !e.id.isEmpty(); });
    else
        m_account->joinGroup(id, [&ok](bool joined) { ok = joined; });

    // Every operation but the transfer has a callback that must report failure.
    if (operation != QLatin1String("transferOwnership")) {
        QTRY_VERIFY(ok.has_value());
        QVERIFY(!*ok);
    }
    QTRY_COMPARE(openRequests(m_client), 0);
    // No request reached the server at all, not even a refused one.
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestAccountClient::actionsReportTheServersAnswer_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // How many groupChanged signals the operation must emit.
    QTest::addColumn<int>("groupChanges");
    // Only member removal and leaving the group emit groupChanged; revoking an invitation or
    // removing a device does not, even when the server agrees.
    QTest::newRow("revoke invitation: agreed") << "revokeInvitation"
                                               << "inv-7" << true << "" << 0;
    QTest::newRow("revoke invitation: unknown")
        << "revokeInvitation"
        << "inv-9" << false << "The requested item was not found." << 0;
    QTest::newRow("remove member: agreed") << "removeMember"
                                           << "a-2" << true << "" << 1;
    QTest::newRow("remove member: unknown")
        << "removeMember"
        << "a-9" << false << "The requested item was not found." << 0;
    QTest::newRow("remove device: agreed") << "removeDevice"
                                           << "d-1" << true << "" << 0;
    QTest::newRow("remove device: unknown")
        << "removeDevice"
        << "d-9" << false << "The requested item was not found." << 0;
    // Leaving takes no id; the empty string is not used.
    QTest::newRow("leave group: agreed") << "leaveGroup"
                                         << "" << true << "" << 1;
    // Here "forbidden" is not sent: it only tells the test to force the 403 below. The expected
    // message is the client's own text, not the "Owners stay" in the body.
    QTest::newRow("leave group: refused")
        << "leaveGroup"
        << "forbidden" << false << "You don't have permission to do that." << 0;
}

void TestAccountClient::actionsReportTheServersAnswer()
{
    QFETCH(QString, operation);
    QFETCH(QString, id);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(int, groupChanges);
    // Only a-2, inv-7 and d-1 exist, so a-9, inv-9 and d-9 are unknown to the server.
    m_server->setGroup({{"id", "g-1"},
                        {"name", "Family"},
                        {"members", QJsonArray{QJsonObject{{"account_id", "a-2"}}}},
                        {"pending_invitations", QJsonArray{QJsonObject{{"id", "inv-7"}}}}});
    m_server->setDevices(QJsonArray{QJsonObject{{"id", "d-1"}}});
    if (id == QLatin1String("forbidden")) {
        m_server->setBehaviour("POST", FakeAccountServer::accountPath("/group/leave"),
                               RouteBehaviour::forced(FakeReply::json(
                                   403, {{"error", "forbidden"}, {"message", "Owners stay"}})));
    }
    signIn();
    QSignalSpy changed(m_account, &AccountClient::groupChanged);
    // The agreed flag and error text, captured once the callback has run.
    std::optional<QPair<bool, QString>> outcome;
    const auto action = [&outcome](bool agreed, const QString &error) {
        outcome = qMakePair(agreed, error);
    };
    if (operation == QLatin1String("revokeInvitation"))
        m_account->revokeInvitation(id, action);
    else if (operation == QLatin1String("removeMember"))
        m_account->removeMember(id, action);
    else if (operation == QLatin1String("removeDevice"))
        m_account->removeDevice(id, action);
    else
        m_account->leaveGroup(action);
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->first, ok);
    QCOMPARE(outcome->second, message);
    // Compared after the callback, so a signal emitted before it is already counted.
    QCOMPARE(changed.count(), groupChanges);
}

void TestAccountClient::profileCalls()
{
    signIn();
    std::optional<Profile> profile;
    // A signed-in profile has the fake server's account id and email and no group.
    m_account->getProfile([&profile](const Profile &p) { profile = p; });
    QTRY_VERIFY(profile.has_value());
    QCOMPARE(profile->id, QStringLiteral("acc-1"));
    QCOMPARE(profile->email, FakeAccountServer::userEmail());
    QVERIFY(!profile->group.has_value());

    // Only language is set, and the PUT body holds only that key: fields left unset are not sent.
    UpdateProfileRequest request;
    request.language = QStringLiteral("de");
    std::optional<Profile> updated;
    m_account->updateProfile(request, [&updated](const Profile &p) { updated = p; });
    QTRY_VERIFY(updated.has_value());
    QCOMPARE(updated->language, QStringLiteral("de"));
    QCOMPARE(m_server->requests().constLast().method, QByteArray("PUT"));
    QCOMPARE(m_server->requests().constLast().json(), QJsonObject({{"language", "de"}}));

    // Deleting and recovering the account both report success; recovery has its own path.
    std::optional<bool> deleted;
    m_account->deleteAccount([&deleted](bool ok) { deleted = ok; });
    QTRY_VERIFY(deleted.has_value());
    QVERIFY(*deleted);
    QCOMPARE(m_server->requests().constLast().method, QByteArray("DELETE"));

    std::optional<bool> recovered;
    m_account->recoverAccount([&recovered](bool ok) { recovered = ok; });
    QTRY_VERIFY(recovered.has_value());
    QVERIFY(*recovered);
    QCOMPARE(m_server->requests().constLast().path,
             FakeAccountServer::accountPath("/profile/recover"));

    // Signed out: the server refuses, the caller sees only the empty record.
    m_client->auth()->logout();
    // Reset so the next callback is known to be new; after logout it gets an empty record, not an
    // error.
    profile.reset();
    m_account->getProfile([&profile](const Profile &p) { profile = p; });
    QTRY_VERIFY(profile.has_value());
    QVERIFY(profile->id.isEmpty());
}

void TestAccountClient::dataExport()
{
    signIn();
    // Requesting an export sends no body and returns a pending record with an id.
    std::optional<DataExport> requested;
    m_account->requestExport([&requested](const DataExport &e) { requested = e; });
    QTRY_VERIFY(requested.has_value());
    QCOMPARE(requested->id, QStringLiteral("exp-1"));
    QCOMPARE(requested->status, QStringLiteral("pending"));
    QCOMPARE(m_server->requests().constLast().body, QByteArray());

    std::optional<DataExport> status;
    // The status of that same export id reports completion and a download URL.
    m_account->getExportStatus(QStringLiteral("exp-1"),
                               [&status](const DataExport &e) { status = e; });
    QTRY_VERIFY(status.has_value());
    QCOMPARE(status->status, QStringLiteral("completed"));
    QCOMPARE(status->downloadUrl, QStringLiteral("https://example.com/export.zip"));
}

// The portal address and the path are joined with exactly one slash, whether each side brings a
// slash or not. An empty path opens the portal exactly as configured, trailing slash included.
// With no portal configured, nothing is opened.
void TestAccountClient::showAccountPortal_data()
{
    QTest::addColumn<QString>("portal");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened");
    QTest::newRow("joined by one slash") << "https://account.example.com/"
                                         << "security"
                                         << "https://account.example.com/security";
    QTest::newRow("path with slash") << "https://account.example.com"
                                     << "/devices"
                                     << "https://account.example.com/devices";
    QTest::newRow("both slashes") << "https://account.example.com/"
                                  << "/devices"
                                  << "https://account.example.com/devices";
    QTest::newRow("empty path keeps the portal as configured")
        << "https://account.example.com/" << QString() << "https://account.example.com/";
    QTest::newRow("no portal configured") << QString() << "security" << QString();
}

void TestAccountClient::showAccountPortal()
{
    QFETCH(QString, portal);
    QFETCH(QString, path);
    QFETCH(QString, opened);
    ClientConfig config = m_server->clientConfig();
    config.accountPortalUrl = portal;
    // A separate client that is never signed in, built from a config with this row's portal.
    Client client(config, std::make_unique<MemoryTokenStore>());
    // Records each URL the client asks to open, so the test can read back what was opened.
    BrowserStub browser;
    client.account()->showAccountPortal(path);
    // With no expected URL, nothing may be opened; otherwise exactly one URL, the joined one.
    if (opened.isEmpty()) {
        QVERIFY(browser.openedUrls().isEmpty());
    } else {
        QCOMPARE(browser.openedUrls().size(), 1);
        QCOMPARE(browser.lastOpened().toString(), opened);
    }
}

QTEST_MAIN(TestAccountClient)
#include "tst_accountclient.moc"
