// SPDX-License-Identifier: MIT
#include <ZentAccount/dataexport.h>
#include <ZentAccount/device.h>
#include <ZentAccount/group.h>
#include <ZentAccount/loginresult.h>
#include <ZentAccount/oauthprovider.h>
#include <ZentAccount/profile.h>
#include <ZentAccount/registerresult.h>
#include <ZentAccount/session.h>
#include <ZentAccount/updateprofilerequest.h>
#include <ZentAccount/user.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace ZentAccount;

namespace {

// QJsonDocument gives an empty object when the text does not parse or is not a JSON object, so a
// malformed fixture yields default records and not a crash.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

/** The account and authentication records read from the server's JSON, and the one request record.
 */
class TestAccountRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupWithMembersAndInvitations();
    void groupWithBrokenLists();
    void memberCount_data();
    void memberCount();
    void times_data();
    void times();
    void profileGroupPresence();
    void mistypedMembersGiveDefaults();
    void fullRecords();
    void updateProfileRequest_data();
    void updateProfileRequest();
    void authenticationRecords();
};

void TestAccountRecords::groupWithMembersAndInvitations()
{
    // The unknown key "unknown" is ignored. The second member has no "email", so its email reads
    // as an empty string.
    const Group group = Group::fromJson(parse(R"({
        "id": "g-1", "name": "Family", "unknown": true,
        "members": [
            {"account_id": "a-1", "display_name": "Ada", "email": "ada@example.com",
             "role": "owner", "joined_at": "2024-01-02T03:04:05Z"},
            {"account_id": "a-2", "display_name": "Bob", "role": "member"}
        ],
        "pending_invitations": []
    })"));
    QCOMPARE(group.id, QStringLiteral("g-1"));
    QCOMPARE(group.name, QStringLiteral("Family"));
    QCOMPARE(group.members.size(), 2);
    QCOMPARE(group.members.at(0).accountId, QStringLiteral("a-1"));
    QCOMPARE(group.members.at(0).role, QStringLiteral("owner"));
    // joined_at with a trailing Z is read as a UTC time, so it compares equal to a QDateTime built
    // in Qt::UTC.
    QCOMPARE(group.members.at(0).joinedAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(group.members.at(1).displayName, QStringLiteral("Bob"));
    QVERIFY(group.members.at(1).email.isEmpty());
    QVERIFY(group.pendingInvitations.isEmpty());
}

void TestAccountRecords::groupWithBrokenLists()
{
    // Both a null "members" and an object in its place give an empty member list, not an error.
    const Group nullMembers = Group::fromJson(parse(R"({"id": "g", "members": null})"));
    QVERIFY(nullMembers.members.isEmpty());
    QVERIFY(Group::fromJson(parse(R"({"members": {"a": 1}})")).members.isEmpty());

    // A stray number in the members array still produces a member with default fields. The list
    // therefore keeps the array's length (2 here), and index 1 holds the real entry.
    const Group stray = Group::fromJson(parse(R"({
        "members": [3, {"account_id": "a-1"}],
        "pending_invitations": [{"id": "i-1", "invite_code": "JOIN", "expires_at": "2030-01-01T00:00:00Z"}]
    })"));
    QCOMPARE(stray.members.size(), 2);
    QVERIFY(stray.members.at(0).accountId.isEmpty());
    QVERIFY(!stray.members.at(0).joinedAt.isValid());
    QCOMPARE(stray.members.at(1).accountId, QStringLiteral("a-1"));
    QCOMPARE(stray.pendingInvitations.size(), 1);
    QCOMPARE(stray.pendingInvitations.at(0).inviteCode, QStringLiteral("JOIN"));
    QVERIFY(stray.pendingInvitations.at(0).expiresAt.isValid());
}

void TestAccountRecords::memberCount_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count");
    // Only a JSON number that is a whole value within int range counts. The string "6", the
    // fraction 6.5 and 1e12 (above the int maximum) all give 0, the same as a missing key.
    QTest::newRow("number") << QByteArray(R"({"member_count": 6})") << 6;
    QTest::newRow("text") << QByteArray(R"({"member_count": "6"})") << 0;
    QTest::newRow("fraction") << QByteArray(R"({"member_count": 6.5})") << 0;
    QTest::newRow("missing") << QByteArray("{}") << 0;
    QTest::newRow("too large") << QByteArray(R"({"member_count": 1e12})") << 0;
}

void TestAccountRecords::memberCount()
{
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    QCOMPARE(ProfileGroup::fromJson(parse(json.constData())).memberCount, count);
}

