// SPDX-License-Identifier: MIT
#include "accountdebuglog.h"
#include "fakeaccountserver.h"
#include "memorytokenstore.h"
#include "outcomes.h"
#include "signintestcase.h"
#include "testtokens.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace ZentAccount;
using namespace AccountTest;

/**
 * The JSON operations of the HTTP client against the fake server: URL
 * joining, headers, bodies, reply decoding, the refresh before sending and
 * after a 401, time-outs and redirects.
 *
 * The client under test is a general client on "<server>/sync/v1"; token
 * refreshes go through a sign-in client on the fake authentication API, as
 * in the program.
 */
class TestApiClient : public SignInTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void urlJoining_data();
    void urlJoining();
    void encodedSegmentArrivesAsOneSegment();

    void headersOfJsonRequests();
    void identityHeadersOnlyWhenConfigured();
    void bodiesAreCompactAndEmptyObjectSendsNothing();
    void patchAndDeleteUseTheirMethods();
    void unknownMethodFailsInsideTheCall();

    void replies_data();
    void replies();
    void refusedConnection();
    void droppedConnection();
    void requestThatNeverAnswersTimesOut();

    void retryAfter401WithRefreshedToken();
    void secondUnauthorizedIsReported();
    void expiredTokenWithFailingRefreshSendsNothing_data();
    void expiredTokenWithFailingRefreshSendsNothing();
    void signedOutRequestGoesWithoutToken();
    void unauthenticatedRequestIsNeverRefreshed();
    void queuedRequestsShareOneRefresh();
    void parallelUnauthorizedRepliesShareOneRefresh();
    void refreshThatNeverAnswersReleasesTheQueue();
    void failedRefreshClearsNoToken();

    void redirectToAnotherHostIsNotFollowed();
    void sameOriginRedirectIsFollowed();
    void destroyedClientCallsNoCompletion();

private:
    RecordedRequest onlyRequestTo(const QString &path);

    ApiClient *m_api = nullptr;
};

// Enables the account debug log once for the whole run, before any test; the tests that register
// QTest::ignoreMessage for the client's debug and warning lines expect those lines to be printed.
void TestApiClient::initTestCase()
{
    enableAccountDebugLog();
}

void TestApiClient::init()
{
    // The sign-in fixture is started first, because the client below is built on m_tokens and
    // pointed at m_server's origin.
    QVERIFY(startSignIn());
    m_api = new ApiClient(m_tokens);
    // Every JSON test addresses paths relative to /sync/v1, so get("/items") reaches
    // /sync/v1/items on the fake server; urlJoining pins down how base and path are joined.
    m_api->setBaseUrl(QUrl(m_server->origin() + QStringLiteral("/sync/v1")));
    // Version and platform are set here, and identityHeadersOnlyWhenConfigured clears them to see
    // those headers left out.
    m_api->setAppInfo(QStringLiteral("com.zentrio.notes"), QStringLiteral("1.0.2"),
                      QStringLiteral("linux"));

    // Default answer: 200 with {"ok":true} for any path below /sync/v1/, so tests that only
    // inspect the sent request need no handler; single tests replace routes with setHandler or
    // setBehaviour.
    const auto ok = [](const RecordedRequest &) {
        return FakeReply::json(200, {{QStringLiteral("ok"), true}});
    };
    // Each string literal converts to a QByteArray, and the loop registers the default handler for
    // all five verbs the tests send.
    for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        m_server->setHandler(method, QStringLiteral("/sync/v1/*"), ok);
}

void TestApiClient::cleanup()
{
    // The client is deleted before the fixture it was built on is torn down;
    // destroyedClientCallsNoCompletion has already set it to null, and deleting null does nothing.
    delete m_api;
    stopSignIn();
}

RecordedRequest TestApiClient::onlyRequestTo(const QString &path)
{
    const QList<RecordedRequest> found = m_server->requestsTo(path);
    // A count other than one is only warned about, because QTest's verify macros return void and
    // cannot be used in a function that returns a value; the caller's comparisons then fail on the
    // returned record.
    if (found.size() != 1)
        qWarning() << "expected one request to" << path << "but got" << found.size();
    // QList::value(0) yields a default-constructed RecordedRequest when nothing was recorded, so
    // callers never index out of range.
    return found.value(0);
}

