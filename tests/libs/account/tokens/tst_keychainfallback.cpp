// SPDX-License-Identifier: MIT
#include <ZentAccount/keychaintokenstore.h>
#include <ZentAccount/tokenmanager.h>

#include <QRegularExpression>
#include <QTest>

using namespace ZentAccount;

/**
 * The keychain store on a system where no Secret Service can be reached: it
 * keeps the tokens in memory for the run, says so once in the log, and never
 * writes them anywhere else. The test points the session bus at nothing
 * before any D-Bus connection is made in this process.
 */
class TestKeychainFallback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keepsTokensInMemoryAndLogsOnce();
};

void TestKeychainFallback::initTestCase()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentaccount-test-bus");
}

void TestKeychainFallback::keepsTokensInMemoryAndLogsOnce()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^KeychainTokenStore: the Secret Service is not usable \\(.*\\); "
                             "sign-in tokens are kept in memory for this run only$")));
    TokenManager manager(TokenStore::create(QStringLiteral("test.zentaccount.fallback")));
    manager.load();
    QVERIFY(!manager.hasTokens());

    const QString access = QStringLiteral("secret-access-token");
    manager.store(access, QStringLiteral("secret-refresh-token"));
    QCOMPARE(manager.refreshToken(), QStringLiteral("secret-refresh-token"));

    KeychainTokenStore store(QStringLiteral("test.zentaccount.fallback"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KeychainTokenStore: ")));
    QVERIFY2(!store.write(QStringLiteral("other"), QStringLiteral("in memory")),
             "a value kept only in memory is not reported as stored");
    QVERIFY(!store.isPersistent());
    QCOMPARE(store.read(QStringLiteral("other")),
             std::optional<QString>(QStringLiteral("in memory")));
    QVERIFY(store.remove(QStringLiteral("other")));
    QCOMPARE(store.read(QStringLiteral("other")), std::nullopt);
    store.write(QStringLiteral("again"), QStringLiteral("x")); // no second log line
}

QTEST_GUILESS_MAIN(TestKeychainFallback)
#include "tst_keychainfallback.moc"