void TestAccountRecords::times_data()
{
    // Device's last_sync_at is used only as a carrier for the shared timestamp reading. Valid ISO
    // 8601 strings with Z or with an offset parse. Empty text, words, Unix numbers and null all
    // give an invalid QDateTime.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("UTC with Z") << QJsonValue("2024-05-06T07:08:09Z")
                                << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // 09:08:09.250 at +02:00 is 07:08:09.250 UTC, so both the offset and the milliseconds must be
    // kept for the row to match.
    QTest::newRow("milliseconds and +02:00")
        << QJsonValue("2024-05-06T09:08:09.250+02:00")
        << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 250), Qt::UTC);
    QTest::newRow("empty") << QJsonValue("") << QDateTime();
    QTest::newRow("a word") << QJsonValue("yesterday") << QDateTime();
    QTest::newRow("a number") << QJsonValue(1714979289) << QDateTime();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QDateTime();
}

void TestAccountRecords::times()
{
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);
    const QDateTime read = Device::fromJson({{"last_sync_at", value}}).lastSyncAt;
    // Validity is checked first, because invalid rows have no time to compare. Valid times are
    // compared after toUTC, so the offset the server sent does not affect the result.
    QCOMPARE(read.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(read.toUTC(), expected);
}

void TestAccountRecords::profileGroupPresence()
{
    // A missing "group" key leaves the optional empty. An explicit null instead gives a present
    // group with default fields (empty id, member count 0), so callers can tell the two apart.
    QVERIFY(!Profile::fromJson(parse(R"({"id": "p"})")).group.has_value());

    const Profile nullGroup = Profile::fromJson(parse(R"({"id": "p", "group": null})"));
    QVERIFY(nullGroup.group.has_value());
    QVERIFY(nullGroup.group->id.isEmpty());
    QCOMPARE(nullGroup.group->memberCount, 0);

    const Profile withGroup = Profile::fromJson(parse(
        R"({"id": "p", "group": {"id": "g-1", "name": "Family", "role": "owner", "member_count": 3}})"));
    QVERIFY(withGroup.group.has_value());
    QCOMPARE(withGroup.group->name, QStringLiteral("Family"));
    QCOMPARE(withGroup.group->role, QStringLiteral("owner"));
    QCOMPARE(withGroup.group->memberCount, 3);
}

void TestAccountRecords::mistypedMembersGiveDefaults()
{
    // Members of the wrong JSON type fall back to defaults and are not converted. The number 17
    // does not become the id "17", and an array for email gives an empty string.
    const Profile profile = Profile::fromJson(
        parse(R"({"id": 17, "email": ["x"], "display_name": null, "language": true})"));
    QVERIFY(profile.id.isEmpty());
    QVERIFY(profile.email.isEmpty());
    QVERIFY(profile.displayName.isEmpty());
    QVERIFY(profile.language.isEmpty());
    QVERIFY(!profile.createdAt.isValid());

    // An empty object gives a DataExport whose strings are empty and whose times are invalid.
    const DataExport none = DataExport::fromJson({});
    QVERIFY(none.id.isEmpty());
    QVERIFY(!none.completedAt.isValid());
}

void TestAccountRecords::fullRecords()
{
    const Profile profile = Profile::fromJson(parse(R"({
        "id": "acc-1", "email": "ada@example.com", "display_name": "Ada", "avatar_url": "https://a/b.png",
        "language": "en", "timezone": "Europe/Berlin", "status": "active",
        "created_at": "2024-03-01T09:30:00Z"})"));
    QCOMPARE(profile.avatarUrl, QStringLiteral("https://a/b.png"));
    QCOMPARE(profile.timezone, QStringLiteral("Europe/Berlin"));
    QCOMPARE(profile.status, QStringLiteral("active"));
    QVERIFY(profile.createdAt.isValid());

    const Device device = Device::fromJson(parse(R"({
        "id": "d-1", "device_name": "desk", "platform": "Linux", "app_id": "com.zentrio.notes",
        "app_version": "1.0.2", "device_fingerprint": "abc", "created_at": "2024-01-01T00:00:00Z"})"));
    QCOMPARE(device.deviceName, QStringLiteral("desk"));
    QCOMPARE(device.appId, QStringLiteral("com.zentrio.notes"));
    QCOMPARE(device.appVersion, QStringLiteral("1.0.2"));
    QCOMPARE(device.deviceFingerprint, QStringLiteral("abc"));
    QVERIFY(device.createdAt.isValid());

    const GroupInvitation invitation = GroupInvitation::fromJson(
        parse(R"({"id": "i", "invited_email": "bob@example.com", "status": "pending"})"));
    QCOMPARE(invitation.invitedEmail, QStringLiteral("bob@example.com"));
    QCOMPARE(invitation.status, QStringLiteral("pending"));

    const DataExport dataExport = DataExport::fromJson(parse(R"({
        "id": "e-1", "status": "completed", "requested_at": "2024-06-01T10:00:00Z",
        "completed_at": "2024-06-01T10:05:00Z", "expires_at": "2024-06-08T10:05:00Z",
        "download_url": "https://example.com/e.zip"})"));
    QCOMPARE(dataExport.status, QStringLiteral("completed"));
    // requested_at (10:00) must come before completed_at (10:05). This checks that both times
    // parsed to real values, not two equal invalid ones.
    QVERIFY(dataExport.requestedAt < dataExport.completedAt);
    QVERIFY(dataExport.expiresAt.isValid());
    QCOMPARE(dataExport.downloadUrl, QStringLiteral("https://example.com/e.zip"));
}

