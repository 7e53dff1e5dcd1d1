// SPDX-License-Identifier: MIT
#include "accountdebuglog.h"
#include "browserstub.h"
#include "fakeaccountserver.h"
#include "memorytokenstore.h"
#include "outcomes.h"
#include "testtokens.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace ZentAccount;
using namespace AccountTest;

namespace {

// Every log line written while a LogRecorder lives.
QStringList *recordedLines = nullptr;
// Holds the handler that was active before the recorder installed its own, so the destructor can
// restore it and recordLine can still pass every message on to the console.
QtMessageHandler previousHandler = nullptr;

// Copies the message text into the live recorder's list, if there is one, and then forwards the
// message unchanged to the earlier handler, so recording never hides test output.
void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (recordedLines)
        recordedLines->append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Scoped capture of log output: construction starts recording and installs recordLine, and
// destruction restores the earlier handler, so the recorder should live on the stack of one test.
struct LogRecorder
{
    QStringList lines;
    LogRecorder()
    {
        recordedLines = &lines;
        // qInstallMessageHandler returns the handler it replaces; keeping it is what lets the
        // destructor put it back.
        previousHandler = qInstallMessageHandler(recordLine);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(previousHandler);
        // Cleared after restoring the handler so that no later message can write into the
        // recorder's list once it is destroyed.
        recordedLines = nullptr;
    }
};

} // namespace

/**
 * The account client facade: the object graph it builds, the sign-in state
 * and claims it reports, and a whole session from browser sign-in to logout,
 * whose log must never show a token, a password or the callback address.
 */
class TestClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void constructionSendsAndReadsNothing();
    void baseAddressesOfTheThreeClients();
    void platformHeader_data();
    void platformHeader();
    void platformWord_data();
    void platformWord();
    void initializeWithNothingStored();
    void claimsNeedAnUnexpiredToken();
    void signInAndLogoutSignals();
    void generalClientIsIndependent();
    void wholeSessionLogsNoSecret();

private:
    // Every client made here gets its own MemoryTokenStore over the shared m_items, so a second
    // client sees the tokens the first one stored.
    Client *makeClient(const ClientConfig &config);

    FakeAccountServer *m_server = nullptr;
    // Shared token storage: tests seed it through items before initialize and inspect log to see
    // which store calls were made.
    std::shared_ptr<MemoryTokenStore::Shared> m_items;
    Client *m_client = nullptr;
};

void TestClient::initTestCase()
{
    enableAccountDebugLog();
}

void TestClient::init()
{
    // A fresh server for each test keeps recorded requests and handlers from leaking between
    // tests; a failed start fails the test at once.
    m_server = new FakeAccountServer;
    QVERIFY(m_server->start());
    m_items = std::make_shared<MemoryTokenStore::Shared>();
    m_client = makeClient(m_server->clientConfig());
}

void TestClient::cleanup()
{
    // The client goes first because it talks to the server, and requests it still has open must
    // not outlive the server.
    delete m_client;
    delete m_server;
}

Client *TestClient::makeClient(const ClientConfig &config)
{
    return new Client(config, std::make_unique<MemoryTokenStore>(m_items));
}

void TestClient::constructionSendsAndReadsNothing()
{
    // Building the client must neither send a request nor touch the token store; reading state
    // only happens in initialize.
    QCOMPARE(openRequests(m_client), 0);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_items->log.isEmpty());
    QVERIFY(!m_client->isAuthenticated());
    QCOMPARE(m_client->auth()->state(), AuthState::Unknown);
    QVERIFY(m_client->api());
    QVERIFY(m_client->auth());
    QVERIFY(m_client->account());
}

void TestClient::baseAddressesOfTheThreeClients()
{
    m_client->auth()->login(QStringLiteral("a"), QStringLiteral("b"), {});
    m_client->account()->getGroup({});
    // The two calls go to different clients with different base paths, and they may arrive in
    // either order, so the paths are sorted before comparing.
    QTRY_COMPARE(m_server->requests().size(), 2);
    QStringList paths;
    for (const RecordedRequest &request : m_server->requests())
        paths << request.path;
    paths.sort();
    QCOMPARE(paths, QStringList({QStringLiteral("/account/v1/group"),
                                 QStringLiteral("/api/v1/realms/test-realm/auth/login")}));
    // The general API client has no base address until the caller sets one.
    QVERIFY(m_client->api()->baseUrl().isEmpty());
}

void TestClient::platformHeader_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QByteArray>("sent");
#if defined(Q_OS_LINUX)
    // An empty configured value makes the client derive the word from the running kernel, which
    // can only be predicted on Linux.
    QTest::newRow("derived from the system") << QString() << QByteArray("linux");
