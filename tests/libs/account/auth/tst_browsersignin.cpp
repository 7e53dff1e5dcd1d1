// SPDX-License-Identifier: MIT
#include "browserstub.h"
#include "fakeaccountserver.h"
#include "memorytokenstore.h"
#include "signintestcase.h"
#include "testtokens.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/tokenmanager.h>
#include <ZentAccount/webauthhandler.h>

#include <QDesktopServices>
#include <QNetworkInterface>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace ZentAccount;
using namespace AccountTest;

namespace {

// The page sent when both tokens arrive. Tests compare it byte for byte, so any change here must
// match the listener's reply.
const QByteArray CompleteBody =
    "<html><body style='font-family: sans-serif; text-align: center; padding: 40px;'><h2>"
    "Authentication complete!</h2><p>You can close this tab and return to the application.</p>"
    "</body></html>";

/** Sends a request in pieces, 30 ms apart, and returns everything the listener answers. */
QByteArray sendRaw(quint16 port, const QList<QByteArray> &pieces,
                   const QHostAddress &address = QHostAddress::LocalHost)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // On a failed connect the error text is returned as the answer, so the caller's startsWith
    // checks fail with a readable value.
    if (!socket.waitForConnected(2000))
        return "connect failed: " + socket.errorString().toUtf8();
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.flush();
        // A pause between pieces, so the listener reads each one on its own.
        QTest::qWait(30);
    }
    QByteArray answer;
    // A listener that keeps the connection open shows in what it answered.
    (void)QTest::qWaitFor(
        [&socket, &answer] {
            answer += socket.readAll();
            // Stops once the listener closes the connection; after 3 s it gives up and returns
            // what arrived so far.
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        3000);
    // Picks up bytes that came in between the last poll and the close.
    return answer + socket.readAll();
}

// Builds a minimal HTTP/1.1 GET for a target. The empty line ends the headers.
QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: test\r\n\r\n";
}

// True when a TCP connection to the port on the IPv4 loopback succeeds within one second.
bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// The sign-in listeners that exist. A closed port proves little here: other
// tests running at the same time may listen on it again at once.
QList<WebAuthHandler *> listeners(AuthClient *auth)
{
    // Listeners are found as children of the client, so a listener that has been deleted drops out
    // of this list.
    return auth->findChildren<WebAuthHandler *>();
}

QString redirectOf(const QUrl &signInPage)
{
    // The redirect address is fully decoded from the sign-in page's query.
    return QUrlQuery(signInPage).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
}

bool hasIpv6Loopback()
{
    // True when ::1 is among this machine's addresses.
    return QNetworkInterface::allAddresses().contains(QHostAddress::LocalHostIPv6);
}

} // namespace

/**
 * The local sign-in listener and the browser sign-in of the sign-in client:
 * where it listens, what it answers, how it reads requests that arrive in
 * pieces, the "state" check, and when it stops listening.
 */
class TestBrowserSignIn : public SignInTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listensOnPreferredPort();
    void takenPortFallsBackToFreeOne();
    void listensOnBothLoopbackAddresses();
    void requestSplitAcrossReadsIsHandledOnce();
    void replySaysWhetherTheSignInCompleted_data();
    void replySaysWhetherTheSignInCompleted();
    void otherRequestsGet404AndListeningGoesOn_data();
    void otherRequestsGet404AndListeningGoesOn();
    void mismatchedStateIsTurnedAway_data();
    void mismatchedStateIsTurnedAway();
    void oversizedHeaderIsRefused();
    void stopsListeningAfterTheCallback();

    void browserSignInCompletes();
    void withoutABrowserTheAddressStillSignsIn();
    void signInPagesCarryRedirectAndState_data();
    void signInPagesCarryRedirectAndState();
    void tokensFromFragmentOrQuery_data();
    void tokensFromFragmentOrQuery();
    void callbackWithoutTokensFails();
    void newAttemptClosesTheEarlierListener();
    void attemptTimesOut();
    void logoutClosesTheListener();
    void forgedCallbackDoesNotSignIn_data();
    void forgedCallbackDoesNotSignIn();