void TestAccountRecords::updateProfileRequest_data()
{
    QTest::addColumn<std::optional<QString>>("displayName");
    QTest::addColumn<std::optional<QString>>("language");
    QTest::addColumn<std::optional<QString>>("timezone");
    QTest::addColumn<QJsonObject>("expected");

    // An unset optional leaves its key out of toJson entirely. A set but empty string is still
    // written, as "", so the server receives an explicit empty value; "nothing set" therefore
    // gives an empty object.
    const std::optional<QString> unset;
    QTest::newRow("nothing set") << unset << unset << unset << QJsonObject();
    QTest::newRow("only language") << unset << std::optional<QString>(QStringLiteral("de")) << unset
                                   << QJsonObject{{"language", "de"}};
    QTest::newRow("empty display name is sent")
        << std::optional<QString>(QString()) << unset << unset << QJsonObject{{"display_name", ""}};
    QTest::newRow("all three") << std::optional<QString>(QStringLiteral("Ada"))
                               << std::optional<QString>(QStringLiteral("en"))
                               << std::optional<QString>(QStringLiteral("UTC"))
                               << QJsonObject{{"display_name", "Ada"},
                                              {"language", "en"},
                                              {"timezone", "UTC"}};
}

void TestAccountRecords::updateProfileRequest()
{
    QFETCH(std::optional<QString>, displayName);
    QFETCH(std::optional<QString>, language);
    QFETCH(std::optional<QString>, timezone);
    QFETCH(QJsonObject, expected);
    UpdateProfileRequest request;
    request.displayName = displayName;
    request.language = language;
    request.timezone = timezone;
    QCOMPARE(request.toJson(), expected);
}

void TestAccountRecords::authenticationRecords()
{
    // The nested "user" object is read into the result's user member, including username and
    // created_at.
    const LoginResult withUser = LoginResult::fromJson(parse(R"({
        "access_token": "a", "refresh_token": "r", "requires_mfa": false,
        "user": {"id": "u-1", "email": "ada@example.com", "display_name": "Ada", "username": "ada",
                 "avatar_url": "x", "created_at": "2024-03-01T09:30:00Z"}})"));
    QCOMPARE(withUser.accessToken, QStringLiteral("a"));
    QCOMPARE(withUser.user.username, QStringLiteral("ada"));
    QVERIFY(withUser.user.createdAt.isValid());

    // With "user" given as a number, the user is left at its defaults. The MFA flag and mfa_token
    // are still read.
    const LoginResult mfa =
        LoginResult::fromJson(parse(R"({"requires_mfa": true, "mfa_token": "m", "user": 5})"));
    QVERIFY(mfa.requiresMfa);
    QCOMPARE(mfa.mfaToken, QStringLiteral("m"));
    QVERIFY(mfa.user.id.isEmpty());

    // require_verification is true only for a JSON boolean true. The string "yes" reads as false.
    QVERIFY(
        RegisterResult::fromJson(parse(R"({"require_verification": true})")).requireVerification);
    QVERIFY(
        !RegisterResult::fromJson(parse(R"({"require_verification": "yes"})")).requireVerification);

    // is_current is read only from a JSON boolean, so the number 1 leaves it false.
    const Session session = Session::fromJson(
        parse(R"({"id": "s", "user_agent": "UA", "ip_address": "192.0.2.1", "is_current": 1})"));
    QCOMPARE(session.userAgent, QStringLiteral("UA"));
    QVERIFY2(!session.isCurrent, "a number is no flag");

    // The provider's slug, display_name and icon_url are read from keys of those names.
    const OAuthProvider provider = OAuthProvider::fromJson(
        parse(R"({"slug": "gh", "display_name": "GitHub", "icon_url": "i"})"));
    QCOMPARE(provider.slug, QStringLiteral("gh"));
    QCOMPARE(provider.iconUrl, QStringLiteral("i"));
}

QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_accountrecords.moc"
