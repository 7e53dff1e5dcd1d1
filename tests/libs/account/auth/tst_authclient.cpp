// SPDX-License-Identifier: MIT
#include "fakeaccountserver.h"
#include "memorytokenstore.h"
#include "outcomes.h"
#include "signintestcase.h"
#include "testtokens.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QSignalSpy>
#include <QTest>

using namespace ZentAccount;
using namespace AccountTest;

/**
 * The sign-in client against the fake authentication API: the start-up
 * decision, password sign-in with a second factor, registration, refresh,
 * logout, the user record, password change and sessions.
 */
class TestAuthClient : public SignInTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from a fresh sign-in fixture. If startSignIn() fails, the test stops here
    // and never runs against a half-built client.
    void init();
    // Paired with init(). stopSignIn() tears down the fixture, so no client, server or stored
    // token carries over into the next test.
    void cleanup();

    void initialize_data();
    void initialize();
    void startupRefreshDoesNotOverrideSignIn();

    void loginSignsIn();
    void loginRejectedChangesNothing();
    void loginWithSecondFactor();
    void mfaVerifyWithoutAccessTokenFails();
    void mfaVerifyWithoutRefreshTokenKeepsTheHeldOne();
    void registerAccount_data();
    void registerAccount();
    void mfaSendCodeAndPasswordReset();

    void refreshToken_data();
    void refreshToken();

    void logoutSignsOutAtOnce();
    void logoutWithExpiredTokenRefreshesFirst_data();
    void logoutWithExpiredTokenRefreshesFirst();
    void logoutWhileSignedOut();
    void lateRefreshAfterLogoutStoresNothing();
    void lateLoginAfterLogoutStoresNothing();

private:
    // Signs in without a password round trip. It hands server-issued tokens straight to the
    // callback handler, so later refresh and logout requests carry tokens the fake server knows.
    void signInDirectly();
};

void TestAuthClient::init()
{
    QVERIFY(startSignIn());
}

void TestAuthClient::cleanup()
{
    stopSignIn();
}

void TestAuthClient::signInDirectly()
{
    // The tokens must come from the fake server rather than makeAccessToken(). Otherwise the
    // server would refuse the refresh token in later refresh and logout checks.
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    // Both tokens ride in the query of a callback address. The method is called directly, so no
    // listener, browser or state check takes part.
    m_auth->handleOAuthCallback(QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1"
                                                    "&refresh_token=%2")
                                         .arg(tokens.access, tokens.refresh)));
    // QCOMPARE rather than QTRY_COMPARE: handling the callback must sign in synchronously, before
    // any event loop turn.
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
}

// Each row seeds the store, then checks the state right after initialize() and after the event
// loop settles. A positive lifetime is seconds until expiry, a negative one is seconds since. A
// refresh value of "valid" is swapped for a real server token; "refused" is stored as written, and
// the server never issued it.
void TestAuthClient::initialize_data()
{
    QTest::addColumn<int>("accessLifetime"); // 0: no access token stored
    QTest::addColumn<QString>("refresh");    // "valid": one the server issued
    QTest::addColumn<AuthState>("atOnce");
    QTest::addColumn<AuthState>("finally");

    QTest::newRow("nothing stored")
        << 0 << QString() << AuthState::Unauthenticated << AuthState::Unauthenticated;
    QTest::newRow("valid access token")
        << 600 << "valid" << AuthState::Authenticated << AuthState::Authenticated;
    // With a 600 s lifetime the token is kept as is, but with 20 s it is refreshed at start-up. So
    // the client waits in Unknown until the refresh answers, then ends Authenticated.
    QTest::newRow("access expiring in 20 s is refreshed")
        << 20 << "valid" << AuthState::Unknown << AuthState::Authenticated;
    // With only a refresh token there is nothing to trust yet. The client stays Unknown until the
    // server answers the refresh.
    QTest::newRow("only a refresh token")
        << 0 << "valid" << AuthState::Unknown << AuthState::Authenticated;
    // An expired access token plus a refresh token the server refuses: Unknown while the refresh
    // runs, then Unauthenticated once it is rejected.
    QTest::newRow("refresh token refused")
        << -60 << "refused" << AuthState::Unknown << AuthState::Unauthenticated;
    // An expired access token with nothing to refresh it with is settled at once, with no request
    // sent.
    QTest::newRow("expired access, no refresh token")
        << -60 << QString() << AuthState::Unauthenticated << AuthState::Unauthenticated;
}