#endif
    QTest::newRow("configured text sent unchanged") << "Plan 9" << QByteArray("Plan 9");
}

void TestClient::platformHeader()
{
    QFETCH(QString, configured);
    QFETCH(QByteArray, sent);
    ClientConfig config = m_server->clientConfig();
    config.platform = configured;
    std::unique_ptr<Client> client(makeClient(config));
    // The general client needs a base address before get can build a full URL.
    client->api()->setBaseUrl(QUrl(m_server->origin()));
    client->api()->get(QStringLiteral("/sync/v1/ping"), {});
    client->auth()->requestPasswordReset(QStringLiteral("a@example.com"));
    client->account()->getDevices({});
    // One request per client, three in all; every one of them must carry the same platform, app id
    // and version headers.
    QTRY_COMPARE(m_server->requests().size(), 3);
    for (const RecordedRequest &request : m_server->requests()) {
        QCOMPARE(request.header("X-Platform"), sent);
        QCOMPARE(request.header("X-App-Id"), QByteArray("com.zentrio.notes.test"));
        QCOMPARE(request.header("X-App-Version"), QByteArray("1.0.2"));
    }
}

void TestClient::platformWord_data()
{
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("word");
    // platformWord maps darwin in any case to macos and winnt to windows, and lower-cases every
    // other kernel name, as the rows show.
    QTest::newRow("linux") << "linux"
                           << "linux";
    QTest::newRow("darwin") << "darwin"
                            << "macos";
    QTest::newRow("Darwin in capitals") << "Darwin"
                                        << "macos";
    QTest::newRow("winnt") << "winnt"
                           << "windows";
    QTest::newRow("other kernels lower-cased") << "FreeBSD"
                                               << "freebsd";
}

void TestClient::platformWord()
{
    QFETCH(QString, kernel);
    QFETCH(QString, word);
    QCOMPARE(Client::platformWord(kernel), word);
}

void TestClient::initializeWithNothingStored()
{
    QSignalSpy states(m_client, &Client::authStateChanged);
    QSignalSpy claims(m_client, &Client::claimsUpdated);
    m_client->initialize();
    // With an empty store, initialize settles on exactly one state change, to Unauthenticated, and
    // announces no claims.
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().first().value<AuthState>(), AuthState::Unauthenticated);
    QCOMPARE(claims.count(), 0);
}

void TestClient::claimsNeedAnUnexpiredToken()
{
    const QJsonObject znt{{"group_id", "g-7"}, {"role", "owner"}};
    // A token that expired ten seconds ago must yield empty claims both before and after
    // initialize.
    m_items->items.insert(QStringLiteral("zentrio_access_token"),
                          makeAccessToken(-10, QStringLiteral("u-1"), znt));
    QCOMPARE(m_client->claims().groupId, QString()); // before initialize
    m_client->initialize();
    QCOMPARE(m_client->claims().groupId, QString()); // expired

    // A second client reads the same shared items, now holding a token valid for ten more minutes,
    // so its claims carry g-7 and the owner role.
    std::unique_ptr<Client> fresh(makeClient(m_server->clientConfig()));
    m_items->items.insert(QStringLiteral("zentrio_access_token"),
                          makeAccessToken(600, QStringLiteral("u-1"), znt));
    fresh->initialize();
    QVERIFY(fresh->isAuthenticated());
    QCOMPARE(fresh->claims().groupId, QStringLiteral("g-7"));
    QVERIFY(fresh->claims().isOwner());
}

void TestClient::signInAndLogoutSignals()
{
    // Tokens the server issues from here on carry group g-1 and the member role, which the
    // announced claims must echo.
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
    m_client->initialize();
    QStringList events;
    ZntClaims announced;
    connect(m_client, &Client::authStateChanged, this,
            [&events](AuthState state) { events << QStringLiteral("state %1").arg(int(state)); });
    connect(m_client, &Client::claimsUpdated, this, [&](const ZntClaims &claims) {
        events << QStringLiteral("claims");
        announced = claims;
    });

    bool signedIn = false;
    m_client->auth()->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(),
                            [&signedIn](const LoginResult &) { signedIn = true; });
    QTRY_VERIFY(signedIn);
    // Sign-in emits the state change first and the claims after it.
    QCOMPARE(events, QStringList({QStringLiteral("state 3"), QStringLiteral("claims")}));
    QCOMPARE(announced.groupId, QStringLiteral("g-1"));
    QVERIFY(m_client->isAuthenticated());

    events.clear();
    m_client->auth()->logout();
    // Logout acts at once, with no wait needed; it emits only a state change and clears the
    // claims, with no claims signal.
    QCOMPARE(events, QStringList({QStringLiteral("state 1")}));
    QVERIFY(!m_client->isAuthenticated());
    QCOMPARE(m_client->claims().groupId, QString());
}