// The rows show that joining is plain concatenation of base path and path, with no slash added or
// removed: ".../notes" plus "items" gives ".../notesitems", and ".../v1/" plus "/sync/push" keeps
// the double slash.
void TestApiClient::urlJoining_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one slash, brought by the path")
        << "https://sync.example.com/notes/v1"
        << "/sync/push" << QString() << QByteArray("https://sync.example.com/notes/v1/sync/push");
    QTest::newRow("base ending in a slash keeps both slashes")
        << "https://sync.example.com/notes/v1/"
        << "/sync/push" << QString() << QByteArray("https://sync.example.com/notes/v1//sync/push");
    QTest::newRow("no slash is added either")
        << "https://sync.example.com/notes"
        << "items" << QString() << QByteArray("https://sync.example.com/notesitems");
    // An empty query keeps the base's query; a non-empty one replaces it whole rather than
    // merging, so in the next row tenant=7 is gone.
    QTest::newRow("base query kept when none is given")
        << "https://h.example/v1?tenant=7"
        << "/items" << QString() << QByteArray("https://h.example/v1/items?tenant=7");
    QTest::newRow("a given query replaces the base query")
        << "https://h.example/v1?tenant=7"
        << "/items"
        << "page=2&size=50" << QByteArray("https://h.example/v1/items?page=2&size=50");
    QTest::newRow("escapes of the base path survive")
        << "https://h.example/my%20notes"
        << "/x" << QString() << QByteArray("https://h.example/my%20notes/x");
    // Escapes already present in the path are kept: %2F stays an escaped slash inside one segment
    // instead of becoming %252F.
    QTest::newRow("pre-encoded segment is not encoded twice")
        << "https://h.example/v1"
        << "/notebooks/a%2Fb%20c" << QString()
        << QByteArray("https://h.example/v1/notebooks/a%2Fb%20c");
    // Non-ASCII characters and spaces are escaped once, as UTF-8: ä becomes %C3%A4 and the space
    // becomes %20.
    QTest::newRow("raw characters are escaped once")
        << "https://h.example/v1"
        << "/tags/ä b" << QString() << QByteArray("https://h.example/v1/tags/%C3%A4%20b");
    // A percent sign not followed by two hex digits is taken literally and escaped to %25, while
    // the valid %20 of the base is left as it is.
    QTest::newRow("a stray percent sign is a literal one")
        << "https://h.example/my%20notes"
        << "/find/100%" << QString() << QByteArray("https://h.example/my%20notes/find/100%25");
    // With an empty base the result is the path alone, a relative URL.
    QTest::newRow("no base address")
        << QString() << "/sync/push" << QString() << QByteArray("/sync/push");
}

void TestApiClient::urlJoining()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, expected);

    ApiClient client(m_tokens);
    client.setBaseUrl(QUrl(base));
    // toEncoded gives the wire form, so the comparison sees the exact percent escapes rather than
    // decoded text.
    QCOMPARE(client.resolveUrl(path, QUrlQuery(query)).toEncoded(), expected);
}

// An id holding a slash and a space is percent-encoded by the caller to "a%2Fb%20c" and must reach
// the server unchanged, as one segment below notebooks/ rather than as notebooks/a/b.
void TestApiClient::encodedSegmentArrivesAsOneSegment()
{
    m_server->setHandler("GET", QStringLiteral("/sync/v1/notebooks/*"),
                         [](const RecordedRequest &) { return FakeReply::json(200, {}); });
    auto outcome = std::make_shared<JsonOutcome>();
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("a/b c")));
    m_api->get(QStringLiteral("/notebooks/") + id, capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->ok);
    // The raw path is compared rather than a decoded one, since decoding would hide whether %2F
    // went out escaped.
    QCOMPARE(m_server->requests().constLast().rawPath, QByteArray("/sync/v1/notebooks/a%2Fb%20c"));
}

// Checks every header of a JSON request: JSON Content-Type and Accept even on a GET, the three
// identity headers set in init, the query item, and a bearer header built from the stored access
// token.
void TestApiClient::headersOfJsonRequests()
{
    const QString token = makeAccessToken(600);
    // The existing comment in retryAfter401WithRefreshedToken calls makeAccessToken(600) valid, so
    // no refresh precedes the request and the refresh token "r1" is never used.
    m_tokens->store(token, QStringLiteral("r1"));
    auto outcome = std::make_shared<JsonOutcome>();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QStringLiteral("42"));
    m_api->get(QStringLiteral("/items"), capture(outcome), query);
    QTRY_COMPARE(outcome->calls, 1);

    const RecordedRequest request = onlyRequestTo(QStringLiteral("/sync/v1/items"));
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("since")), QStringLiteral("42"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("X-App-Id"), QByteArray("com.zentrio.notes"));
    QCOMPARE(request.header("X-App-Version"), QByteArray("1.0.2"));
    QCOMPARE(request.header("X-Platform"), QByteArray("linux"));
    QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
}