// Seeds the store directly through the memory map and checks both the synchronous and the final
// decision of initialize(). It also checks how many state changes are announced.
void TestAuthClient::initialize()
{
    QFETCH(int, accessLifetime);
    QFETCH(QString, refresh);
    QFETCH(AuthState, atOnce);
    QFETCH(AuthState, finally);

    // The literal "valid" only picks the row kind. It must be replaced before storing, because the
    // server accepts only tokens it issued.
    if (refresh == QLatin1String("valid"))
        refresh = m_server->issueTokens().refresh;
    // These keys are where the token manager looks on start-up. Writing into m_items bypasses
    // TokenManager::store, as a previous run would have left them.
    if (accessLifetime != 0)
        m_items->items.insert(QStringLiteral("zentrio_access_token"),
                              makeAccessToken(accessLifetime));
    if (!refresh.isEmpty())
        m_items->items.insert(QStringLiteral("zentrio_refresh_token"), refresh);

    // The spy is attached before initialize() so that a decision made synchronously inside it is
    // also counted.
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    m_auth->initialize();
    // Checked without waiting: this is the decision initialize() makes before any reply can
    // arrive.
    QCOMPARE(m_auth->state(), atOnce);
    QTRY_COMPARE(m_auth->state(), finally);
    // Waiting for every request to close means no late reply can still emit a state change after
    // the count below.
    QTRY_COMPARE(openRequests(m_authApi), 0);
    // Exactly one change in every row: Unknown is never announced, only the settled state. That
    // holds even when a refresh was in between.
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().first().value<AuthState>(), finally);

    if (finally == AuthState::Unauthenticated && !refresh.isEmpty()) {
        // A failed start-up refresh keeps the tokens, so the next start tries again.
        QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")), refresh);
    }
}

// A start-up refresh is held at the server while the user signs in by callback. When the refused
// refresh finally fails, it must neither sign the user out nor touch the new tokens.
void TestAuthClient::startupRefreshDoesNotOverrideSignIn()
{
    // "refused" is not a token the server issued, so this refresh is bound to fail once released.
    m_items->items.insert(QStringLiteral("zentrio_refresh_token"), QStringLiteral("refused"));
    // The held route keeps the refresh request unanswered until releaseHeld(), which fixes the
    // order of events in this test.
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/token/refresh"),
                           RouteBehaviour::held());
    m_auth->initialize();
    QCOMPARE(m_auth->state(), AuthState::Unknown);

    // The sign-in lands while the start-up refresh is still in flight.
    signInDirectly();
    const QString signedIn = m_tokens->accessToken();
    // Waits until the refresh has really reached the server. A release before that would find
    // nothing held and the ordering would be lost.
    QTRY_COMPARE(m_server->heldRequests(), 1);
    m_server->releaseHeld(); // the start-up refresh fails only now
    QTRY_COMPARE(m_server->heldRequests(), 0);
    // Waits until the client has handled the failed reply, so the checks below see its reaction
    // rather than the state before it.
    QTRY_COMPARE(openRequests(m_authApi), 0);
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
    QCOMPARE(m_tokens->accessToken(), signedIn);
}

// A password login sends the credentials, stores the tokens and announces the sign-in. The state
// change is emitted before loginSucceeded, so handlers of the latter already see Authenticated.
void TestAuthClient::loginSignsIn()
{
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    QStringList order;
    connect(m_auth, &AuthClient::stateChanged, this,
            [&order] { order << QStringLiteral("state"); });
    connect(m_auth, &AuthClient::loginSucceeded, this, [&order] { order << QStringLiteral("ok"); });

    // An optional tells "callback not called yet" apart from an empty result, and QTRY_VERIFY
    // waits on it.
    std::optional<LoginResult> result;
    m_auth->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(),
                  [&result](const LoginResult &r) { result = r; });
    QTRY_VERIFY(result.has_value());

    // The login must be the first request the server records. Nothing, not even a refresh, goes
    // out before it.
    const RecordedRequest request = m_server->requests().constFirst();
    QCOMPARE(request.path, FakeAccountServer::authPath("/auth/login"));
    // QJsonObject equality also rules out extra keys, so the body holds exactly identifier,
    // password and client_id.
    QCOMPARE(request.json(), QJsonObject({{"identifier", FakeAccountServer::userEmail()},
                                          {"password", FakeAccountServer::userPassword()},
                                          {"client_id", FakeAccountServer::ClientId}}));
    // No bearer token is attached to the login request.
    QVERIFY(!request.hasHeader("Authorization"));

    QVERIFY(!result->requiresMfa);
    QCOMPARE(result->user.email, FakeAccountServer::userEmail());
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
    // The access token from the result is the one the token manager now holds, and the refresh
    // token has been written to the store under its key.
    QCOMPARE(m_tokens->accessToken(), result->accessToken);
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")), result->refreshToken);
    // One stateChanged followed by one loginSucceeded, in that order and once each.
    QCOMPARE(order, QStringList({QStringLiteral("state"), QStringLiteral("ok")}));
    QCOMPARE(states.count(), 1);
    QCOMPARE(succeeded.count(), 1);
}