private:
    BrowserStub *m_browser = nullptr;
};

void TestBrowserSignIn::init()
{
    // The fixture must be up before the browser stub is made.
    QVERIFY(startSignIn());
    // The stub records every address the client opens and can visit one, following the server back
    // to the listener.
    m_browser = new BrowserStub;
}

void TestBrowserSignIn::cleanup()
{
    // Deleted before the fixture is torn down.
    delete m_browser;
    stopSignIn();
}

void TestBrowserSignIn::listensOnPreferredPort()
{
    {
        // The probe lives in its own scope, so the port is released again before the handler tries
        // it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, WebAuthHandler::PreferredPort))
            QSKIP("Port 19876 is in use on this machine");
    }
    WebAuthHandler handler;
    const QString redirect = handler.start();
    // Another test running at the same time can take the port between the probe and start().
    if (handler.port() != WebAuthHandler::PreferredPort) {
        // Another test running at the same time may have taken it since the probe.
        QTcpServer probe;
        // If the probe can take the port now, the handler skipped a free preferred port, and that
        // fails the test. Otherwise someone else holds it and the test is skipped.
        QVERIFY2(!probe.listen(QHostAddress::LocalHost, WebAuthHandler::PreferredPort),
                 "port 19876 was free, yet the listener took another one");
        QSKIP("Port 19876 was taken by another test meanwhile");
    }
    // The redirect names "localhost" and the preferred port, and uses the /callback path.
    QCOMPARE(redirect, QStringLiteral("http://localhost:19876/callback"));
    QVERIFY(handler.isListening());
    // Starting again changes nothing.
    QCOMPARE(handler.start(), QStringLiteral("http://localhost:19876/callback"));
}

void TestBrowserSignIn::takenPortFallsBackToFreeOne()
{
    QTcpServer holder;
    // listen() may fail if another process holds the port. In either case the preferred port is
    // unavailable to the handler.
    const bool holding = holder.listen(QHostAddress::LocalHost, WebAuthHandler::PreferredPort);
    WebAuthHandler handler;
    const QString redirect = handler.start();
    QVERIFY(handler.isListening());
    // Only when this test itself holds the port is a different port required.
    if (holding)
        QVERIFY(handler.port() != WebAuthHandler::PreferredPort);
    // The redirect address carries whichever port was chosen.
    QCOMPARE(redirect, QStringLiteral("http://localhost:%1/callback").arg(handler.port()));
    // The chosen port really accepts connections.
    QVERIFY(acceptsConnections(handler.port()));
}

// The redirect names "localhost", which a browser may resolve to ::1. The listener must answer
// there too.
void TestBrowserSignIn::listensOnBothLoopbackAddresses()
{
    if (!hasIpv6Loopback())
        QSKIP("This machine has no IPv6 loopback");
    WebAuthHandler handler;
    QVERIFY(!handler.start().isEmpty());
    QSignalSpy received(&handler, &WebAuthHandler::callbackReceived);
    const QByteArray answer =
        sendRaw(handler.port(), {get("/callback?access_token=A")}, QHostAddress::LocalHostIPv6);
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(received.count(), 1);
}

// A request in five pieces, split inside the query and inside a header, is put back together. It
// is handled exactly once.
void TestBrowserSignIn::requestSplitAcrossReadsIsHandledOnce()
{
    WebAuthHandler handler;
    QVERIFY(!handler.start().isEmpty());
    QSignalSpy received(&handler, &WebAuthHandler::callbackReceived);

    const QByteArray answer =
        sendRaw(handler.port(), {"GET /callback?access_tok", "en=A.B.C&refresh_token=R",
                                 "R HTTP/1.1\r\nHost: loc", "alhost\r\n", "\r\n"});
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(received.count(), 1);
    const QUrl url = received.first().first().toUrl();
    // The pieces "R" and "R" join into the refresh token "RR". The URL is rebuilt with localhost
    // and the listener's port.
    QCOMPARE(url.toString(), QStringLiteral("http://localhost:%1/callback?access_token=A.B.C"
                                            "&refresh_token=RR")
                                 .arg(handler.port()));
}

