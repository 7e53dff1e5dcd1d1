// SPDX-License-Identifier: MIT
#include "testtokens.h"

#include <ZentAccount/deviceinfo.h>
#include <ZentAccount/zntclaims.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

using namespace ZentAccount;
using AccountTest::makeJwt;

/** The group claims read from an access token, and the device's name, platform and fingerprint. */
class TestIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void claimsFromToken_data();
    void claimsFromToken();
    void deviceInfo();
};

// Each row gives a token and the group id, role, membership and ownership expected from it. Rows
// that yield no claim expect null QStrings and both flags false.
void TestIdentity::claimsFromToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("groupId");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("member");
    QTest::addColumn<bool>("owner");

    // Wraps one znt value as custom.znt in a payload whose other claim is always sub "u-1", so the
    // rows differ only in that claim.
    const auto withZnt = [](const QJsonValue &znt) {
        return makeJwt({{"sub", "u-1"}, {"custom", QJsonObject{{"znt", znt}}}});
    };
    QTest::newRow("owner of g1") << withZnt(QJsonObject{{"group_id", "g1"}, {"role", "owner"}})
                                 << "g1"
                                 << "owner" << true << true;
    QTest::newRow("member") << withZnt(QJsonObject{{"group_id", "g1"}, {"role", "member"}}) << "g1"
                            << "member" << true << false;
    // The role is kept exactly as written and membership still holds, but "Owner" does not make
    // isOwner() true: the comparison is case-sensitive.
    QTest::newRow("role is case-sensitive")
        << withZnt(QJsonObject{{"group_id", "g1"}, {"role", "Owner"}}) << "g1"
        << "Owner" << true << false;
    // A numeric group_id is not read as a string, so groupId is null and member is false. Yet
    // owner is expected true, so ownership rests on the role alone, not on membership.
    QTest::newRow("group id as a number")
        << withZnt(QJsonObject{{"group_id", 5}, {"role", "owner"}}) << QString() << "owner" << false
        << true;
    QTest::newRow("empty znt object")
        << withZnt(QJsonObject()) << QString() << QString() << false << false;
    QTest::newRow("znt not an object")
        << withZnt(QJsonValue("g1")) << QString() << QString() << false << false;
    QTest::newRow("custom not an object")
        << makeJwt({{"custom", "x"}}) << QString() << QString() << false << false;
    QTest::newRow("no custom") << makeJwt({{"sub", "u-1"}}) << QString() << QString() << false
                               << false;
    // A token without a dot, one whose middle segment is not JSON, and an empty token all give the
    // same empty claims as a token with no custom object, with no error to check.
    QTest::newRow("no dot") << QStringLiteral("opaque") << QString() << QString() << false << false;
    QTest::newRow("payload not JSON")
        << QStringLiteral("h.bm90IGpzb24.s") << QString() << QString() << false << false;
    QTest::newRow("empty token") << QString() << QString() << QString() << false << false;
}

void TestIdentity::claimsFromToken()
{
    QFETCH(QString, token);
    QFETCH(QString, groupId);
    QFETCH(QString, role);
    QFETCH(bool, member);
    QFETCH(bool, owner);

    // All four results are compared for every row, so each row also pins how a malformed token's
    // fields fall back.
    const ZntClaims claims = ZntClaims::fromAccessToken(token);
    QCOMPARE(claims.groupId, groupId);
    QCOMPARE(claims.role, role);
    QCOMPARE(claims.isGroupMember(), member);
    QCOMPARE(claims.isOwner(), owner);
}

void TestIdentity::deviceInfo()
{
    // The device name must be the host name as is. The platform text is only checked on Linux,
    // where it must be "Linux".
    QCOMPARE(DeviceInfo::deviceName(), QSysInfo::machineHostName());
#if defined(Q_OS_LINUX)
    QCOMPARE(DeviceInfo::platform(), QStringLiteral("Linux"));
#endif
    const QString fingerprint = DeviceInfo::fingerprint();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fingerprint).hasMatch());
    // Rebuilds the expected fingerprint from the host name alone: SHA-256 of its UTF-8 bytes,
    // hex-encoded to 64 lowercase characters, of which the first 32 are kept.
    const QByteArray digest =
        QCryptographicHash::hash(QSysInfo::machineHostName().toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    QCOMPARE(fingerprint, QString::fromLatin1(digest.left(32)));
    // A second call must give the same text, so the fingerprint stays stable between calls.
    QCOMPARE(DeviceInfo::fingerprint(), fingerprint);
}

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