// A 401 from the login route leaves the client untouched. The callback still runs with an empty
// result, and the state stays at the fixture's initial Unknown.
void TestAuthClient::loginRejectedChangesNothing()
{
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/login"),
                           RouteBehaviour::forced(FakeReply::json(401, {{"detail", "nope"}})));
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    QSignalSpy failed(m_auth, &AuthClient::loginFailed);
    std::optional<LoginResult> result;
    m_auth->login(QStringLiteral("x"), QStringLiteral("y"),
                  [&result](const LoginResult &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->requiresMfa);
    QVERIFY(result->accessToken.isEmpty());
    QVERIFY(result->refreshToken.isEmpty());
    QCOMPARE(m_auth->state(), AuthState::Unknown);
    // A sum of zero means none of the three signals fired. A rejected password login reports only
    // through its callback and does not emit loginFailed.
    QCOMPARE(states.count() + succeeded.count() + failed.count(), 0);
    // Nothing was written to the store.
    QVERIFY(m_items->items.isEmpty());
}

void TestAuthClient::loginWithSecondFactor()
{
    // A server answering "requires_mfa" with tokens: the tokens are ignored.
    m_server->setBehaviour(
        "POST", FakeAccountServer::authPath("/auth/login"),
        RouteBehaviour::forced(FakeReply::json(200, {{"requires_mfa", true},
                                                     {"mfa_token", FakeAccountServer::mfaToken()},
                                                     {"access_token", makeAccessToken(600)}}),
                               1));
    std::optional<LoginResult> result;
    m_auth->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(),
                  [&result](const LoginResult &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    // The client waits for the second factor and passes the mfa token to the caller. It does not
    // store the access token the reply also carried.
    QCOMPARE(m_auth->state(), AuthState::MfaRequired);
    QCOMPARE(result->mfaToken, FakeAccountServer::mfaToken());
    QVERIFY(m_items->items.isEmpty());

    // A wrong code keeps the state.
    std::optional<bool> verified;
    // "000000" is not the fake server's code, so verification fails. The state stays MfaRequired
    // so the user can try again.
    m_auth->mfaVerify(FakeAccountServer::mfaToken(), QStringLiteral("000000"),
                      [&verified](bool ok) { verified = ok; });
    QTRY_VERIFY(verified.has_value());
    QVERIFY(!*verified);
    QCOMPARE(m_auth->state(), AuthState::MfaRequired);

    // Created after the failed attempt, so the count below covers only the successful
    // verification.
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    verified.reset();
    m_auth->mfaVerify(FakeAccountServer::mfaToken(), FakeAccountServer::mfaCode(),
                      [&verified](bool ok) { verified = ok; });
    QTRY_VERIFY(verified.has_value());
    QVERIFY(*verified);
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
    QCOMPARE(succeeded.count(), 1);
    QVERIFY(!m_tokens->accessToken().isEmpty());

    // constLast picks the successful verification. Its body adds method "totp" and the client id,
    // though the caller passed only the token and code.
    const QJsonObject body =
        m_server->requestsTo(FakeAccountServer::authPath("/auth/mfa/verify")).constLast().json();
    QCOMPARE(body, QJsonObject({{"mfa_token", FakeAccountServer::mfaToken()},
                                {"code", FakeAccountServer::mfaCode()},
                                {"method", "totp"},
                                {"client_id", FakeAccountServer::ClientId}}));
}

// A 2xx verification reply without an access token counts as a failure. The earlier sign-in is
// signed in first so there is a session to lose, and it must survive in memory and in the store.
void TestAuthClient::mfaVerifyWithoutAccessTokenFails()
{
    signInDirectly();
    const QString access = m_tokens->accessToken();
    const QString refresh = m_tokens->refreshToken();
    // The forced reply has an empty refresh token and no access token at all.
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/mfa/verify"),
                           RouteBehaviour::forced(FakeReply::json(200, {{"refresh_token", ""}})));
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    std::optional<bool> verified;
    m_auth->mfaVerify(FakeAccountServer::mfaToken(), FakeAccountServer::mfaCode(),
                      [&verified](bool ok) { verified = ok; });
    QTRY_VERIFY(verified.has_value());
    QVERIFY(!*verified);
    QCOMPARE(succeeded.count(), 0);
    QCOMPARE(m_tokens->accessToken(), access);
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")), refresh);
}

