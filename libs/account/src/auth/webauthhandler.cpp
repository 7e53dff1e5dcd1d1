// SPDX-License-Identifier: MIT
#include <ZentAccount/webauthhandler.h>

#include "auth/signincallback.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace ZentAccount {

namespace {

// A browser's request header is far smaller; anything longer is not a browser.
constexpr int MaxRequestHeaderBytes = 16 * 1024;

const QByteArray CompletePage =
    QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                      "Content-Type: text/html\r\n"
                      "Connection: close\r\n"
                      "\r\n"
                      "<html><body style='font-family: sans-serif; text-align: center; padding: "
                      "40px;'><h2>Authentication complete!</h2><p>You can close this tab and "
                      "return to the application.</p></body></html>");

// The page for a redirect that signs nobody in: the service refused or broke off the
// sign-in, and says why in `error` (the service's own text, shown as text) or not at all.
QByteArray notCompletePage(const QString &error)
{
    const QString reason =
        error.isEmpty() ? QStringLiteral("No sign-in details were received.")
                        : QStringLiteral("The sign-in service said: %1").arg(error.toHtmlEscaped());
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n"
                             "Connection: close\r\n"
                             "\r\n"
                             "<html><body style='font-family: sans-serif; text-align: center; "
                             "padding: 40px;'><h2>Sign-in did not complete</h2><p>") +
           reason.toUtf8() +
           QByteArrayLiteral("</p><p>You can close this tab and sign in again from the "
                             "application.</p></body></html>");
}

const QByteArray NotRecognisedPage =
    QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n"
                      "Content-Type: text/html\r\n"
                      "Connection: close\r\n"
                      "\r\n"
                      "<html><body style='font-family: sans-serif; text-align: center; padding: "
                      "40px;'><h2>Sign-in not recognised</h2><p>This sign-in was not started by "
                      "the application. Please sign in again from the application.</p>"
                      "</body></html>");

const QByteArray NotFoundReply = QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n"
                                                   "Content-Type: text/plain\r\n"
                                                   "Content-Length: 10\r\n"
                                                   "Connection: close\r\n"
                                                   "\r\n"
                                                   "Not Found\n");

const QByteArray TooLargeReply =
    QByteArrayLiteral("HTTP/1.1 431 Request Header Fields Too Large\r\n"
                      "Content-Length: 0\r\n"
                      "Connection: close\r\n"
                      "\r\n");

// The "state" the redirect carries, from its fragment or else its query.
QString stateOf(const QUrl &url)
{
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    if (fragment.hasQueryItem(QStringLiteral("state")))
        return fragment.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    return QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

} // namespace

WebAuthHandler::WebAuthHandler(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_server6(new QTcpServer(this))
{
    for (QTcpServer *server : {m_server, m_server6}) {
        connect(server, &QTcpServer::newConnection, this,
                [this, server] { onNewConnection(server); });
    }
}

WebAuthHandler::~WebAuthHandler()
{
    stop();
}

QString WebAuthHandler::start()
{
    if (isListening())
        return callbackUrl();
    if (!listenOn(PreferredPort) && !listenOn(0))
        return {};
    return callbackUrl();
}

bool WebAuthHandler::listenOn(quint16 port)
{
    // "localhost" may resolve to either loopback address, so both must be ours
    // on the same port; a system-chosen port gets a few tries to find one that
    // is free on both.
    const int attempts = port == 0 ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return false;
        const quint16 bound = m_server->serverPort();
        if (!m_server6->listen(QHostAddress::LocalHostIPv6, bound) &&
            m_server6->serverError() == QAbstractSocket::AddressInUseError) {
            // Someone else holds this port on ::1 and would receive the redirect.
            m_server->close();
            continue;
        }
        // Either both listen, or this system has no IPv6 loopback at all.
        m_port = bound;
        return true;
    }
    return false;
}

void WebAuthHandler::stop()
{
    m_server->close();
    m_server6->close();
}

bool WebAuthHandler::isListening() const
{
    return m_server->isListening();
}

QString WebAuthHandler::callbackUrl() const
{
    return QStringLiteral("http://localhost:%1/callback").arg(m_port);
}

bool WebAuthHandler::openInBrowser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void WebAuthHandler::onNewConnection(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void WebAuthHandler::onReadyRead(QTcpSocket *socket)
{
    const auto found = m_buffers.find(socket);
    if (found == m_buffers.end()) {
        socket->readAll(); // answered already; whatever follows is not read as a request
        return;
    }
    // A request may arrive in pieces: wait for the end of its header, then
    // handle it once.
    found->append(socket->readAll());
    qsizetype headerEnd = found->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        headerEnd = found->indexOf("\n\n");
    if (headerEnd < 0) {
        if (found->size() > MaxRequestHeaderBytes) {
            m_buffers.erase(found);
            reply(socket, TooLargeReply);
        }
        return;
    }
    const QByteArray header = *found;
    m_buffers.erase(found);

    QByteArray requestLine = header.left(header.indexOf('\n'));
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    handleRequest(socket, requestLine);
}

void WebAuthHandler::handleRequest(QTcpSocket *socket, const QByteArray &requestLine)
{
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts.at(0) != "GET" || !parts.at(1).startsWith('/')) {
        reply(socket, NotFoundReply);
        return;
    }
    const QUrl url(QStringLiteral("http://localhost:") + QString::number(m_port) +
                       QString::fromUtf8(parts.at(1)),
                   QUrl::TolerantMode);
    if (m_delivered || url.path() != QLatin1String("/callback")) {
        reply(socket, NotFoundReply);
        return;
    }
    if (!m_expectedState.isEmpty() && stateOf(url) != m_expectedState) {
        // Not the sign-in this listener waits for (a missing state included,
        // or any page could sign the program in): turn it away, keep waiting.
        reply(socket, NotRecognisedPage);
        return;
    }

    m_delivered = true;
    const SignInCallback callback = SignInCallback::read(url);
    reply(socket, callback.hasTokens() ? CompletePage : notCompletePage(callback.error));
    stop();
    Q_EMIT callbackReceived(url);
}

void WebAuthHandler::reply(QTcpSocket *socket, const QByteArray &response)
{
    socket->write(response);
    socket->flush();
    socket->disconnectFromHost();
}

} // namespace ZentAccount