void TestBrowserSignIn::replySaysWhetherTheSignInCompleted_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("page"); // the whole answer; for a refusal, what it contains

    // The whole expected answer: status, content type, close, then the fixed page, with nothing
    // after it.
    const QByteArray complete = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                "Connection: close\r\n\r\n" +
                                CompleteBody;
    QTest::newRow("both tokens: the fixed page")
        << QByteArray("/callback?access_token=A&refresh_token=R") << complete;
    QTest::newRow("no tokens") << QByteArray("/callback")
                               << QByteArray("<h2>Sign-in did not complete</h2><p>No sign-in "
                                             "details were received.</p>");
    // A refresh token is needed too; an access token alone is not a completed sign-in.
    QTest::newRow("an access token alone")
        << QByteArray("/callback?access_token=A")
        << QByteArray("<p>No sign-in details were received.</p>");
    QTest::newRow("refused by the service")
        << QByteArray("/callback?error=access_denied")
        << QByteArray("<h2>Sign-in did not complete</h2><p>The sign-in service said: "
                      "access_denied</p>");
    // The service's reason is percent-encoded and holds a script tag and an ampersand. The page
    // must show it as text.
    QTest::newRow("the service's reason, as text")
        << QByteArray("/callback?error=access_denied&error_description="
                      "%3Cscript%3Ealert(1)%3C%2Fscript%3E%20%26%20more")
        << QByteArray("<p>The sign-in service said: &lt;script&gt;alert(1)&lt;/script&gt; "
                      "&amp; more</p>");
}

// The browser learns how the sign-in went: the fixed page only when it brought both
// tokens, else a page that says it did not complete, and why when the service said.
void TestBrowserSignIn::replySaysWhetherTheSignInCompleted()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, page);
    WebAuthHandler handler;
    QVERIFY(!handler.start().isEmpty());
    const QByteArray answer = sendRaw(handler.port(), {get(target)});
    // A row whose page starts with the status line is compared whole.
    if (page.startsWith("HTTP/")) {
        QCOMPARE(answer, page);
        // The size check rules out any bytes beyond the expected answer.
        QCOMPARE(answer.size(), 250);
        return;
    }
    // Failure pages declare utf-8, unlike the fixed page.
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"),
             answer.constData());
    QVERIFY2(answer.contains(page), answer.constData());
    // The reason appears with <, > and & escaped as entities, and the raw tag never does.
    QVERIFY(!answer.contains("Authentication complete"));
    QVERIFY(!answer.contains("<script>"));
}

void TestBrowserSignIn::otherRequestsGet404AndListeningGoesOn_data()
{
    // Each row is a request the listener must refuse with 404 without emitting a callback.
    QTest::addColumn<QList<QByteArray>>("request");
    QTest::newRow("another path") << QList<QByteArray>{get("/favicon.ico")};
    // Only /callback itself counts, not paths below it.
    QTest::newRow("a path below callback") << QList<QByteArray>{get("/callback/x?access_token=A")};
    QTest::newRow("not GET") << QList<QByteArray>{
        "POST /callback?access_token=A&refresh_token=R HTTP/1.1\r\nContent-Length: 0\r\n\r\n"};
    QTest::newRow("malformed request line") << QList<QByteArray>{"HELLO\r\n\r\n"};
    // An absolute-form target naming another host is refused, though its path is /callback.
    QTest::newRow("absolute target") << QList<QByteArray>{get("http://evil.example/callback")};
}

