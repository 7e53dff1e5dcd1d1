// SPDX-License-Identifier: MIT
// The signed-in user through the authentication client: the user and profile,
// the password, the sessions and their revocation, and the sign-in providers.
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
class TestAuthClientUser : public SignInTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from a fresh sign-in fixture; a failed set-up stops the test here.
    void init();
    void cleanup();

    void currentUserAndProfileUpdate();
    void changePassword();
    void sessions();
    void revokeSessionEncodesTheId_data();
    void revokeSessionEncodesTheId();
    void revokeSessionReportsTheOutcome_data();
    void revokeSessionReportsTheOutcome();
    void oauthProviders();
    void userIdFromAccessToken();

private:
    void signInDirectly();
};

void TestAuthClientUser::init()
{
    QVERIFY(startSignIn());
}

void TestAuthClientUser::cleanup()
{
    // Tears down what init() built, so no tokens or server settings carry into the next test.
    stopSignIn();
}

// Signs in by handing server-issued tokens straight to the callback handler, so user routes that
// need a bearer token accept the requests.
void TestAuthClientUser::signInDirectly()
{
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_auth->handleOAuthCallback(QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1"
                                                    "&refresh_token=%2")
                                         .arg(tokens.access, tokens.refresh)));
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
}

// Fetches the user and updates the display name. Failures are then forced on both routes to show
// what each call returns instead.
void TestAuthClientUser::currentUserAndProfileUpdate()
{
    signInDirectly();
    std::optional<User> fetched;
    m_auth->fetchCurrentUser([&fetched](const User &user) { fetched = user; });
    QTRY_VERIFY(fetched.has_value());
    QCOMPARE(fetched->id, FakeAccountServer::userId());
    QCOMPARE(fetched->displayName, QStringLiteral("Ada Lovelace"));
    // createdAt is read as a UTC date-time from the server's record.
    QCOMPARE(fetched->createdAt, QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC));

    std::optional<User> updated;
    m_auth->updateProfile(QStringLiteral("Ada King"), [&updated](const User &u) { updated = u; });
    QTRY_VERIFY(updated.has_value());
    QCOMPARE(updated->displayName, QStringLiteral("Ada King"));
    // The update goes out as a PATCH whose body holds only the new display name.
    QCOMPARE(m_server->requests().constLast().method, QByteArray("PATCH"));
    QCOMPARE(m_server->requests().constLast().json(), QJsonObject({{"display_name", "Ada King"}}));

    // A failed update gives an empty record; a failed fetch the record held before.
    m_server->setBehaviour("PATCH", FakeAccountServer::authPath("/users/me"),
                           RouteBehaviour::forced(FakeReply::json(500, {})));
    m_server->setBehaviour("GET", FakeAccountServer::authPath("/users/me"),
                           RouteBehaviour::forced(FakeReply::json(500, {})));
    updated.reset();
    m_auth->updateProfile(QStringLiteral("X"), [&updated](const User &u) { updated = u; });
    QTRY_VERIFY(updated.has_value());
    // An empty id is how a failed update shows in its callback.
    QVERIFY(updated->id.isEmpty());
    fetched.reset();
    m_auth->fetchCurrentUser([&fetched](const User &user) { fetched = user; });
    QTRY_VERIFY(fetched.has_value());
    // A failed fetch returns the last record held. That is the name from the successful update, so
    // updateProfile also refreshes the held record.
    QCOMPARE(fetched->displayName, QStringLiteral("Ada King"));
}

// A password change sends both passwords. A wrong current password reports false.
void TestAuthClientUser::changePassword()
{
    signInDirectly();
    std::optional<bool> changed;
    m_auth->changePassword(FakeAccountServer::userPassword(), QStringLiteral("new secret"),
                           [&changed](bool ok) { changed = ok; });
    QTRY_VERIFY(changed.has_value());
    QVERIFY(*changed);
    // The body holds exactly the current and the new password.
    QCOMPARE(m_server->requests().constLast().json(),
             QJsonObject({{"current_password", FakeAccountServer::userPassword()},
                          {"new_password", "new secret"}}));

    changed.reset();
    m_auth->changePassword(QStringLiteral("wrong"), QStringLiteral("x"),
                           [&changed](bool ok) { changed = ok; });
    QTRY_VERIFY(changed.has_value());
    QVERIFY(!*changed);
}

// Lists the server's sessions, then checks how malformed and failed answers come back.
void TestAuthClientUser::sessions()
{
    signInDirectly();
    std::optional<QList<Session>> listed;
    m_auth->listSessions([&listed](const QList<Session> &s) { listed = s; });
    QTRY_VERIFY(listed.has_value());
    QCOMPARE(listed->size(), 2);
    QCOMPARE(listed->at(0).id, QStringLiteral("s-1"));
    // The first default session is the current one and carries a valid last-active time.
    QVERIFY(listed->at(0).isCurrent);
    QVERIFY(listed->at(0).lastActiveAt.isValid());
    QCOMPARE(listed->at(1).ipAddress, QStringLiteral("198.51.100.7"));
    // A field missing from the record leaves an invalid QDateTime rather than failing the list.
    QVERIFY(!listed->at(1).createdAt.isValid());

    // A stray element keeps its place as an empty session.
    m_server->setBehaviour(
        "GET", FakeAccountServer::authPath("/users/me/sessions"),
        RouteBehaviour::forced(
            FakeReply::json(200, {{"sessions", QJsonArray{7, QJsonObject{{"id", "s-9"}}}}}), 1));
    listed.reset();
    m_auth->listSessions([&listed](const QList<Session> &s) { listed = s; });
    QTRY_VERIFY(listed.has_value());
    QCOMPARE(listed->size(), 2);
    QVERIFY(listed->at(0).id.isEmpty());
    QCOMPARE(listed->at(1).id, QStringLiteral("s-9"));

    // A 503 gives an empty list through the callback; there is no separate error path.
    m_server->setBehaviour("GET", FakeAccountServer::authPath("/users/me/sessions"),
                           RouteBehaviour::forced(FakeReply::json(503, {})));
    listed.reset();
    m_auth->listSessions([&listed](const QList<Session> &s) { listed = s; });
    QTRY_VERIFY(listed.has_value());
    QVERIFY(listed->isEmpty());
}