void TestApiClient::identityHeadersOnlyWhenConfigured()
{
    // Only the app id is configured; the empty version and platform must be left out entirely
    // rather than sent as empty headers.
    m_api->setAppInfo(QStringLiteral("com.zentrio.notes"), QString(), QString());
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->del(QStringLiteral("/items/1"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);

    const RecordedRequest request = onlyRequestTo(QStringLiteral("/sync/v1/items/1"));
    QCOMPARE(request.header("X-App-Id"), QByteArray("com.zentrio.notes"));
    QVERIFY(!request.hasHeader("X-App-Version"));
    QVERIFY(!request.hasHeader("X-Platform"));
    QVERIFY2(!request.hasHeader("Authorization"), "no tokens: no bearer header");
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

// An empty QJsonObject body goes out as zero bytes with Content-Length 0, not as "{}", and still
// carries the JSON content type; a non-empty body is compact JSON with no spaces or trailing
// newline, as the exact byte comparison shows.
void TestApiClient::bodiesAreCompactAndEmptyObjectSendsNothing()
{
    auto posted = std::make_shared<JsonOutcome>();
    auto put = std::make_shared<JsonOutcome>();
    m_api->post(QStringLiteral("/empty"), {}, capture(posted));
    m_api->put(QStringLiteral("/one"), QJsonObject{{QStringLiteral("name"), QStringLiteral("A b")}},
               capture(put));
    // Both requests are in flight at once, and the sum waits for both completions in whichever
    // order they arrive.
    QTRY_COMPARE(posted->calls + put->calls, 2);

    const RecordedRequest empty = onlyRequestTo(QStringLiteral("/sync/v1/empty"));
    QCOMPARE(empty.method, QByteArray("POST"));
    QCOMPARE(empty.body, QByteArray());
    QCOMPARE(empty.header("Content-Length"), QByteArray("0"));
    QCOMPARE(empty.header("Content-Type"), QByteArray("application/json"));

    const RecordedRequest one = onlyRequestTo(QStringLiteral("/sync/v1/one"));
    QCOMPARE(one.method, QByteArray("PUT"));
    QCOMPARE(one.body, QByteArray(R"({"name":"A b"})"));
}

void TestApiClient::patchAndDeleteUseTheirMethods()
{
    auto patched = std::make_shared<JsonOutcome>();
    auto deleted = std::make_shared<JsonOutcome>();
    // PATCH and DELETE go out under their own verbs, and the PATCH body is compact JSON like POST
    // and PUT.
    m_api->patch(QStringLiteral("/p"), QJsonObject{{QStringLiteral("k"), 1}}, capture(patched));
    m_api->del(QStringLiteral("/d"), capture(deleted));
    QTRY_COMPARE(patched->calls + deleted->calls, 2);
    QCOMPARE(onlyRequestTo(QStringLiteral("/sync/v1/p")).method, QByteArray("PATCH"));
    QCOMPARE(onlyRequestTo(QStringLiteral("/sync/v1/p")).body, QByteArray(R"({"k":1})"));
    QCOMPARE(onlyRequestTo(QStringLiteral("/sync/v1/d")).method, QByteArray("DELETE"));
    QVERIFY(patched->ok && deleted->ok);
}

// A method the client does not accept, lowercase "get" here, fails synchronously: the checks run
// without QTRY, so the completion must already have run once, with status 0, no open request and
// nothing recorded by the server.
void TestApiClient::unknownMethodFailsInsideTheCall()
{
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->sendRequest(QStringLiteral("get"), QStringLiteral("/x"), {}, capture(outcome), {}, true);
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 0);
    QVERIFY(!outcome->ok);
    QCOMPARE(openRequests(m_api), 0);
    QVERIFY(m_server->requests().isEmpty());
}

// Success covers 204, 200 and 299 but not 300. Only a top-level JSON object is passed on, so
// arrays, scalars and non-JSON bodies yield an empty object even on success, while error statuses
// still hand back their JSON object.
void TestApiClient::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QJsonObject>("expected");

    // QJsonDocument::toJson writes indented output by default, so the 404 row also checks that a
    // formatted body parses back to the same object.
    const QJsonObject error{{"error", "not_found"}, {"message", "No such note"}};
    QTest::newRow("204 without body") << 204 << QByteArray() << true << QJsonObject();
    QTest::newRow("200 with object")
        << 200 << QByteArray(R"({"a":1})") << true << QJsonObject{{"a", 1}};
    QTest::newRow("200 with array") << 200 << QByteArray("[1,2]") << true << QJsonObject();
    QTest::newRow("200 with scalar") << 200 << QByteArray("42") << true << QJsonObject();
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>oops</html>") << true
                                  << QJsonObject();
    QTest::newRow("299 is success") << 299 << QByteArray("{}") << true << QJsonObject();
    QTest::newRow("404 with error object")
        << 404 << QJsonDocument(error).toJson() << false << error;
    QTest::newRow("409 conflict") << 409 << QByteArray(R"({"error":"conflict"})") << false
                                  << QJsonObject{{"error", "conflict"}};
    QTest::newRow("500 not JSON") << 500 << QByteArray("Internal error") << false << QJsonObject();
    QTest::newRow("300 is no success") << 300 << QByteArray() << false << QJsonObject();
}

