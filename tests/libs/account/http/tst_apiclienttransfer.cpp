// SPDX-License-Identifier: MIT
#include "fakeaccountserver.h"
#include "memorytokenstore.h"
#include "outcomes.h"
#include "signintestcase.h"
#include "testtokens.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

using namespace ZentAccount;
using namespace AccountTest;

/** Multipart upload and binary download of the HTTP client against the fake server. */
class TestApiClientTransfer : public SignInTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nullMultipartFailsInsideTheCall();
    void multipartUploadHeadersAndReply();
    void multipartUnauthorizedIsReportedWithoutRefresh();
    void multipartWithFailingRefreshDeletesTheForm();
    void multipartAfterRefreshCarriesNewToken();
    void multipartDroppedConnection();

    void binaryDownloadKeepsBytes_data();
    void binaryDownloadKeepsBytes();
    void binaryRetryAfter401();
    void binarySecondUnauthorizedIsNotRefreshedAgain();
    void binaryFailingRefresh();
    void binaryRefusedConnection();
    void binaryWithQuery();

    void rawRequestKeepsBothBodiesAsTheyAre();
    void trickledAnswerEndsAtTheDeadline_data();
    void trickledAnswerEndsAtTheDeadline();
    void steadyLargeAnswerEarnsMoreTime();
    void answerBeyondTheSizeLimitIsRefused_data();
    void answerBeyondTheSizeLimitIsRefused();

private:
    QHttpMultiPart *makeForm();

    ApiClient *m_api = nullptr;
};

// Same setup as the JSON tests, with no default routes, so each test registers the routes it uses.
void TestApiClientTransfer::init()
{
    QVERIFY(startSignIn());
    m_api = new ApiClient(m_tokens);
    m_api->setBaseUrl(QUrl(m_server->origin() + QStringLiteral("/sync/v1")));
    // The platform is empty, so multipartUploadHeadersAndReply can check that X-Platform is
    // absent.
    m_api->setAppInfo(QStringLiteral("com.zentrio.notes"), QStringLiteral("1.0.2"), QString());
}

void TestApiClientTransfer::cleanup()
{
    delete m_api;
    stopSignIn();
}

// Builds a two-part form-data body: a text field and a file part with its own content type. The
// form has no parent and the tests never delete it; multipartWithFailingRefreshDeletesTheForm
// checks that the client deletes it when the upload is never sent.
QHttpMultiPart *TestApiClientTransfer::makeForm()
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart meta;
    meta.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"note_id\""));
    meta.setBody("n-1");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"a.png\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
    // The length is given explicitly because the bytes contain NUL characters, which would
    // otherwise end the string early.
    file.setBody(QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11));
    form->append(meta);
    form->append(file);
    return form;
}

// A null form fails inside the call: the completion has run once with status 0 before
// postMultipart returns, and nothing is sent.
void TestApiClientTransfer::nullMultipartFailsInsideTheCall()
{
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postMultipart(QStringLiteral("/attachments"), nullptr, capture(outcome));
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 0);
    QCOMPARE(openRequests(m_api), 0);
    QVERIFY(m_server->requests().isEmpty());
}

// An upload carries a multipart content type with a boundary, no Accept header, the bearer token
// and only the configured identity headers; a 201 with a JSON object counts as success, and the
// object is passed on.
void TestApiClientTransfer::multipartUploadHeadersAndReply()
{
    const QString token = makeAccessToken(600);
    m_tokens->store(token, QStringLiteral("r1"));
    const QJsonObject created{{QStringLiteral("id"), QStringLiteral("att-1")}};
    m_server->setHandler(
        "POST", QStringLiteral("/sync/v1/attachments"),
        [created](const RecordedRequest &) { return FakeReply::json(201, created); });

    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postMultipart(QStringLiteral("/attachments"), makeForm(), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->ok);
    QCOMPARE(outcome->status, 201);
    QCOMPARE(outcome->body, created);

    const RecordedRequest request = m_server->requests().constFirst();
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QVERIFY(!request.hasHeader("Accept"));
    QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
    QCOMPARE(request.header("X-App-Id"), QByteArray("com.zentrio.notes"));
    QVERIFY(!request.hasHeader("X-Platform"));
    QVERIFY(request.body.contains("filename=\"a.png\""));
    // The binary part appears verbatim inside the whole encoded body.
    QVERIFY(request.body.contains(QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11)));
}