// A verification reply with only an access token replaces the access token. It keeps the refresh
// token the manager already held, in memory and in the store.
void TestAuthClient::mfaVerifyWithoutRefreshTokenKeepsTheHeldOne()
{
    // An empty access token with a refresh token: only the refresh token is held before the
    // verification.
    m_tokens->store(QString(), QStringLiteral("held-refresh"));
    const QString access = makeAccessToken(600);
    m_server->setBehaviour(
        "POST", FakeAccountServer::authPath("/auth/mfa/verify"),
        RouteBehaviour::forced(FakeReply::json(200, {{"access_token", access}})));
    std::optional<bool> verified;
    m_auth->mfaVerify(FakeAccountServer::mfaToken(), FakeAccountServer::mfaCode(),
                      [&verified](bool ok) { verified = ok; });
    QTRY_VERIFY(verified.has_value());
    QVERIFY(*verified);
    QCOMPARE(m_tokens->accessToken(), access);
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")),
             QStringLiteral("held-refresh"));
}

// Rows vary whether a display name is given and whether the server demands verification before
// signing in.
void TestAuthClient::registerAccount_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("requireVerification");
    QTest::newRow("with display name") << QStringLiteral("Grace") << false;
    QTest::newRow("without display name") << QString() << false;
    QTest::newRow("verification first") << QStringLiteral("Grace") << true;
}

void TestAuthClient::registerAccount()
{
    QFETCH(QString, displayName);
    QFETCH(bool, requireVerification);
    // The server's setting decides whether registration answers with tokens or asks for
    // verification first.
    m_server->setRequireVerification(requireVerification);

    std::optional<RegisterResult> result;
    m_auth->registerAccount(QStringLiteral("grace@example.com"), QStringLiteral("pw"), displayName,
                            [&result](const RegisterResult &r) { result = r; });
    QTRY_VERIFY(result.has_value());

    const QJsonObject body = m_server->requests().constFirst().json();
    // display_name is sent only for a non-empty name. An empty name is left out rather than sent
    // as "".
    QCOMPARE(body.contains(QLatin1String("display_name")), !displayName.isEmpty());
    QCOMPARE(body.value(QLatin1String("client_id")).toString(),
             QLatin1String(FakeAccountServer::ClientId));
    // Verification first means no sign-in and no stored tokens. Otherwise registration signs in
    // and stores the tokens it got.
    QCOMPARE(result->requireVerification, requireVerification);
    QCOMPARE(m_auth->isAuthenticated(), !requireVerification);
    QCOMPARE(m_items->items.isEmpty(), requireVerification);
}

// Both calls take no callback. The test waits until both requests reached the server, then checks
// each body by path, so their order does not matter.
void TestAuthClient::mfaSendCodeAndPasswordReset()
{
    m_auth->mfaSendCode(FakeAccountServer::mfaToken(), QStringLiteral("email"));
    m_auth->requestPasswordReset(QStringLiteral("ada@example.com"));
    QTRY_COMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requestsTo(FakeAccountServer::authPath("/auth/mfa/send-code"))
                 .constFirst()
                 .json(),
             QJsonObject({{"mfa_token", FakeAccountServer::mfaToken()}, {"method", "email"}}));
    QCOMPARE(m_server->requestsTo(FakeAccountServer::authPath("/auth/password-reset/request"))
                 .constFirst()
                 .json(),
             QJsonObject({{"email", "ada@example.com"}}));
}

// "issue" keeps the server's default route, which issues new tokens. The other answers force a
// status, drop the connection or send empty tokens. Only an explicit 400 or 401 refusal ends the
// session; other failures report false but keep it.
void TestAuthClient::refreshToken_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("signedOut");

    QTest::newRow("new tokens") << "issue" << true << false;
    QTest::newRow("refused with 401") << "401" << false << true;
    QTest::newRow("refused with 400") << "400" << false << true;
    QTest::newRow("server error keeps the session") << "500" << false << false;
    QTest::newRow("network failure keeps the session") << "drop" << false << false;
    QTest::newRow("2xx without access token keeps the session") << "empty" << false << false;
}

