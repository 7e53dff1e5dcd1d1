// SPDX-License-Identifier: MIT
#include "state/serviceconfig.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

namespace {

// Pairs an environment variable's name with the value the configuration falls back to when it is
// unset or empty.
struct Variable
{
    const char *name;
    const char *defaultValue;
};

// The six variables the configuration reads. environmentRule_data builds its rows from this table,
// and cleanup unsets each entry.
const Variable Variables[] = {
    {"AUTH_BASE_URL", "https://auth.zentrio.com"},
    {"ACCOUNT_API_URL", "https://api.zentrio.com/account/v1"},
    {"SYNC_API_URL", "https://api.zentrio.com/notes/v1"},
    {"AUTH_REALM_SLUG", "zentrio"},
    {"AUTH_CLIENT_ID", "7c3e9a41d2b84f06a5e1c8d93f2b6047"},
    {"ACCOUNT_PORTAL_URL", "https://account.zentrio.com"},
};

/// The value that a variable sets: a configuration field or the sync address.
QString valueOf(const QString &variable)
{
    // The configuration is read afresh on each call, so it reflects the environment at that
    // moment. Any name not matched below falls through to the portal address.
    const ZentAccount::ClientConfig config = ServiceConfig::accountConfig();
    if (variable == QLatin1String("AUTH_BASE_URL"))
        return config.authBaseUrl;
    if (variable == QLatin1String("ACCOUNT_API_URL"))
        return config.accountApiUrl;
    if (variable == QLatin1String("SYNC_API_URL"))
        return ServiceConfig::syncApiUrl();
    if (variable == QLatin1String("AUTH_REALM_SLUG"))
        return config.realm;
    if (variable == QLatin1String("AUTH_CLIENT_ID"))
        return config.clientId;
    return config.accountPortalUrl;
}

} // namespace

/** The account and sync configuration: built-in defaults and the environment rule. */
class TestServiceConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void defaults();
    void environmentRule_data();
    void environmentRule();
};

void TestServiceConfig::initTestCase()
{
    // defaults expects config.appVersion to equal this application version.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2"));
}

void TestServiceConfig::cleanup()
{
    // Unsetting every variable after each test function and row keeps one row's value from leaking
    // into the next.
    for (const Variable &variable : Variables)
        qunsetenv(variable.name);
}

void TestServiceConfig::defaults()
{
    const ZentAccount::ClientConfig config = ServiceConfig::accountConfig();
    QCOMPARE(config.authBaseUrl, QStringLiteral("https://auth.zentrio.com"));
    QCOMPARE(config.realm, QStringLiteral("zentrio"));
    QCOMPARE(config.accountApiUrl, QStringLiteral("https://api.zentrio.com/account/v1"));
    // The client id is checked only for its shape: 32 lowercase hexadecimal characters.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(config.clientId).hasMatch());
    QCOMPARE(config.appId, QStringLiteral("com.zentrio.notes"));
    QCOMPARE(config.appName, QStringLiteral("Zentrio Notes"));
    QCOMPARE(config.appVersion, QStringLiteral("1.0.2"));
    // No platform is set by default.
    QVERIFY(config.platform.isEmpty());
    QCOMPARE(config.accountPortalUrl, QStringLiteral("https://account.zentrio.com"));
    QCOMPARE(ServiceConfig::syncApiUrl(), QStringLiteral("https://api.zentrio.com/notes/v1"));
}

void TestServiceConfig::environmentRule_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("expected");

    // Each variable gets four rows, 24 in all. An empty value counts as unset and falls back to
    // the default, while a set value is returned unchanged.
    for (const Variable &entry : Variables) {
        const QString name = QLatin1String(entry.name);
        const QString fallback = QLatin1String(entry.defaultValue);
        QTest::addRow("%s unset", entry.name) << name << QByteArray() << false << fallback;
        QTest::addRow("%s empty", entry.name) << name << QByteArray("") << true << fallback;
        QTest::addRow("%s set", entry.name) << name << QByteArray("http://127.0.0.1:8080/x") << true
                                            << QStringLiteral("http://127.0.0.1:8080/x");
        // Taken as it is: UTF-8, blanks kept, nothing checked.
        QTest::addRow("%s untrimmed UTF-8", entry.name)
            << name << QByteArray(" caf\xc3\xa9 ") << true << QString::fromUtf8(" caf\xc3\xa9 ");
    }
}

void TestServiceConfig::environmentRule()
{
    QFETCH(QString, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, set);
    QFETCH(QString, expected);
    // Unset rows set nothing, and cleanup has left the variable absent.
    if (set)
        qputenv(variable.toLatin1().constData(), value);
    QCOMPARE(valueOf(variable), expected);

    // The other five keep their defaults.
    for (const Variable &other : Variables) {
        // Every variable other than the row's must still read its default, so each variable
        // affects only its own field.
        if (variable != QLatin1String(other.name))
            QCOMPARE(valueOf(QLatin1String(other.name)), QLatin1String(other.defaultValue));
    }
}

// Runs the slots with a QCoreApplication, without any GUI application object.
QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_serviceconfig.moc"