void TestBrowserSignIn::otherRequestsGet404AndListeningGoesOn()
{
    QFETCH(QList<QByteArray>, request);
    WebAuthHandler handler;
    QVERIFY(!handler.start().isEmpty());
    QSignalSpy received(&handler, &WebAuthHandler::callbackReceived);

    // After the 404 the listener keeps going, and a proper callback then succeeds.
    QVERIFY(sendRaw(handler.port(), request).startsWith("HTTP/1.1 404 Not Found"));
    QCOMPARE(received.count(), 0);
    QVERIFY(handler.isListening());
    QVERIFY(sendRaw(handler.port(), {get("/callback?access_token=A&refresh_token=R")})
                .startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(received.count(), 1);
}

// The state must match the expected one exactly: present, non-empty and in the same case.
void TestBrowserSignIn::mismatchedStateIsTurnedAway_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("another state")
        << QByteArray("/callback?access_token=A&refresh_token=R&state=guess");
    QTest::newRow("no state at all") << QByteArray("/callback?access_token=A&refresh_token=R");
    QTest::newRow("empty state") << QByteArray("/callback?access_token=A&refresh_token=R&state=");
    QTest::newRow("state with other case")
        << QByteArray("/callback?access_token=A&refresh_token=R&state=S3CRET");
}

void TestBrowserSignIn::mismatchedStateIsTurnedAway()
{
    QFETCH(QByteArray, target);
    WebAuthHandler handler;
    // Set before start(), so every callback this listener receives is checked against it.
    handler.setExpectedState(QStringLiteral("s3cret"));
    QVERIFY(!handler.start().isEmpty());
    QSignalSpy received(&handler, &WebAuthHandler::callbackReceived);

    // 400 rather than 404: the path is right but the state is not. Listening continues so the
    // genuine callback can still arrive.
    QVERIFY(sendRaw(handler.port(), {get(target)}).startsWith("HTTP/1.1 400 Bad Request"));
    QCOMPARE(received.count(), 0);
    QVERIFY(handler.isListening());

    QVERIFY(sendRaw(handler.port(), {get("/callback?access_token=A&refresh_token=R&state=s3cret")})
                .startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(received.count(), 1);
}

void TestBrowserSignIn::oversizedHeaderIsRefused()
{
    WebAuthHandler handler;
    QVERIFY(!handler.start().isEmpty());
    QSignalSpy received(&handler, &WebAuthHandler::callbackReceived);
    // 20000 bytes with no line end: the listener refuses before a request line is complete.
    const QByteArray answer =
        sendRaw(handler.port(), {"GET /callback?access_token=" + QByteArray(20000, 'a')});
    // 431, the status for header fields too large; no callback and still listening.
    QVERIFY(answer.startsWith("HTTP/1.1 431"));
    QCOMPARE(received.count(), 0);
    QVERIFY(handler.isListening());
}

void TestBrowserSignIn::stopsListeningAfterTheCallback()
{
    WebAuthHandler handler;
    QVERIFY(!handler.start().isEmpty());
    QSignalSpy received(&handler, &WebAuthHandler::callbackReceived);
    // sendRaw waits in the event loop, so the callback has been handled when it returns.
    sendRaw(handler.port(), {get("/callback?access_token=A&refresh_token=R")});
    QCOMPARE(received.count(), 1);
    // One accepted callback ends listening.
    QVERIFY(!handler.isListening());
}

void TestBrowserSignIn::browserSignInCompletes()
{
    // The whole browser round trip: open the sign-in page, follow the server back to the listener,
    // and finish signing in.
    QSignalSpy states(m_auth, &AuthClient::stateChanged);
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    m_auth->showLogin();
    // The attempt is pending from showLogin() until the callback is handled.
    QVERIFY(m_auth->isSignInPending());
    QCOMPARE(m_browser->openedUrls().size(), 1);

    // The browser loads the sign-in page; the server sends it back to the listener.
    const BrowserStub::Page page = m_browser->visit(m_browser->lastOpened());
    QCOMPARE(page.error, QString());
    QCOMPARE(page.status, 200);
    // The browser is shown the fixed completion page.
    QCOMPARE(page.body, CompleteBody);

    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(states.count(), 1);
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
    // The stored refresh token is one the server accepts, so the tokens came from the server's
    // redirect.
    QVERIFY(m_server->isRefreshTokenValid(m_tokens->refreshToken()));
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")),
             m_tokens->refreshToken());
    QVERIFY(!m_auth->isSignInPending());
}

