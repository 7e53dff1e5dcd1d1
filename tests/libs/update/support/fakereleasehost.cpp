// SPDX-License-Identifier: MIT
#include "fakereleasehost.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace UpdateTest {

FakeReleaseHost::Answer FakeReleaseHost::markdown(const QByteArray &text)
{
    Answer answer;
    answer.body = text;
    answer.contentType = "text/markdown; charset=utf-8";
    return answer;
}

FakeReleaseHost::Answer FakeReleaseHost::json(const QByteArray &text)
{
    Answer answer;
    answer.body = text;
    answer.contentType = "application/json";
    return answer;
}

// The body names the code, e.g. status(503) answers 503 with the text "error 503", so a test can
// tell error answers apart.
FakeReleaseHost::Answer FakeReleaseHost::status(int code)
{
    Answer answer;
    answer.status = code;
    answer.body = "error " + QByteArray::number(code);
    answer.contentType = "text/plain";
    return answer;
}

FakeReleaseHost::Answer FakeReleaseHost::htmlPage()
{
    Answer answer;
    answer.body = "<!DOCTYPE html>\n<html><head><title>Welcome</title></head>"
                  "<body><h1>Captive portal</h1></body></html>\n";
    answer.contentType = "text/html; charset=utf-8";
    return answer;
}

// Status stays 200 with the default empty body, so this is a successful answer that carries
// nothing.
FakeReleaseHost::Answer FakeReleaseHost::emptyBody()
{
    Answer answer;
    answer.contentType = "text/plain";
    return answer;
}

// The path is stored as given; handleRequest turns it into an absolute address on this host
// through url() when answering.
FakeReleaseHost::Answer FakeReleaseHost::redirect(const QString &path)
{
    Answer answer;
    answer.kind = Answer::Kind::Redirect;
    answer.status = 302;
    answer.location = path;
    return answer;
}

FakeReleaseHost::Answer FakeReleaseHost::never()
{
    Answer answer;
    answer.kind = Answer::Kind::Never;
    return answer;
}

FakeReleaseHost::Answer FakeReleaseHost::trickle()
{
    Answer answer;
    answer.kind = Answer::Kind::Trickle;
    answer.contentType = "application/json";
    return answer;
}

// Both variants carry OversizedBodyBytes spaces. The announced one is a plain Body answer sent by
// the responder with its length. Unannounced is written by hand in handleRequest without a length,
// so the client reads until the connection closes.
FakeReleaseHost::Answer FakeReleaseHost::oversized(bool announced)
{
    Answer answer;
    answer.kind = announced ? Answer::Kind::Body : Answer::Kind::Unannounced;
    answer.body = QByteArray(OversizedBodyBytes, ' ');
    answer.contentType = "application/json";
    return answer;
}

// Never gets UnansweredTimeoutMs so that the time-out ends it quickly. Trickle gets
// TrickleTimeoutMs, above the one-second gap between bytes, and every other kind gets
// AnsweredTimeoutMs.
int FakeReleaseHost::timeoutFor(const Answer &answer)
{
    switch (answer.kind) {
    case Answer::Kind::Never:
        return UnansweredTimeoutMs;
    case Answer::Kind::Trickle:
        return TrickleTimeoutMs;
    default:
        return AnsweredTimeoutMs;
    }
}

FakeReleaseHost::FakeReleaseHost(QObject *parent) : QAbstractHttpServer(parent) {}

// Aborting the held sockets ends never-answered and trickling requests when the host goes away;
// QPointer skips sockets already deleted.
FakeReleaseHost::~FakeReleaseHost()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_heldConnections)) {
        if (socket)
            socket->abort();
    }
}

bool FakeReleaseHost::start()
{
    // Port 0 lets the system choose a free port, and a result of 0 means nothing was bound.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QUrl FakeReleaseHost::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

ZentUpdate::Config FakeReleaseHost::channelConfig() const
{
    ZentUpdate::Config config;
    config.appId = QStringLiteral("notes");
    config.channel = QStringLiteral("stable");
    config.manifestBaseUrl = url(ChannelFolder);
    config.currentVersion = QStringLiteral("1.0.2");
    config.transferTimeoutMs = AnsweredTimeoutMs;
    return config;
}

void FakeReleaseHost::serve(const QString &path, const Answer &answer)
{
    // A later call for the same path replaces the earlier answer.
    m_answers.insert(path, answer);
}

void FakeReleaseHost::serveManifest(const QString &folder, const QJsonObject &manifest)
{
    // The name is appended directly, so ChannelFolder gives /notes/stable/latest.json.
    serve(folder + QLatin1String("latest.json"),
          json(QJsonDocument(manifest).toJson(QJsonDocument::Compact)));
}

QStringList FakeReleaseHost::requestedPaths() const
{
    QStringList paths;
    for (const Request &request : m_requests)
        paths.append(request.path);
    return paths;
}

bool FakeReleaseHost::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Only the path is matched, so a query string on the request does not change which answer is
    // chosen.
    const QString path = request.url().path();
    // Each request is recorded and signalled before the lookup, so requests that end in 404 are
    // counted too.
    m_requests.append({path, QString::fromUtf8(request.value("User-Agent"))});
    emit requestReceived(path);

    const auto found = m_answers.constFind(path);
    if (found == m_answers.constEnd())
        return false; // missingHandler answers 404

    const Answer &answer = found.value();
    switch (answer.kind) {
    case Answer::Kind::Never:
        // The socket is kept but nothing is written, so the client waits for its own time-out; the
        // destructor aborts it.
        m_heldConnections.append(socket);
        return true;
    case Answer::Kind::Redirect: {
        QHttpServerResponder responder = makeResponder(request, socket);
        // The Location header carries the absolute address on this host, sent with an empty body
        // and the answer's status, which is 302 from redirect().
        responder.write(QByteArray(), {{"Location", url(answer.location).toEncoded()}},
                        static_cast<QHttpServerResponder::StatusCode>(answer.status));
        return true;
    }
    case Answer::Kind::Body: {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(answer.body, answer.contentType,
                        static_cast<QHttpServerResponder::StatusCode>(answer.status));
        return true;
    }
    case Answer::Kind::Trickle: {
        m_heldConnections.append(socket);
        // The headers promise 1000000 bytes and one space follows at once. A timer parented to the
        // socket writes one more space each second and is deleted together with the socket.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType +
                      "\r\nContent-Length: 1000000\r\n\r\n ");
        auto *drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(1000);
        return true;
    }
    case Answer::Kind::Unannounced:
        // Raw HTTP without Content-Length and with Connection: close. disconnectFromHost closes
        // the connection once the pending body bytes are written, which marks the end of the body.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType +
                      "\r\nConnection: close\r\n\r\n");
        socket->write(answer.body);
        socket->disconnectFromHost();
        return true;
    }
    return false;
}

void FakeReleaseHost::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Reuses status(404), so a missing path gets the same "error 404" text as an explicit status
    // answer.
    const Answer notFound = status(404);
    makeResponder(request, socket)
        .write(notFound.body, notFound.contentType, QHttpServerResponder::StatusCode::NotFound);
}

} // namespace UpdateTest