void TestApiClient::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QJsonObject, expected);

    // The route answers with this exact status and these raw bytes, so bodies that are not JSON
    // can be served.
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/reply"),
                           RouteBehaviour::forced(FakeReply::raw(status, body)));
    // Neither signal may fire for any of these statuses: a 4xx or 5xx reply is an answer rather
    // than a network error, and no row here is a 401.
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/reply"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->ok, ok);
    QCOMPARE(outcome->status, status);
    QCOMPARE(outcome->body, expected);
    QCOMPARE(networkErrors.count(), 0);
    QCOMPARE(authRequired.count(), 0);
}

// refusingOrigin yields an origin where the connection is refused; the caller gets status 0, ok
// false and an empty body, and exactly one networkError with a non-empty message.
void TestApiClient::refusedConnection()
{
    const QString refusing = FakeAccountServer::refusingOrigin();
    QVERIFY(!refusing.isEmpty());
    m_api->setBaseUrl(QUrl(refusing + QStringLiteral("/v1")));
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/items"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 0);
    QVERIFY(!outcome->ok);
    QCOMPARE(outcome->body, QJsonObject());
    QCOMPARE(networkErrors.count(), 1);
    // The outer first() is the first emission and the inner first() its first argument, the
    // message text.
    QVERIFY(!networkErrors.first().first().toString().isEmpty());
}

void TestApiClient::droppedConnection()
{
    // A connection dropped by the server is reported like a refused one: status 0, ok false and
    // one networkError.
    m_server->setBehaviour("POST", QStringLiteral("/sync/v1/push"), RouteBehaviour::dropped());
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->post(QStringLiteral("/push"), QJsonObject{{QStringLiteral("n"), 1}}, capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 0);
    QVERIFY(!outcome->ok);
    QCOMPARE(networkErrors.count(), 1);
}

void TestApiClient::requestThatNeverAnswersTimesOut()
{
    // A 200 ms transfer timeout against a route that never answers; the wait allows 5000 ms, so
    // only the client's own timeout can end the request, and it ends with status 0 and one
    // networkError.
    m_api->setTransferTimeout(200);
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/slow"), RouteBehaviour::silent());
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/slow"), capture(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QCOMPARE(outcome->status, 0);
    QCOMPARE(networkErrors.count(), 1);
}