void TestBrowserSignIn::withoutABrowserTheAddressStillSignsIn()
{
    // A desktop without a browser: the handlers name a slot that is not
    // there, so opening an address fails.
    delete m_browser;
    m_browser = nullptr;
    QObject noBrowser;
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, &noBrowser, "missingSlot");
    QSignalSpy notOpened(m_auth, &AuthClient::browserNotOpened);
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    m_auth->showLogin();
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
    m_browser = new BrowserStub;

    QCOMPARE(notOpened.count(), 1);
    // browserNotOpened carries the sign-in address, and the attempt stays pending.
    const QUrl address = notOpened.at(0).at(0).toUrl();
    QCOMPARE(address.path(), QStringLiteral("/test-realm/account/login"));
    QVERIFY(m_auth->isSignInPending());
    // The user opens the address by hand: the sign-in completes.
    const BrowserStub::Page page = m_browser->visit(address);
    QCOMPARE(page.status, 200);
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(m_auth->state(), AuthState::Authenticated);
}

void TestBrowserSignIn::signInPagesCarryRedirectAndState_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("page");
    // Each kind of attempt opens its own page on the server.
    QTest::newRow("sign-in") << "login" << QStringLiteral("/test-realm/account/login");
    QTest::newRow("registration") << "register" << QStringLiteral("/test-realm/account/register");
    QTest::newRow("provider") << "provider"
                              << QStringLiteral("/test-realm/auth/oauth/github/authorize");
}

void TestBrowserSignIn::signInPagesCarryRedirectAndState()
{
    QFETCH(QString, kind);
    QFETCH(QString, page);
    if (kind == QLatin1String("login"))
        m_auth->showLogin();
    else if (kind == QLatin1String("register"))
        m_auth->showRegister();
    else
        m_auth->showOAuthLogin(QStringLiteral("github"));

    const QUrl opened = m_browser->lastOpened();
    // The page is on the fake server's origin.
    QCOMPARE(opened.scheme() + QStringLiteral("://") + opened.authority(), m_server->origin());
    QCOMPARE(opened.path(), page);
    const QByteArray encoded = opened.toEncoded();
    // The query is exactly client_id, redirect_uri with a numeric port, and a state of 43 URL-safe
    // characters; the $ allows nothing after it. 43 such characters without padding hold 32 bytes.
    QVERIFY2(
        QRegularExpression(QStringLiteral("\\?client_id=notes-desktop&redirect_uri=http%3A%2F%2F"
                                          "localhost%3A\\d+%2Fcallback&state=[A-Za-z0-9_-]{43}$"))
            .match(QString::fromLatin1(encoded))
            .hasMatch(),
        encoded.constData());

    // Every attempt has its own state.
    const QString first = QUrlQuery(opened).queryItemValue(QStringLiteral("state"));
    // A second attempt gets a state different from the first.
    m_auth->showLogin();
    QVERIFY(QUrlQuery(m_browser->lastOpened()).queryItemValue(QStringLiteral("state")) != first);
}