// Unlike a JSON request, an upload's 401 goes straight to the caller: the server records one
// request in all, so no refresh was made, and authenticationRequired stays silent.
void TestApiClientTransfer::multipartUnauthorizedIsReportedWithoutRefresh()
{
    m_tokens->store(makeAccessToken(600), m_server->issueTokens().refresh);
    const QJsonObject error{{QStringLiteral("error"), QStringLiteral("unauthorized")}};
    m_server->setBehaviour("POST", QStringLiteral("/sync/v1/attachments"),
                           RouteBehaviour::forced(FakeReply::json(401, error)));
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postMultipart(QStringLiteral("/attachments"), makeForm(), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 401);
    QCOMPARE(outcome->body, error);
    QCOMPARE(authRequired.count(), 0);
    QCOMPARE(m_server->requests().size(), 1);
}

void TestApiClientTransfer::multipartWithFailingRefreshDeletesTheForm()
{
    // With an expired token and a refused refresh, the upload is never sent, the caller gets 401,
    // and a new sign-in is requested.
    m_tokens->store(makeAccessToken(-60), QStringLiteral("refused"));
    QPointer<QHttpMultiPart> form(makeForm());
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postMultipart(QStringLiteral("/attachments"), form, capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 401);
    QCOMPARE(authRequired.count(), 1);
    // QPointer turns null once the form is destroyed; QTRY allows for a deletion that happens
    // later in the event loop.
    QTRY_VERIFY(form.isNull());
    QCOMPARE(m_server->count("POST", QStringLiteral("/sync/v1/attachments")), 0);
}

void TestApiClientTransfer::multipartAfterRefreshCarriesNewToken()
{
    // The expired token is refreshed before the upload, which then carries the new access token.
    m_tokens->store(makeAccessToken(-60), m_server->issueTokens().refresh);
    m_server->setHandler("POST", QStringLiteral("/sync/v1/attachments"),
                         [](const RecordedRequest &) { return FakeReply::json(201, {}); });
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postMultipart(QStringLiteral("/attachments"), makeForm(), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->ok);
    QCOMPARE(
        m_server->requestsTo(QStringLiteral("/sync/v1/attachments")).constFirst().bearerToken(),
        m_tokens->accessToken());
}

void TestApiClientTransfer::multipartDroppedConnection()
{
    // A dropped upload ends with status 0 as in the JSON case, but the test expects no
    // networkError signal for uploads.
    m_server->setBehaviour("POST", QStringLiteral("/sync/v1/attachments"),
                           RouteBehaviour::dropped());
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    auto outcome = std::make_shared<JsonOutcome>();
    m_api->postMultipart(QStringLiteral("/attachments"), makeForm(), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 0);
    QCOMPARE(networkErrors.count(), 0);
}

// Bytes a download must return unchanged: binary data with NULs and high bytes, an error body for
// a 404, an empty body, and one large enough to arrive in several pieces.
void TestApiClientTransfer::binaryDownloadKeepsBytes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("image") << 200 << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff", 11) << true;
    QTest::newRow("not found with error body")
        << 404 << QByteArray(R"({"error":"not_found"})") << false;
    QTest::newRow("empty") << 200 << QByteArray() << true;
    // Taken from the network a megabyte at a time: every byte in its place.
    QByteArray large(5 * 1024 * 1024 + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7 + i / 251) & 0xff);
    QTest::newRow("larger than several pieces") << 200 << large << true;
}