// The first GET gets 401, the client refreshes with the stored refresh token and repeats the GET
// once with the new access token. The caller sees only the final 200, and authenticationRequired
// stays silent because the refresh succeeded.
void TestApiClient::retryAfter401WithRefreshedToken()
{
    // The refresh token comes from the fake server so the refresh succeeds, while the stored
    // access token is one the handler below rejects.
    const FakeAccountServer::Tokens issued = m_server->issueTokens();
    const QString revoked = makeAccessToken(600); // valid here, unknown to the server
    m_tokens->store(revoked, issued.refresh);

    // The handler tells the two attempts apart by their bearer token alone.
    m_server->setHandler(
        "GET", QStringLiteral("/sync/v1/notes"), [revoked](const RecordedRequest &r) {
            if (r.bearerToken() == revoked)
                return FakeReply::json(401, {{QStringLiteral("error"), QStringLiteral("expired")}});
            return FakeReply::json(200, {{QStringLiteral("notes"), QJsonArray{1, 2}}});
        });
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/notes"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);

    QVERIFY(outcome->ok);
    QCOMPARE(outcome->status, 200);
    QCOMPARE(outcome->body.value(QLatin1String("notes")).toArray().size(), 2);
    const QList<RecordedRequest> sent = m_server->requestsTo(QStringLiteral("/sync/v1/notes"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).bearerToken(), revoked);
    // The retry carries whatever access token the store holds after the refresh.
    QCOMPARE(sent.at(1).bearerToken(), m_tokens->accessToken());
    QVERIFY(sent.at(1).bearerToken() != revoked);
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 1);
    QCOMPARE(authRequired.count(), 0);
}

// When the repeated request also gets 401 the client gives up: two GETs, one refresh, and the
// caller receives the second 401 with its body. authenticationRequired stays silent because the
// refresh itself succeeded.
void TestApiClient::secondUnauthorizedIsReported()
{
    m_tokens->store(makeAccessToken(600), m_server->issueTokens().refresh);
    const QJsonObject error{{QStringLiteral("error"), QStringLiteral("no_access")}};
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/locked"),
                           RouteBehaviour::forced(FakeReply::json(401, error)));
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/locked"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 401);
    QCOMPARE(outcome->body, error);
    QCOMPARE(m_server->count("GET", QStringLiteral("/sync/v1/locked")), 2);
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 1);
    QCOMPARE(authRequired.count(), 0);
}

void TestApiClient::expiredTokenWithFailingRefreshSendsNothing_data()
{
    // Two ways the refresh before sending can fail: the server refuses the refresh token, or the
    // refresh connection is dropped.
    QTest::addColumn<bool>("unreachable"); // no answer from the sign-in service
    QTest::newRow("refresh token refused: sign in again") << false;
    QTest::newRow("sign-in service unreachable: no answer, the session stands") << true;
}

void TestApiClient::expiredTokenWithFailingRefreshSendsNothing()
{
    QFETCH(bool, unreachable);
    // The stored access token counts as expired, so the client refreshes before sending and the
    // PUT never goes out. A refused refresh gives the caller 401 and asks for a new sign-in; an
    // unreachable service gives status 0 and a networkError instead.
    m_tokens->store(makeAccessToken(-60), QStringLiteral("refresh-unknown-to-server"));
    if (unreachable)
        m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/token/refresh"),
                               RouteBehaviour::dropped());
    // QTest::ignoreMessage also fails the test if the expected line is never printed, so these pin
    // down the debug and warning output of this path.
    QTest::ignoreMessage(QtDebugMsg,
                         R"(ApiClient: token needs refresh before "PUT" "/sync/v1/items/7")");
    QTest::ignoreMessage(QtWarningMsg,
                         R"(ApiClient: token refresh failed for "PUT" "/sync/v1/items/7")");
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->put(QStringLiteral("/items/7"), QJsonObject{{QStringLiteral("x"), 1}}, capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);

    QCOMPARE(outcome->status, unreachable ? 0 : 401);
    QVERIFY(!outcome->ok);
    QCOMPARE(outcome->body, QJsonObject());
    QCOMPARE(authRequired.count(), unreachable ? 0 : 1);
    QCOMPARE(networkErrors.count(), unreachable ? 1 : 0);
    QCOMPARE(m_server->count("PUT", QStringLiteral("/sync/v1/items/7")), 0);
    // In both cases the refresh token stays stored.
    QCOMPARE(m_tokens->refreshToken(), QStringLiteral("refresh-unknown-to-server"));
}

void TestApiClient::signedOutRequestGoesWithoutToken()
{
    // With no token stored, the request goes out without Authorization; the 401 reaches the
    // caller, authenticationRequired fires once, and no refresh is attempted.
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/pull"),
                           RouteBehaviour::forced(FakeReply::json(401, {})));
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/pull"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(!onlyRequestTo(QStringLiteral("/sync/v1/pull")).hasHeader("Authorization"));
    QCOMPARE(outcome->status, 401);
    QCOMPARE(authRequired.count(), 1);
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 0);
}

