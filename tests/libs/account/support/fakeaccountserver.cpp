// SPDX-License-Identifier: MIT
#include "fakeaccountserver.h"

#include "testtokens.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace AccountTest {

// --- recorded requests and replies -------------------------------------------

QJsonObject RecordedRequest::json() const
{
    // A body that is empty or is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

QString RecordedRequest::bearerToken() const
{
    const QByteArray value = header("authorization");
    // Header names are stored in lower case, so the lookup ignores case, but the "Bearer " prefix
    // is compared exactly: "Bearer abc" gives "abc" and "bearer abc" gives an empty string.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

FakeReply FakeReply::json(int status, const QJsonObject &object)
{
    FakeReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}
FakeReply FakeReply::error(int status, const QString &code, const QString &message)
{
    // For example, error(404, "not_found", "No such endpoint") sends
    // {"error":"not_found","message":"No such endpoint"} as application/json.
    return json(status, {{QStringLiteral("error"), code}, {QStringLiteral("message"), message}});
}

FakeReply FakeReply::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FakeReply FakeReply::empty(int status)
{
    FakeReply reply;
    reply.status = status;
    // Clearing the default JSON type means wireForm writes no Content-Type header; with the empty
    // body it writes "Content-Length: 0".
    reply.contentType.clear();
    return reply;
}

FakeReply FakeReply::redirect(int status, const QByteArray &location)
{
    FakeReply reply = empty(status);
    // The caller picks the redirect status, for example 302, which goes out as "302 Found" with
    // this Location header.
    reply.headers.append({"Location", location});
    return reply;
}

RouteBehaviour RouteBehaviour::forced(const FakeReply &reply, int times)
{
    RouteBehaviour behaviour;
    behaviour.reply = reply;
    behaviour.times = times;
    return behaviour;
}

RouteBehaviour RouteBehaviour::delayed(int delayMs, int times)
{
    RouteBehaviour behaviour;
    // The action stays Answer with no forced reply, so after the wait the route's own answer is
    // sent.
    behaviour.delayMs = delayMs;
    behaviour.times = times;
    return behaviour;
}

RouteBehaviour RouteBehaviour::dropped(int times)
{
    RouteBehaviour behaviour;
    behaviour.action = Action::Drop;
    behaviour.times = times;
    return behaviour;
}

RouteBehaviour RouteBehaviour::held(int times)
{
    RouteBehaviour behaviour;
    behaviour.action = Action::Hold;
    behaviour.times = times;
    return behaviour;
}

RouteBehaviour RouteBehaviour::trickled(const FakeReply &reply, int stepMs, int stepBytes,
                                        int times)
{
    RouteBehaviour behaviour;
    behaviour.action = Action::Trickle;
    behaviour.reply = reply;
    behaviour.stepMs = stepMs;
    // A step of 0 bytes would never shorten the remaining data, so the step is raised to at least
    // 1.
    behaviour.stepBytes = std::max(stepBytes, 1);
    behaviour.times = times;
    return behaviour;
}

RouteBehaviour RouteBehaviour::silent(int times)
{
    RouteBehaviour behaviour;
    // The socket is parked in m_held, which releaseHeld() does not touch, so unlike Hold this
    // request is never answered.
    behaviour.action = Action::NeverAnswer;
    behaviour.times = times;
    return behaviour;
}

// --- server ------------------------------------------------------------------

namespace {

QStringList segmentsOf(const QString &path)
{
    // The leading "/" gives an empty first segment: "/account/v1/devices" becomes ["", "account",
    // "v1", "devices"]. A trailing "/" adds an empty last segment, so "/a" and "/a/" do not match.
    return path.split(QLatin1Char('/'));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    default:
        // Any code not listed gets the generic phrase, for example "HTTP/1.1 429 Status".
        return "Status";
    }
}

} // namespace

FakeAccountServer::FakeAccountServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeAccountServer::onNewConnection);
    // The built-in routes exist from construction on, before any override is set.
    installRoutes();
}

FakeAccountServer::~FakeAccountServer()
{
    // The connections go with the QTcpServer member; they must not call back
    // into members that are already gone.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->disconnect(this);
}