void TestAuthClient::refreshToken()
{
    QFETCH(QString, answer);
    QFETCH(bool, ok);
    QFETCH(bool, signedOut);

    signInDirectly();
    const QString refresh = m_tokens->refreshToken();
    const QString refreshPath = FakeAccountServer::authPath("/auth/token/refresh");
    // The row name is also the forced status code, read back with toInt(). The reply body is an
    // empty JSON object.
    if (answer == QLatin1String("401") || answer == QLatin1String("400") ||
        answer == QLatin1String("500")) {
        m_server->setBehaviour("POST", refreshPath,
                               RouteBehaviour::forced(FakeReply::json(answer.toInt(), {})));
    } else if (answer == QLatin1String("drop")) {
        m_server->setBehaviour("POST", refreshPath, RouteBehaviour::dropped());
    } else if (answer == QLatin1String("empty")) {
        m_server->setBehaviour("POST", refreshPath,
                               RouteBehaviour::forced(FakeReply::json(
                                   200, {{"access_token", ""}, {"refresh_token", ""}})));
    }

    // Attached after signInDirectly(), so the sign-in's own state change is not counted.
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    std::optional<bool> result;
    m_auth->refreshToken([&result](bool refreshed) { result = refreshed; });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, ok);
    // The refresh body holds only the refresh token, with no client id.
    QCOMPARE(m_server->requestsTo(refreshPath).constFirst().json(),
             QJsonObject({{"refresh_token", refresh}}));

    // A refused refresh clears the state, the held tokens and the stored items alike.
    if (signedOut) {
        QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
        QVERIFY(!m_tokens->hasTokens());
        QVERIFY(m_items->items.isEmpty());
    } else {
        QCOMPARE(m_auth->state(), AuthState::Authenticated);
        // A kept session emits no state change, whether the refresh succeeded or failed.
        QCOMPARE(states.count(), 0);
        QVERIFY(!m_items->items.value(QStringLiteral("zentrio_refresh_token")).isEmpty());
        // After a failed refresh the old refresh token is still held unchanged, so a later attempt
        // can use it again.
        if (!ok)
            QCOMPARE(m_tokens->refreshToken(), refresh);
    }
}

// Logout takes effect locally at once, then tells the server using the access token held before it
// was cleared.
void TestAuthClient::logoutSignsOutAtOnce()
{
    signInDirectly();
    const QString access = m_tokens->accessToken();
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    QSignalSpy completed(m_auth, &AuthClient::logoutCompleted);
    m_auth->logout();

    // Locally signed out before the server has answered.
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
    // One state change and one logoutCompleted, both emitted inside logout() itself.
    QCOMPARE(states.count(), 1);
    QCOMPARE(completed.count(), 1);
    QVERIFY(!m_tokens->hasTokens());
    QVERIFY(m_items->items.isEmpty());

    QTRY_COMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/logout")), 1);
    const RecordedRequest request =
        m_server->requestsTo(FakeAccountServer::authPath("/auth/logout")).constFirst();
    // The bearer is the access token captured before logout. So the client reads the token for the
    // request before clearing it.
    QCOMPARE(request.bearerToken(), access);
    // The logout request has an empty body; the refresh token is not sent.
    QCOMPARE(request.body, QByteArray());
}

// "valid" becomes a live server token; "revoked" a server token that is then revoked. An empty
// value stores no refresh token at all.
void TestAuthClient::logoutWithExpiredTokenRefreshesFirst_data()
{
    QTest::addColumn<QString>("refreshToken");
    QTest::addColumn<bool>("authorized");
    QTest::newRow("refresh token accepted: logout with the fresh token") << "valid" << true;
    QTest::newRow("refresh token refused: logout without a token") << "revoked" << false;
    QTest::newRow("no refresh token: logout without a token, no refresh") << "" << false;
}