// When the fragment holds an access token it is read alone, and the query is then ignored.
// Otherwise the query is read. An error in either place fails the sign-in.
void TestBrowserSignIn::tokensFromFragmentOrQuery_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("signedIn");

    QTest::newRow("query") << "/callback?access_token=A.B.C&refresh_token=R" << true;
    QTest::newRow("fragment") << "/callback#access_token=A.B.C&refresh_token=R" << true;
    QTest::newRow("fragment with only the refresh token: query wins")
        << "/callback?access_token=A.B.C&refresh_token=R#refresh_token=X" << true;
    QTest::newRow("fragment access without refresh: query not read")
        << "/callback?access_token=Q&refresh_token=R#access_token=A.B.C" << false;
    // Without a refresh token the callback is a failure, even with an access token.
    QTest::newRow("no refresh token") << "/callback?access_token=A.B.C" << false;
    QTest::newRow("nothing") << "/callback" << false;
    QTest::newRow("refused, with a reason")
        << "/callback?error=access_denied&error_description=The%20user%20said%20no" << false;
    QTest::newRow("refused, in the fragment") << "/callback#error=access_denied" << false;
}

void TestBrowserSignIn::tokensFromFragmentOrQuery()
{
    QFETCH(QString, target);
    QFETCH(bool, signedIn);

    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    QSignalSpy failed(m_auth, &AuthClient::loginFailed);
    // Called directly rather than through a listener, so no state is checked, and rows without one
    // can sign in.
    m_auth->handleOAuthCallback(QUrl(QStringLiteral("http://localhost:19876") + target));
    QCOMPARE(succeeded.count(), signedIn ? 1 : 0);
    QCOMPARE(m_auth->isAuthenticated(), signedIn);
    if (signedIn) {
        QCOMPARE(m_tokens->refreshToken(), QStringLiteral("R"));
        // The access token is also written to the store under its own key.
        QCOMPARE(m_items->items.value(QStringLiteral("zentrio_access_token")),
                 QStringLiteral("A.B.C"));
    } else {
        QCOMPARE(failed.count(), 1);
        // The service's description takes precedence over the error code. With neither, the
        // message is "No tokens received".
        const QString reason = target.contains("description") ? QStringLiteral("The user said no")
                               : target.contains("error")     ? QStringLiteral("access_denied")
                                                              : QString();
        QCOMPARE(failed.first().first().toString(),
                 reason.isEmpty() ? QStringLiteral("No tokens received")
                                  : QStringLiteral("The sign-in service said: ") + reason);
        QVERIFY(m_items->items.isEmpty());
    }
}

// An error callback carrying the attempt's real state fails the sign-in and ends the attempt. The
// listener goes away and the state stays Unknown.
void TestBrowserSignIn::callbackWithoutTokensFails()
{
    QSignalSpy failed(m_auth, &AuthClient::loginFailed);
    m_auth->showLogin();
    const QUrlQuery page(m_browser->lastOpened());
    // The listener's port is read from the redirect address in the opened page.
    const quint16 port =
        QUrl(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
    // The server sends the browser back with the attempt's state and an error.
    const QByteArray answer =
        sendRaw(port, {get("/callback?error=access_denied&state=" +
                           page.queryItemValue(QStringLiteral("state")).toUtf8())});
    // The browser gets the failure page, not the fixed one.
    QVERIFY2(answer.contains("<h2>Sign-in did not complete</h2>"), answer.constData());
    QVERIFY(!answer.contains(CompleteBody));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("The sign-in service said: access_denied"));
    QVERIFY(!m_auth->isSignInPending());
    // The listener may go away only after the call returns, so the test waits for it.
    QTRY_VERIFY(listeners(m_auth).isEmpty());
    QCOMPARE(m_auth->state(), AuthState::Unknown);
}