void TestClient::generalClientIsIndependent()
{
    ApiClient *api = m_client->api();
    // Pointing the general client at the sync path must not move the auth or account clients off
    // their own bases.
    api->setBaseUrl(QUrl(m_server->origin() + QStringLiteral("/sync/v1")));
    QCOMPARE(m_client->api(), api);
    m_client->account()->getGroup({});
    m_client->auth()->requestPasswordReset(QStringLiteral("a@example.com"));
    QTRY_COMPARE(m_server->requests().size(), 2);
    for (const RecordedRequest &request : m_server->requests())
        QVERIFY(!request.path.startsWith(QLatin1String("/sync/v1")));
}

void TestClient::wholeSessionLogsNoSecret()
{
    // Records the page the client asks to open, so the test can visit it as a user's browser
    // would.
    BrowserStub browser;
    LogRecorder log;
    m_client->api()->setBaseUrl(QUrl(m_server->origin() + QStringLiteral("/sync/v1")));
    // The pull endpoint answers 200 with an empty JSON body, so a request succeeds whenever the
    // client holds a usable token.
    m_server->setHandler("GET", QStringLiteral("/sync/v1/pull"),
                         [](const RecordedRequest &) { return FakeReply::json(200, {}); });
    m_client->initialize();

    // Browser sign-in.
    m_client->auth()->showLogin();
    const QUrl page = browser.lastOpened();
    const QString callback =
        QUrlQuery(page).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // Visiting the page makes the server redirect to the callback, after which the client signs in
    // asynchronously.
    QCOMPARE(browser.visit(page).status, 200);
    QTRY_VERIFY(m_client->isAuthenticated());
    QStringList secrets{FakeAccountServer::userPassword(), callback,
                        m_items->items.value(QStringLiteral("zentrio_access_token")),
                        m_items->items.value(QStringLiteral("zentrio_refresh_token"))};
    QCOMPARE(secrets.size(), 4);
    // Guards the later checks: an empty secret would be skipped, so all four collected values must
    // be present.
    QVERIFY(!secrets.contains(QString()));

    // Password sign-in and a password change.
    bool loggedIn = false;
    m_client->auth()->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(),
                            [&](const LoginResult &result) {
                                // Tokens from the password sign-in are added to the list as well.
                                secrets << result.accessToken << result.refreshToken;
                                loggedIn = true;
                            });
    QTRY_VERIFY(loggedIn);
    bool changed = false;
    m_client->auth()->changePassword(FakeAccountServer::userPassword(),
                                     QStringLiteral("n3w-s3cret-pw"),
                                     [&changed](bool) { changed = true; });
    QTRY_VERIFY(changed);
    secrets << QStringLiteral("n3w-s3cret-pw");

    // An expired token refreshed before a request, then a refresh that fails.
    m_server->setAccessTokenLifetime(20);
    const FakeAccountServer::Tokens shortLived = m_server->issueTokens();
    secrets << shortLived.access << shortLived.refresh;
    m_client->auth()->handleOAuthCallback(
        QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                 .arg(shortLived.access, shortLived.refresh)));
    m_server->setAccessTokenLifetime(3600);
    auto pulled = std::make_shared<JsonOutcome>();
    m_client->api()->get(QStringLiteral("/pull"), capture(pulled));
    QTRY_COMPARE(pulled->calls, 1);
    QVERIFY(pulled->ok);

    // With refresh tokens revoked and an access token five seconds past expiry, the refresh
    // attempt is refused and the request ends with 401.
    m_server->revokeRefreshTokens();
    m_client->auth()->handleOAuthCallback(
        QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                 .arg(makeAccessToken(-5), QStringLiteral("revoked-refresh-token"))));
    secrets << QStringLiteral("revoked-refresh-token");
    auto refused = std::make_shared<JsonOutcome>();
    m_client->api()->get(QStringLiteral("/pull"), capture(refused));
    QTRY_COMPARE(refused->calls, 1);
    QCOMPARE(refused->status, 401);

    m_client->auth()->logout();

    // The refresh steps must have produced at least three log lines, or the checks below would
    // pass on an empty log.
    QVERIFY2(log.lines.size() >= 3, "the refresh lines were written");
    for (const QString &line : qAsConst(log.lines)) {
        for (const QString &secret : qAsConst(secrets)) {
            // Empty values are skipped because every string contains the empty string.
            if (!secret.isEmpty())
                QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("logged: ") + line));
        }
        // These generic patterns also catch token query strings and local addresses whose values
        // were not collected above.
        QVERIFY2(!line.contains(QLatin1String("token=")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("localhost:")), qPrintable(line));
    }
}

QTEST_MAIN(TestClient)
#include "tst_zentaccountclient.moc"