// With an expired access token, logout first tries a refresh so it can authorize the server call.
// Whatever comes back, nothing may be kept locally.
void TestAuthClient::logoutWithExpiredTokenRefreshesFirst()
{
    QFETCH(QString, refreshToken);
    QFETCH(bool, authorized);
    QString refresh = refreshToken;
    // Every non-empty value, "revoked" included, is swapped for a token the server really issued.
    if (!refresh.isEmpty())
        refresh = m_server->issueTokens().refresh;
    // Revoking after issuing makes the server refuse this token when logout tries to refresh it.
    if (refreshToken == QLatin1String("revoked"))
        m_server->revokeRefreshTokens();
    const QString expired = makeAccessToken(-60);
    m_tokens->store(expired, refresh);
    // Issuing and revoking may leave requests behind. Clearing them means the counts below cover
    // only what logout sends.
    m_server->clearRequests();

    m_auth->logout();
    // Signed out locally at once, whatever the server will say.
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
    QVERIFY(!m_tokens->hasTokens());

    const QString logoutPath = FakeAccountServer::authPath("/auth/logout");
    QTRY_COMPARE(m_server->count("POST", logoutPath), 1);
    // A refresh is tried only when there is a refresh token to send.
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")),
             refresh.isEmpty() ? 0 : 1);
    const RecordedRequest logout = m_server->requestsTo(logoutPath).constFirst();
    // The Authorization header is present only when the refresh succeeded. The expired token is
    // never sent; without a fresh one the logout goes out bare.
    QCOMPARE(logout.hasHeader("Authorization"), authorized);
    if (authorized) {
        QVERIFY(logout.bearerToken() != expired);
        QVERIFY(!TokenManager::isExpired(logout.bearerToken()));
    }

    // The fresh tokens served the logout alone: nothing came back.
    QTRY_COMPARE(openRequests(m_authApi), 0);
    // Tokens obtained by that refresh were used once for the logout call and were neither held nor
    // stored.
    QVERIFY(!m_tokens->hasTokens());
    QVERIFY(m_items->items.isEmpty());
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
}

// Logout when already signed out still completes and still posts to the server. It emits no state
// change, because the state was already Unauthenticated.
void TestAuthClient::logoutWhileSignedOut()
{
    // With an empty store, initialize() settles on Unauthenticated at once.
    m_auth->initialize();
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    QSignalSpy completed(m_auth, &AuthClient::logoutCompleted);
    m_auth->logout();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(states.count(), 0);
    QTRY_COMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/logout")), 1);
}

void TestAuthClient::lateRefreshAfterLogoutStoresNothing()
{
    // A request elsewhere starts a refresh; the user signs out before it answers.
    signInDirectly();
    // Expires the access token while keeping the refresh token, so a refresh makes sense.
    m_tokens->store(makeAccessToken(-60), m_tokens->refreshToken());
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/token/refresh"),
                           RouteBehaviour::held());
    std::optional<bool> refreshed;
    // The refresh is started on the token manager, not through the sign-in client, standing for
    // another caller.
    m_tokens->refresh([&refreshed](bool ok) { refreshed = ok; });
    // Logout must come while the refresh is held at the server, so the waiting is done before it.
    QTRY_COMPARE(m_server->heldRequests(), 1);

    m_auth->logout();
    m_server->releaseHeld(); // new tokens arrive after the sign-out
    QTRY_VERIFY(refreshed.has_value());
    // The refresh reports failure even though the server did answer with new tokens, because the
    // sign-out came first.
    QVERIFY(!*refreshed);
    QVERIFY(!m_tokens->hasTokens());
    QVERIFY(m_items->items.isEmpty());
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);

    // A new start finds nothing to sign in with.
    TokenManager restarted(std::make_unique<MemoryTokenStore>(m_items));
    // A second manager loading from the same item map proves the store itself stayed empty, not
    // just this manager's memory.
    restarted.load();
    QVERIFY(!restarted.hasTokens());
}

// A password login held at the server outlives a logout. Its late reply reaches the callback but
// must not sign in or store anything.
void TestAuthClient::lateLoginAfterLogoutStoresNothing()
{
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/login"),
                           RouteBehaviour::held());
    std::optional<LoginResult> result;
    m_auth->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(),
                  [&result](const LoginResult &r) { result = r; });
    QTRY_COMPARE(m_server->heldRequests(), 1);
    m_auth->logout();
    m_server->releaseHeld();
    QTRY_VERIFY(result.has_value());
    // The callback still gets the tokens the server sent. Only the client's own state and store
    // ignore them.
    QVERIFY2(!result->accessToken.isEmpty(), "the server did sign in");
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
    QVERIFY(m_items->items.isEmpty());
}

// Runs the test with a non-GUI application object; nothing here needs windows.
QTEST_GUILESS_MAIN(TestAuthClient)
#include "tst_authclient.moc"