// A second attempt replaces the first. Its listener is the only one left, and it refuses the first
// attempt's state.
void TestBrowserSignIn::newAttemptClosesTheEarlierListener()
{
    m_auth->showLogin();
    const QString firstState =
        QUrlQuery(m_browser->lastOpened()).queryItemValue(QStringLiteral("state"));
    m_auth->showLogin();
    const QUrl second = m_browser->lastOpened();

    // Only the second attempt's listener is left, and only its state is accepted.
    QTRY_COMPARE(listeners(m_auth).size(), 1);
    WebAuthHandler *listener = listeners(m_auth).constFirst();
    QVERIFY(listener->isListening());
    // The remaining listener answers at the address named in the second page.
    QCOMPARE(listener->callbackUrl(), redirectOf(second));
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    QVERIFY(sendRaw(listener->port(), {get("/callback?access_token=A&refresh_token=R&state=" +
                                           firstState.toLatin1())})
                .startsWith("HTTP/1.1 400"));
    QCOMPARE(succeeded.count(), 0);

    // The second page completes the sign-in.
    QCOMPARE(m_browser->visit(second).status, 200);
    QTRY_COMPARE(succeeded.count(), 1);
}

void TestBrowserSignIn::attemptTimesOut()
{
    // A 100 ms limit makes the attempt expire quickly.
    m_auth->setSignInTimeout(100);
    QSignalSpy failed(m_auth, &AuthClient::loginFailed);
    m_auth->showLogin();
    QVERIFY(m_auth->isSignInPending());
    QTRY_COMPARE(failed.count(), 1);
    // The timeout reports through loginFailed, ends the attempt and removes the listener.
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Sign-in timed out"));
    QVERIFY(!m_auth->isSignInPending());
    QTRY_VERIFY(listeners(m_auth).isEmpty());
}

void TestBrowserSignIn::logoutClosesTheListener()
{
    m_auth->showLogin();
    QCOMPARE(listeners(m_auth).size(), 1);
    // A QPointer becomes null once the listener is deleted, so the test can watch for that.
    QPointer<WebAuthHandler> listener = listeners(m_auth).constFirst();
    m_auth->logout();
    QVERIFY(!m_auth->isSignInPending());
    // Right after logout the listener is either gone or no longer listening. It is deleted later.
    QVERIFY(!listener || !listener->isListening());
    QTRY_VERIFY(listener.isNull());
    QCOMPARE(m_auth->state(), AuthState::Unauthenticated);
    QVERIFY(!m_tokens->hasTokens());
}

void TestBrowserSignIn::forgedCallbackDoesNotSignIn_data()
{
    // What a web page could send to the listener while a sign-in is under way.
    QTest::addColumn<QByteArray>("stateQuery");
    QTest::newRow("guessed state") << QByteArray("&state=forged");
    QTest::newRow("no state") << QByteArray();
}

// Tokens sent to the listener without the attempt's state are refused. The attempt stays pending,
// and the genuine round trip then signs in the server's user.
void TestBrowserSignIn::forgedCallbackDoesNotSignIn()
{
    QFETCH(QByteArray, stateQuery);
    QSignalSpy succeeded(m_auth, &AuthClient::loginSucceeded);
    m_auth->showLogin();
    const QUrl page = m_browser->lastOpened();
    const quint16 port =
        QUrl(QUrlQuery(page).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded))
            .port();
    // A well-formed, unexpired token naming another user, so only the state check can refuse it.
    const QString forged = makeAccessToken(600, QStringLiteral("attacker"));
    const QByteArray answer = sendRaw(
        port, {get("/callback?access_token=" + forged.toUtf8() + "&refresh_token=x" + stateQuery)});
    QVERIFY(answer.startsWith("HTTP/1.1 400"));
    QCOMPARE(succeeded.count(), 0);
    // The refusal does not end the attempt, and nothing was held.
    QVERIFY(m_auth->isSignInPending());
    QVERIFY(!m_tokens->hasTokens());

    QCOMPARE(m_browser->visit(page).status, 200);
    QTRY_COMPARE(succeeded.count(), 1);
    // The user id is the fake server's, not the one in the refused token.
    QCOMPARE(m_auth->userId(), FakeAccountServer::userId());
}

// Runs with the full application object, unlike the other two files' non-GUI variant.
QTEST_MAIN(TestBrowserSignIn)
#include "tst_browsersignin.moc"