void TestApiClient::unauthenticatedRequestIsNeverRefreshed()
{
    // postUnauthenticated attaches no token and does not refresh even though the stored token is
    // expired and refreshable; its 401 goes to the caller without authenticationRequired.
    m_tokens->store(makeAccessToken(-60), m_server->issueTokens().refresh);
    const QJsonObject error{{QStringLiteral("error"), QStringLiteral("bad")}};
    m_server->setBehaviour("POST", QStringLiteral("/sync/v1/open"),
                           RouteBehaviour::forced(FakeReply::json(401, error)));
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postUnauthenticated(QStringLiteral("/open"), {}, capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 401);
    QCOMPARE(outcome->body, error);
    QVERIFY(!onlyRequestTo(QStringLiteral("/sync/v1/open")).hasHeader("Authorization"));
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 0);
    QCOMPARE(authRequired.count(), 0);
}

// Three requests made while the token is expired wait behind a single refresh. The refresh is held
// unanswered, so the test can see it is the only request on the wire, then release it and check
// that all three go out with the fresh token.
void TestApiClient::queuedRequestsShareOneRefresh()
{
    m_tokens->store(makeAccessToken(-60), m_server->issueTokens().refresh);
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/token/refresh"),
                           RouteBehaviour::held());

    QList<std::shared_ptr<JsonOutcome>> outcomes;
    for (int i = 0; i < 3; ++i)
        outcomes.append(std::make_shared<JsonOutcome>());
    m_api->get(QStringLiteral("/a"), capture(outcomes.at(0)));
    m_api->post(QStringLiteral("/b"), QJsonObject{{QStringLiteral("n"), 2}},
                capture(outcomes.at(1)));
    m_api->del(QStringLiteral("/c"), capture(outcomes.at(2)));
    // Only the refresh goes out; the three wait for its answer.
    QTRY_COMPARE(m_server->heldRequests(), 1);
    QCOMPARE(openRequests(m_api), 0);
    // The one open request belongs to the sign-in client that performs refreshes.
    QCOMPARE(openRequests(m_authApi), 1);
    QCOMPARE(m_server->requests().size(), 1);
    m_server->releaseHeld();
    QTRY_VERIFY(outcomes.at(0)->calls && outcomes.at(1)->calls && outcomes.at(2)->calls);

    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 1);
    const QString fresh = m_tokens->accessToken();
    QVERIFY(!fresh.isEmpty());
    for (const QString &path : {QStringLiteral("/sync/v1/a"), QStringLiteral("/sync/v1/b"),
                                QStringLiteral("/sync/v1/c")}) {
        QCOMPARE(onlyRequestTo(path).bearerToken(), fresh);
    }
    for (const auto &outcome : outcomes)
        QVERIFY(outcome->ok);
}

// Both GETs carry a token the server rejects and both get 401. Delaying the refresh by 50 ms keeps
// it open while the second 401 comes in, so both retry with the one new token and only one refresh
// is made.
void TestApiClient::parallelUnauthorizedRepliesShareOneRefresh()
{
    const QString revoked = makeAccessToken(600);
    m_tokens->store(revoked, m_server->issueTokens().refresh);
    for (const QString &path : {QStringLiteral("/sync/v1/x"), QStringLiteral("/sync/v1/y")}) {
        m_server->setHandler("GET", path, [revoked](const RecordedRequest &request) {
            return request.bearerToken() == revoked ? FakeReply::json(401, {})
                                                    : FakeReply::json(200, {});
        });
    }
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/token/refresh"),
                           RouteBehaviour::delayed(50));
    auto x = std::make_shared<JsonOutcome>();
    auto y = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/x"), capture(x));
    m_api->get(QStringLiteral("/y"), capture(y));
    QTRY_COMPARE(x->calls + y->calls, 2);
    QVERIFY(x->ok);
    QVERIFY(y->ok);
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 1);
}