// The session id is percent-encoded as one path segment: "/" becomes %2F, "?" %3F and "#" %23.
// This keeps it from splitting the path or starting a query or fragment.
void TestAuthClientUser::revokeSessionEncodesTheId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("rawPath");
    QTest::newRow("plain") << "abc" << QByteArray("/users/me/sessions/abc");
    QTest::newRow("slash stays in its segment") << "a/b" << QByteArray("/users/me/sessions/a%2Fb");
    QTest::newRow("query characters") << "x?y#z" << QByteArray("/users/me/sessions/x%3Fy%23z");
}

// Revokes a session and checks the raw path the server saw, before any decoding.
void TestAuthClientUser::revokeSessionEncodesTheId()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, rawPath);
    signInDirectly();
    m_auth->revokeSession(id);
    QTRY_COMPARE(m_server->requests().size(), 1);
    const RecordedRequest request = m_server->requests().constFirst();
    QCOMPARE(request.method, QByteArray("DELETE"));
    // authPath(QString()) is the API prefix; the encoded id is appended to the sessions path after
    // it.
    QCOMPARE(request.rawPath, FakeAccountServer::authPath(QString()).toUtf8() + rawPath);
    // The DELETE carries the bearer token of the signed-in user.
    QVERIFY(!request.bearerToken().isEmpty());
}

void TestAuthClientUser::revokeSessionReportsTheOutcome_data()
{
    // requests is how many requests should reach the server. message is the text handed to the
    // callback, empty on success or when nothing was sent.
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("server agrees") << "s-2" << 1 << true << QString();
    // The "gone" id makes the server refuse, and that refusal is reported as readable text.
    QTest::newRow("server refuses with a known code")
        << "gone" << 1 << false << "The requested item was not found.";
    // "." and ".." would be folded into the collection or its parent.
    QTest::newRow("dot is refused unsent") << "." << 0 << false << QString();
    QTest::newRow("dot dot is refused unsent") << ".." << 0 << false << QString();
    // An empty id would address the collection itself, so it is also refused without a request.
    QTest::newRow("empty id is refused unsent") << "" << 0 << false << QString();
}

void TestAuthClientUser::revokeSessionReportsTheOutcome()
{
    QFETCH(QString, id);
    QFETCH(int, requests);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    signInDirectly();
    // Clears what signing in sent, so the count at the end covers only the revocation.
    m_server->clearRequests();
    std::optional<QPair<bool, QString>> outcome;
    m_auth->revokeSession(
        id, [&outcome](bool agreed, const QString &error) { outcome = qMakePair(agreed, error); });
    // Even ids refused without a request report through the event loop, never inside
    // revokeSession() itself.
    QVERIFY2(!outcome.has_value(), "the outcome arrives from the event loop");
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->first, ok);
    QCOMPARE(outcome->second, message);
    // All requests must be closed before counting, or a slow one could be missed.
    QTRY_COMPARE(openRequests(m_authApi), 0);
    QCOMPARE(m_server->requests().size(), requests);
}

// Providers are fetched without signing in. The request carries no query string.
void TestAuthClientUser::oauthProviders()
{
    std::optional<QList<OAuthProvider>> providers;
    m_auth->getOAuthProviders([&providers](const QList<OAuthProvider> &p) { providers = p; });
    QTRY_VERIFY(providers.has_value());
    QCOMPARE(providers->size(), 1);
    QCOMPARE(providers->first().slug, QStringLiteral("github"));
    QCOMPARE(providers->first().displayName, QStringLiteral("GitHub"));
    QCOMPARE(m_server->requests().constFirst().query.toString(), QString());
}

void TestAuthClientUser::userIdFromAccessToken()
{
    // With no access token held there is no user id.
    QCOMPARE(m_auth->userId(), QString());
    m_tokens->store(makeAccessToken(600, QStringLiteral("user-42")), QStringLiteral("r"));
    QCOMPARE(m_auth->userId(), QStringLiteral("user-42"));
    // The id is read from the access token. An expired token, even by 5 s, yields none rather than
    // the stale id.
    m_tokens->store(makeAccessToken(-5, QStringLiteral("user-42")), QStringLiteral("r"));
    QCOMPARE(m_auth->userId(), QString());
}

// Runs the test with a non-GUI application object.
QTEST_GUILESS_MAIN(TestAuthClientUser)

#include "tst_authclient_user.moc"
