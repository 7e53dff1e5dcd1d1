// SPDX-License-Identifier: MIT
#include <ZentAccount/keychaintokenstore.h>
#include <ZentAccount/tokenmanager.h>

#include <QRandomGenerator>
#include <QTest>

using namespace ZentAccount;

/**
 * The keychain store against a real Secret Service. scripts/test.sh runs the
 * tests inside a private D-Bus session with a throwaway gnome-keyring, so
 * this test really writes, reads and deletes items there. Every run uses its
 * own service name and removes its items again.
 */
class TestKeychainTokenStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void serviceNameHasFixedPrefix();
    void writeReadRemove();
    void writeReplacesValue();
    void removeOfMissingItemSucceeds();
    void clearRemovesBothTokens();
    void tokenManagerRoundTripThroughKeychain();

private:
    QString m_name;
};

void TestKeychainTokenStore::initTestCase()
{
    m_name = QStringLiteral("test.zentaccount.%1").arg(QRandomGenerator::system()->generate());

    // Probe the Secret Service with a store of our own name.
    KeychainTokenStore probe(m_name + QStringLiteral(".probe"));
    probe.setJobTimeout(10000);
    const bool written = probe.write(QStringLiteral("probe"), QStringLiteral("probe"));
    probe.remove(QStringLiteral("probe"));
    if (!written) {
        // Under scripts/test.sh the keyring is there, and a failure is a failure.
        if (qEnvironmentVariableIsSet("GNOME_KEYRING_CONTROL"))
            QFAIL("A gnome-keyring is running for this session, but its Secret Service "
                  "refused the probe item");
        QSKIP("No usable Secret Service on this D-Bus session; run the tests through "
              "scripts/test.sh, which starts a throwaway gnome-keyring");
    }
}

void TestKeychainTokenStore::cleanup()
{
    KeychainTokenStore(m_name).clear();
    KeychainTokenStore(m_name).remove(QStringLiteral("other"));
}

void TestKeychainTokenStore::serviceNameHasFixedPrefix()
{
    QCOMPARE(KeychainTokenStore(QStringLiteral("com.zentrio.notes")).service(),
             QStringLiteral("com.zentrio.com.zentrio.notes"));
}

void TestKeychainTokenStore::writeReadRemove()
{
    KeychainTokenStore store(m_name);
    QVERIFY(store.write(QStringLiteral("other"), QStringLiteral("välue with ünicode")));
    QVERIFY(store.isPersistent());

    // A second store starts with nothing in memory: what it reads comes from the keychain.
    KeychainTokenStore fresh(m_name);
    QCOMPARE(fresh.read(QStringLiteral("other")),
             std::optional<QString>(QStringLiteral("välue with ünicode")));

    QVERIFY(store.remove(QStringLiteral("other")));
    QCOMPARE(fresh.read(QStringLiteral("other")), std::nullopt);
}

void TestKeychainTokenStore::writeReplacesValue()
{
    KeychainTokenStore store(m_name);
    QVERIFY(store.write(QStringLiteral("other"), QStringLiteral("first")));
    QVERIFY(store.write(QStringLiteral("other"), QStringLiteral("second")));
    QCOMPARE(KeychainTokenStore(m_name).read(QStringLiteral("other")),
             std::optional<QString>(QStringLiteral("second")));
}

void TestKeychainTokenStore::removeOfMissingItemSucceeds()
{
    KeychainTokenStore store(m_name);
    QVERIFY(store.remove(QStringLiteral("never-written")));
    QCOMPARE(store.read(QStringLiteral("never-written")), std::nullopt);
    QVERIFY(store.isPersistent());
}

void TestKeychainTokenStore::clearRemovesBothTokens()
{
    KeychainTokenStore store(m_name);
    QVERIFY(store.write(QLatin1String(TokenStore::AccessTokenKey), QStringLiteral("a")));
    QVERIFY(store.write(QLatin1String(TokenStore::RefreshTokenKey), QStringLiteral("r")));
    QVERIFY(store.write(QStringLiteral("other"), QStringLiteral("stays")));
    store.clear();

    KeychainTokenStore fresh(m_name);
    QCOMPARE(fresh.read(QLatin1String(TokenStore::AccessTokenKey)), std::nullopt);
    QCOMPARE(fresh.read(QLatin1String(TokenStore::RefreshTokenKey)), std::nullopt);
    QCOMPARE(fresh.read(QStringLiteral("other")), std::optional<QString>(QStringLiteral("stays")));
}

void TestKeychainTokenStore::tokenManagerRoundTripThroughKeychain()
{
    {
        TokenManager manager(TokenStore::create(m_name));
        manager.store(QStringLiteral("access.token.value"), QStringLiteral("refresh-value"));
    }
    {
        TokenManager manager(TokenStore::create(m_name));
        manager.load();
        QCOMPARE(manager.refreshToken(), QStringLiteral("refresh-value"));
        QVERIFY(manager.hasTokens());
        manager.clear();
    }
    TokenManager manager(TokenStore::create(m_name));
    manager.load();
    QVERIFY(!manager.hasTokens());
}

QTEST_GUILESS_MAIN(TestKeychainTokenStore)
#include "tst_keychaintokenstore.moc"