bool FakeAccountServer::start()
{
    // Port 0 lets the system choose a free port. port() and origin() mean something only after
    // this returns true.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeAccountServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString FakeAccountServer::refusingOrigin()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost, 0))
        return QString();
    const quint16 port = closed.serverPort();
    closed.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QString FakeAccountServer::authPath(const QString &path)
{
    // For example, authPath("/auth/login") gives "/api/v1/realms/test-realm/auth/login".
    return QLatin1String(AuthApiPrefix) + path;
}

QString FakeAccountServer::accountPath(const QString &path)
{
    return QLatin1String(AccountApiPrefix) + path;
}

ZentAccount::ClientConfig FakeAccountServer::clientConfig() const
{
    ZentAccount::ClientConfig config;
    // Every address is built from origin(), so this must be called after start(); before it the
    // port reads 0.
    config.authBaseUrl = origin();
    config.realm = QLatin1String(Realm);
    config.accountApiUrl = accountApiUrl();
    config.clientId = QLatin1String(ClientId);
    config.appId = QStringLiteral("com.zentrio.notes.test");
    config.appName = QStringLiteral("Notes");
    config.appVersion = QStringLiteral("1.0.2");
    config.accountPortalUrl = origin() + QStringLiteral("/portal/");
    return config;
}

void FakeAccountServer::setBehaviour(const QByteArray &method, const QString &path,
                                     const RouteBehaviour &behaviour)
{
    // Prepending puts newer behaviours first, so the latest one set for a route wins. Spent
    // entries stay in the list and are skipped.
    m_behaviours.prepend({method, segmentsOf(path), behaviour});
}

void FakeAccountServer::setHandler(const QByteArray &method, const QString &path, Handler handler)
{
    // Overrides are searched before the built-in routes in answer(), and the newest one comes
    // first.
    m_handlerOverrides.prepend({method, segmentsOf(path), std::move(handler)});
}

void FakeAccountServer::clearBehaviours()
{
    // Only the overrides go; recorded requests, held requests and the service state stay as they
    // are.
    m_behaviours.clear();
    m_handlerOverrides.clear();
}

void FakeAccountServer::setClaims(const QString &groupId, const QString &role)
{
    // An empty group id leaves no claim, and the role is then ignored. Only tokens issued after
    // this call carry the new claims.
    m_znt = groupId.isEmpty() ? QJsonObject()
                              : QJsonObject{{QStringLiteral("group_id"), groupId},
                                            {QStringLiteral("role"), role}};
}

FakeAccountServer::Tokens FakeAccountServer::issueTokens()
{
    // The counter goes up first, so the first pair has jti 1 and refresh token "refresh-1", and
    // every pair differs.
    ++m_issued;
    QJsonObject payload{
        {QStringLiteral("sub"), userId()},
        {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + m_accessLifetime},
        {QStringLiteral("jti"), m_issued}};
    // The claim is nested as custom.znt and appears only while claims are set.
    if (!m_znt.isEmpty())
        payload.insert(QStringLiteral("custom"), QJsonObject{{QStringLiteral("znt"), m_znt}});
    Tokens tokens{makeJwt(payload), QStringLiteral("refresh-%1").arg(m_issued)};
    // Both tokens are remembered. isRefreshTokenValid() checks the refresh set, and
    // revokeRefreshTokens() empties it.
    m_accessTokens.insert(tokens.access);
    m_refreshTokens.insert(tokens.refresh);
    return tokens;
}

QList<RecordedRequest> FakeAccountServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_requests) {
        // The match is on the exact decoded path; the query string plays no part.
        if (request.path == path)
            found.append(request);
    }
    return found;
}

int FakeAccountServer::count(const QByteArray &method, const QString &path) const
{
    int total = 0;
    for (const RecordedRequest &request : m_requests) {
        if (request.method == method && request.path == path)
            ++total;
    }
    return total;
}

bool FakeAccountServer::matches(const QStringList &pattern, const QStringList &segments)
{
    if (pattern.size() != segments.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != QLatin1String("*") && pattern.at(i) != segments.at(i))
            return false;
    }
    return true;
}

// --- HTTP ----------------------------------------------------------------------

void FakeAccountServer::onNewConnection()
{
    // All pending connections are taken, each with an empty buffer.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            m_held.removeAll(socket);
            // This slot runs inside the socket's own signal, so the socket is deleted later, not
            // at once.
            socket->deleteLater();
        });
    }
}

void FakeAccountServer::onReadyRead(QTcpSocket *socket)
{
    auto found = m_connections.find(socket);
    // Data from a socket that has already left the table is ignored.
    if (found == m_connections.end())
        return;
    QByteArray &buffer = found->buffer;
    buffer += socket->readAll();

    for (;;) {
        // The loop handles several requests that arrive in one read. An incomplete header keeps
        // the buffer and waits for more data.
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // "GET /a?x=1 HTTP/1.1" gives method "GET" and target "/a?x=1". A line with fewer than two
        // words aborts the connection and discards the rest.
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        // Lines are split on '\n', and trimming removes the '\r'. Lines with no colon, or with the
        // colon first, are skipped, and a repeated name keeps its last value.
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(),
                                       line.mid(colon + 1).trimmed());
        }
        // A missing Content-Length reads as 0. With the header end at 50 and a length of 10, the
        // buffer needs 64 bytes before the request is complete.
        const qsizetype length = request.header("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return; // the body is still on its way
        request.body = buffer.mid(headerEnd + 4, length);
        // The consumed bytes are removed, so the next pass starts at the following request.
        buffer.remove(0, headerEnd + 4 + length);

        const qsizetype question = request.target.indexOf('?');
        request.rawPath = question < 0 ? request.target : request.target.left(question);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        if (question >= 0)
            request.query.setQuery(QString::fromUtf8(request.target.mid(question + 1)));
        // Requests are recorded before dispatch, so dropped, held and never-answered ones still
        // appear in requests() and count().
        m_requests.append(request);
        dispatch(socket, request);
    }
}