void TestApiClientTransfer::binaryDownloadKeepsBytes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);

    const QString token = makeAccessToken(600);
    m_tokens->store(token, QStringLiteral("r1"));
    m_server->setHandler("GET", QStringLiteral("/sync/v1/attachments/*"),
                         [status, bytes](const RecordedRequest &) {
                             return FakeReply::raw(status, bytes, "image/png");
                         });
    auto outcome = std::make_shared<BinaryOutcome>();
    m_api->getBinary(QStringLiteral("/attachments/att-1"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->ok, ok);
    QCOMPARE(outcome->status, status);
    QCOMPARE(outcome->data, bytes);

    const RecordedRequest request = m_server->requests().constFirst();
    QCOMPARE(request.header("Accept"), QByteArray("*/*"));
    QVERIFY(!request.hasHeader("Content-Type"));
    QCOMPARE(request.bearerToken(), token);
}

void TestApiClientTransfer::binaryRetryAfter401()
{
    const QString revoked = makeAccessToken(600);
    m_tokens->store(revoked, m_server->issueTokens().refresh);
    m_server->setHandler(
        "GET", QStringLiteral("/sync/v1/attachments/*"), [revoked](const RecordedRequest &request) {
            return request.bearerToken() == revoked ? FakeReply::raw(401, "denied")
                                                    : FakeReply::raw(200, "bytes!");
        });
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<BinaryOutcome>();
    m_api->getBinary(QStringLiteral("/attachments/a"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    // Waiting until nothing is open and then checking calls again shows that the first, rejected
    // attempt did not call the completion a second time.
    QTRY_COMPARE(openRequests(m_api), 0);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(outcome->ok);
    QCOMPARE(outcome->data, QByteArray("bytes!"));
    QCOMPARE(m_server->count("GET", QStringLiteral("/sync/v1/attachments/a")), 2);
    QCOMPARE(m_server->requestsTo(QStringLiteral("/sync/v1/attachments/a")).at(1).header("Accept"),
             QByteArray("*/*"));
    QCOMPARE(authRequired.count(), 0);
}

void TestApiClientTransfer::binarySecondUnauthorizedIsNotRefreshedAgain()
{
    // A second 401 ends the download after one refresh, and that second 401's body comes back as
    // data.
    m_tokens->store(makeAccessToken(600), m_server->issueTokens().refresh);
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/attachments/a"),
                           RouteBehaviour::forced(FakeReply::raw(401, "still denied")));
    auto outcome = std::make_shared<BinaryOutcome>();
    m_api->getBinary(QStringLiteral("/attachments/a"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 401);
    QCOMPARE(outcome->data, QByteArray("still denied"));
    QCOMPARE(m_server->count("POST", FakeAccountServer::authPath("/auth/token/refresh")), 1);
}

void TestApiClientTransfer::binaryFailingRefresh()
{
    // When the refresh after a 401 is refused, the caller gets 401 with empty data rather than the
    // first 401's body, and a new sign-in is requested.
    m_tokens->store(makeAccessToken(600), QStringLiteral("refused"));
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/attachments/a"),
                           RouteBehaviour::forced(FakeReply::raw(401, "denied")));
    QSignalSpy authRequired(m_api, &ApiClient::authenticationRequired);
    auto outcome = std::make_shared<BinaryOutcome>();
    m_api->getBinary(QStringLiteral("/attachments/a"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 401);
    QCOMPARE(outcome->data, QByteArray());
    QCOMPARE(authRequired.count(), 1);
}

void TestApiClientTransfer::binaryRefusedConnection()
{
    const QString refusing = FakeAccountServer::refusingOrigin();
    QVERIFY(!refusing.isEmpty());
    // The refusing origin is the whole base, with no path; the download ends with status 0, empty
    // data and one networkError.
    m_api->setBaseUrl(QUrl(refusing));

    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    auto outcome = std::make_shared<BinaryOutcome>();
    m_api->getBinary(QStringLiteral("/attachments/a"), capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->status, 0);
    QCOMPARE(outcome->data, QByteArray());
    QCOMPARE(networkErrors.count(), 1);
}

void TestApiClientTransfer::binaryWithQuery()
{
    // The query reaches the server intact; no token was stored in this test, so no Authorization
    // header is sent.
    m_server->setHandler("GET", QStringLiteral("/sync/v1/attachments"),
                         [](const RecordedRequest &) { return FakeReply::raw(200, "list"); });
    auto outcome = std::make_shared<BinaryOutcome>();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QStringLiteral("1700000000000"));
    m_api->getBinary(QStringLiteral("/attachments"), capture(outcome), query);
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(m_server->requests().constFirst().query.queryItemValue(QStringLiteral("since")),
             QStringLiteral("1700000000000"));
    QVERIFY(!m_server->requests().constFirst().hasHeader("Authorization"));
}

// The body goes out as the caller wrote it, and comes back as the server sent it, for a
// caller that reads it elsewhere: a top-level array, which the JSON operations drop, too.
void TestApiClientTransfer::rawRequestKeepsBothBodiesAsTheyAre()
{
    m_tokens->store(makeAccessToken(600), QStringLiteral("r1"));
    const QByteArray answer = R"([{"id":1},{"id":2}])";
    m_server->setBehaviour("POST", QStringLiteral("/sync/v1/sync/push"),
                           RouteBehaviour::forced(FakeReply::raw(200, answer, "application/json")));
    auto outcome = std::make_shared<RawOutcome>();
    const QByteArray sent = R"({"changes": [1, 2]})";
    m_api->sendRaw(QStringLiteral("POST"), QStringLiteral("/sync/push"), sent, capture(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->reply.ok);
    QCOMPARE(outcome->reply.status, 200);
    QCOMPARE(outcome->reply.body, answer);
    QCOMPARE(outcome->reply.failure, ApiClient::RawReply::Failure::None);
    // The body reaches the server byte for byte, spaces included, and still labelled
    // application/json.
    QCOMPARE(m_server->requests().constFirst().body, sent);
    QCOMPARE(m_server->requests().constFirst().header("Content-Type"),
             QByteArray("application/json"));
}

// Each of the four kinds of request must honour the overall deadline.
void TestApiClientTransfer::trickledAnswerEndsAtTheDeadline_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("JSON request") << "json";
    QTest::newRow("raw request") << "raw";
    QTest::newRow("binary download") << "binary";
    QTest::newRow("multipart upload") << "multipart";
}

// A server that sends its answer a byte at a time never pauses long enough for the
// transfer time-out: only the overall deadline ends the request.
void TestApiClientTransfer::trickledAnswerEndsAtTheDeadline()
{
    QFETCH(QString, kind);
    m_tokens->store(makeAccessToken(600), QStringLiteral("r1"));
    // 300 ms for the whole request, however steadily bytes keep arriving.
    m_api->setRequestDeadline(300);
    const FakeReply slow = FakeReply::json(200, {{QStringLiteral("text"), QString(4000, 'x')}});
    // Both verbs are routed, since the upload goes out as POST and the other three as GET.
    for (const char *method : {"GET", "POST"})
        m_server->setBehaviour(method, QStringLiteral("/sync/v1/slow"),
                               RouteBehaviour::trickled(slow, 5));
    QSignalSpy networkErrors(m_api, &ApiClient::networkError);
    QElapsedTimer timer;
    timer.start();

    // Start values the checks below reject, so a branch that failed to set them would fail the
    // test.
    int status = -1;
    bool ok = true;
    if (kind == QLatin1String("json")) {
        auto outcome = std::make_shared<JsonOutcome>();
        m_api->get(QStringLiteral("/slow"), capture(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        std::tie(ok, status) = std::tuple(outcome->ok, outcome->status);
    } else if (kind == QLatin1String("raw")) {
        auto outcome = std::make_shared<RawOutcome>();
        m_api->sendRaw(QStringLiteral("GET"), QStringLiteral("/slow"), {}, capture(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        // Only the raw reply tells why it failed: Failure::Deadline, an error text naming the 300
        // ms, and no body.
        QCOMPARE(outcome->reply.failure, ApiClient::RawReply::Failure::Deadline);
        QVERIFY2(outcome->reply.error.contains("no complete answer within 300 ms"),
                 qPrintable(outcome->reply.error));
        QVERIFY(outcome->reply.body.isEmpty());
        std::tie(ok, status) = std::tuple(outcome->reply.ok, outcome->reply.status);
    } else if (kind == QLatin1String("binary")) {
        auto outcome = std::make_shared<BinaryOutcome>();
        m_api->getBinary(QStringLiteral("/slow"), capture(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        std::tie(ok, status) = std::tuple(outcome->ok, outcome->status);
    } else {
        auto outcome = std::make_shared<JsonOutcome>();
        m_api->postMultipart(QStringLiteral("/slow"), makeForm(), capture(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        std::tie(ok, status) = std::tuple(outcome->ok, outcome->status);
    }
    QVERIFY(!ok);
    QCOMPARE(status, 0);
    // Ended well before the whole answer could have trickled in (4000 bytes, 5 ms apart).
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    // networkError is expected only for the JSON and binary requests.
    if (kind == QLatin1String("json") || kind == QLatin1String("binary"))
        QCOMPARE(networkErrors.count(), 1);
    QTRY_COMPARE(openRequests(m_api), 0);
}

// A large answer that arrives steadily is not cut off at the bare deadline: every piece
// earns it the time it takes at the minimum rate.
void TestApiClientTransfer::steadyLargeAnswerEarnsMoreTime()
{
    // Pieces of 8 KB 20 ms apart deliver 200 KB in 25 pieces, about 500 ms, past the 300 ms
    // deadline; the request still succeeds with every byte, and the elapsed time above 300 ms
    // shows it really ran past the bare deadline.
    m_tokens->store(makeAccessToken(600), QStringLiteral("r1"));
    m_api->setRequestDeadline(300);
    const QByteArray big(200 * 1024, 'n');
    // 8 KB every 20 ms: 400 KB a second, about half a second in all.
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/big"),
                           RouteBehaviour::trickled(FakeReply::raw(200, big), 20, 8 * 1024));
    auto outcome = std::make_shared<RawOutcome>();
    QElapsedTimer timer;
    timer.start();
    m_api->sendRaw(QStringLiteral("GET"), QStringLiteral("/big"), {}, capture(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QCOMPARE(outcome->reply.failure, ApiClient::RawReply::Failure::None);
    QVERIFY(outcome->reply.ok);
    QCOMPARE(outcome->reply.body, big);
    QVERIFY(timer.elapsed() > 300);
}

void TestApiClientTransfer::answerBeyondTheSizeLimitIsRefused_data()
{
    // With a 4096-byte limit, exactly 4096 bytes pass while 4097 and 300000 are refused.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("at the limit") << 4096 << true;
    QTest::newRow("one byte beyond") << 4097 << false;
    QTest::newRow("far beyond") << 300000 << false;
}

void TestApiClientTransfer::answerBeyondTheSizeLimitIsRefused()
{
    QFETCH(int, size);
    QFETCH(bool, taken);
    m_tokens->store(makeAccessToken(600), QStringLiteral("r1"));
    // The limit covers raw replies and downloads. A refused raw reply has no body, status 0,
    // Failure::TooLarge and an error naming the limit in KB (4096 bytes as 4 KB); a refused
    // download has ok false and no data.
    m_api->setMaxReplyBytes(4096);
    m_server->setBehaviour("GET", QStringLiteral("/sync/v1/list"),
                           RouteBehaviour::forced(FakeReply::raw(200, QByteArray(size, 'n'))));

    auto raw = std::make_shared<RawOutcome>();
    m_api->sendRaw(QStringLiteral("GET"), QStringLiteral("/list"), {}, capture(raw));
    QTRY_COMPARE(raw->calls, 1);
    QCOMPARE(raw->reply.ok, taken);
    QCOMPARE(raw->reply.body.size(), taken ? size : 0);
    if (!taken) {
        QCOMPARE(raw->reply.failure, ApiClient::RawReply::Failure::TooLarge);
        QCOMPARE(raw->reply.status, 0);
        QVERIFY2(raw->reply.error.contains("larger than 4 KB"), qPrintable(raw->reply.error));
    }

    // The same for downloads.
    auto binary = std::make_shared<BinaryOutcome>();
    m_api->getBinary(QStringLiteral("/list"), capture(binary));
    QTRY_COMPARE(binary->calls, 1);
    QCOMPARE(binary->ok, taken);
    QCOMPARE(binary->data.size(), taken ? size : 0);
}

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestApiClientTransfer)
#include "tst_apiclienttransfer.moc"