void TestApiClient::refreshThatNeverAnswersReleasesTheQueue()
{
    // The refresh gets no answer and is ended by the sign-in client's 200 ms transfer timeout; the
    // waiting request then completes, the tokens stay, and a later request can start a new
    // refresh.
    m_authApi->setTransferTimeout(200);
    const QString refresh = m_server->issueTokens().refresh;
    m_tokens->store(makeAccessToken(-60), refresh);
    m_server->setBehaviour("POST", FakeAccountServer::authPath("/auth/token/refresh"),
                           RouteBehaviour::silent(1));
    QTest::ignoreMessage(QtDebugMsg, R"(ApiClient: token needs refresh before "GET" "/sync/v1/a")");
    QTest::ignoreMessage(QtWarningMsg, R"(ApiClient: token refresh failed for "GET" "/sync/v1/a")");

    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto first = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/a"), capture(first));
    QTRY_COMPARE_WITH_TIMEOUT(first->calls, 1, 5000);
    // No answer from the sign-in service: the request got none either, and the session
    // stands.
    QCOMPARE(first->status, 0);
    QCOMPARE(authRequired.count(), 0);
    QCOMPARE(m_tokens->refreshToken(), refresh);

    // The refresh machinery is free again: the next request refreshes and goes out.
    auto second = std::make_shared<JsonOutcome>();
    // Only the debug line is expected this time, since this refresh succeeds and prints no failure
    // warning.
    QTest::ignoreMessage(QtDebugMsg, R"(ApiClient: token needs refresh before "GET" "/sync/v1/b")");
    m_api->get(QStringLiteral("/b"), capture(second));
    QTRY_COMPARE(second->calls, 1);
    QVERIFY(second->ok);
}

// A refused refresh keeps the refresh token both in the token manager and in the stored items, and
// leaves the sign-in client's state at Unknown.
void TestApiClient::failedRefreshClearsNoToken()
{
    const QString expired = makeAccessToken(-60);
    m_tokens->store(expired, QStringLiteral("refused"));
    // Regular expressions match these lines whatever method and path they name.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("needs refresh")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refresh failed")));
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/a"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(m_tokens->refreshToken(), QStringLiteral("refused"));
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")),
             QStringLiteral("refused"));
    QCOMPARE(m_auth->state(), AuthState::Unknown);
}

// A 302 to a second server on another origin is not followed: the caller gets the 302 as a
// failure, m_api ends with no open request, and the other server records nothing.
void TestApiClient::redirectToAnotherHostIsNotFollowed()
{
    // A second fake server on its own origin, alive only for this test.
    FakeAccountServer elsewhere;
    QVERIFY(elsewhere.start());
    const QString token = makeAccessToken(600);
    m_tokens->store(token, QStringLiteral("r1"));
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/moved"),
                           RouteBehaviour::forced(FakeReply::redirect(
                               302, (elsewhere.origin() + QStringLiteral("/steal")).toUtf8())));
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/moved"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(!outcome->ok);
    QCOMPARE(outcome->status, 302);
    QTRY_COMPARE(openRequests(m_api), 0);
    QVERIFY2(elsewhere.requests().isEmpty(), "the bearer token must not reach another host");
}

// A 307 to another path on the same origin is followed, and the followed request still carries the
// bearer token.
void TestApiClient::sameOriginRedirectIsFollowed()
{
    const QString token = makeAccessToken(600);
    m_tokens->store(token, QStringLiteral("r1"));
    m_server->setBehaviour(
        "GET", QStringLiteral("/sync/v1/old"),
        RouteBehaviour::forced(FakeReply::redirect(
            307, (m_server->origin() + QStringLiteral("/sync/v1/new")).toUtf8())));
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/old"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->ok);
    QCOMPARE(onlyRequestTo(QStringLiteral("/sync/v1/new")).bearerToken(), token);
}

// A client deleted while its request is held must not run that request's completion when the
// answer comes later. To know the late answer has been handled, a second client sends a request
// afterwards; once that one completes, outcome->calls must still be 0.
void TestApiClient::destroyedClientCallsNoCompletion()
{
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/late"), RouteBehaviour::held());
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->get(QStringLiteral("/late"), capture(outcome));
    QTRY_COMPARE(m_server->heldRequests(), 1);
    delete m_api;
    // Cleared so that cleanup deletes nothing twice.
    m_api = nullptr;
    m_server->releaseHeld();
    // A later request's answer comes after the late answer has been sent.
    QTRY_COMPARE(m_server->heldRequests(), 0);
    ApiClient later(m_tokens);
    later.setBaseUrl(QUrl(m_server->origin() + QStringLiteral("/sync/v1")));
    auto laterOutcome = std::make_shared<JsonOutcome>();
    later.get(QStringLiteral("/later"), capture(laterOutcome));
    QTRY_COMPARE(laterOutcome->calls, 1);
    QCOMPARE(outcome->calls, 0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough for networking
// without a GUI.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