void FakeAccountServer::dispatch(QTcpSocket *socket, const RecordedRequest &request)
{
    // Matched segment by segment on the encoded path, so that an encoded "/"
    // stays inside its segment.
    const QStringList segments = segmentsOf(QString::fromLatin1(request.rawPath));
    std::optional<RouteBehaviour> behaviour;
    for (BehaviourEntry &entry : m_behaviours) {
        if (entry.method != request.method || !matches(entry.segments, segments) ||
            entry.behaviour.times == 0) {
            continue;
        }
        behaviour = entry.behaviour;
        // A count of -1 is never decremented and applies forever. With held(2), the first two
        // matching requests are held and the third goes to answer().
        if (entry.behaviour.times > 0)
            --entry.behaviour.times;
        break;
    }
    if (!behaviour) {
        send(socket, answer(request));
        return;
    }

    // The client may disconnect during a delay, which deletes the socket; the guard then stops the
    // action.
    QPointer<QTcpSocket> connection(socket);
    const RouteBehaviour chosen = *behaviour;
    // The request and behaviour are copied in, so a delayed action does not depend on the caller's
    // objects.
    auto act = [this, connection, chosen, request] {
        if (!connection)
            return;
        switch (chosen.action) {
        case RouteBehaviour::Action::Drop:
            connection->abort();
            return;
        case RouteBehaviour::Action::NeverAnswer:
            m_held.append(connection.data());
            return;
        case RouteBehaviour::Action::Hold:
            m_heldRequests.append({connection, request, chosen.reply});
            return;
        case RouteBehaviour::Action::Answer:
            // With no forced reply, the answer is built when the action runs, so after a delay it
            // reflects the server state at that moment.
            send(connection, chosen.reply ? *chosen.reply : answer(request));
            return;
        case RouteBehaviour::Action::Trickle:
            trickle(connection, chosen.reply ? *chosen.reply : answer(request), chosen.stepMs,
                    chosen.stepBytes);
            return;
        }
    };
    // The timer takes this server as its context, so the pending action is dropped if the server
    // is destroyed first.
    if (chosen.delayMs > 0)
        QTimer::singleShot(chosen.delayMs, this, act);
    else
        act();
}

void FakeAccountServer::releaseHeld()
{
    // The list is taken out before sending, so heldRequests() drops to zero at once and anything
    // held later waits for the next call.
    const QList<HeldRequest> held = std::exchange(m_heldRequests, {});
    for (const HeldRequest &entry : held) {
        // A request whose socket has closed is skipped. An answer without a forced reply is
        // computed now, from the current state.
        if (entry.socket)
            send(entry.socket, entry.reply ? *entry.reply : answer(entry.request));
    }
}

FakeReply FakeAccountServer::answer(const RecordedRequest &request)
{
    const QStringList segments = segmentsOf(QString::fromLatin1(request.rawPath));
    // Overrides come before the built-in routes, and within each table the first entry matching
    // method and segments answers.
    for (const QList<Route> *table : {&m_handlerOverrides, &m_routes}) {
        for (const Route &route : *table) {
            if (route.method == request.method && matches(route.segments, segments))
                return route.handler(request);
        }
    }
    // This is the fallback when no route matches.
    return FakeReply::error(404, QStringLiteral("not_found"), QStringLiteral("No such endpoint"));
}

QByteArray FakeAccountServer::wireForm(const FakeReply &reply)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &header : reply.headers)
        head += header.first + ": " + header.second + "\r\n";
    // Content-Length is always written, even for 204 and redirects, so the client knows where the
    // body ends and the connection can carry the next request.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    return head + reply.body;
}

void FakeAccountServer::send(QTcpSocket *socket, const FakeReply &reply)
{
    // The socket stays open after the write, so one connection can serve several requests.
    socket->write(wireForm(reply));
}

void FakeAccountServer::trickle(QTcpSocket *socket, const FakeReply &reply, int stepMs,
                                int stepBytes)
{
    // The timer is a child of the socket and dies with it. A 100-byte wire form with stepBytes 10
    // and stepMs 50 goes out in 10 pieces over about 500 ms, and then the timer deletes itself.
    auto *timer = new QTimer(socket);
    auto left = std::make_shared<QByteArray>(wireForm(reply));
    connect(timer, &QTimer::timeout, socket, [socket, timer, left, stepBytes] {
        socket->write(left->left(stepBytes));
        left->remove(0, stepBytes);
        if (left->isEmpty())
            timer->deleteLater();
    });
    timer->start(stepMs);
}

void FakeAccountServer::addRoute(const QByteArray &method, const QString &pattern, Handler handler)
{
    // Appending keeps the built-in routes in the order they were added, so an earlier one wins
    // over a later one with the same pattern.
    m_routes.append({method, segmentsOf(pattern), std::move(handler)});
}

} // namespace AccountTest
