// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/config.h>

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QJsonObject;
class QTcpSocket;
QT_END_NAMESPACE

namespace UpdateTest {

/**
 * Transfer time-outs for the tests: ample for any answer of the fake host,
 * even on a busy machine, and short where a request is meant never to be
 * answered, so that the time-out is what ends it.
 */
inline constexpr int AnsweredTimeoutMs = 10000;
inline constexpr int UnansweredTimeoutMs = 500;
/**
 * The time-out for an answer that trickles in a byte a second: well above
 * the gap between two bytes, so that only a limit on the whole request ends it.
 */
inline constexpr int TrickleTimeoutMs = 2500;
/** A body larger than any manifest or release notes the library reads. */
inline constexpr int OversizedBodyBytes = 5 * 1024 * 1024;

/** The folder of channel "stable" of app "notes", where the tests publish "latest.json". */
inline const QString ChannelFolder = QStringLiteral("/notes/stable/");

/**
 * A release host for tests, listening on 127.0.0.1 only. It serves manifests
 * and release notes by path, answers anything it was not given with 404, and
 * records the path and User-Agent of every request. An answer may also be an
 * error status, an HTML page, an empty body, a redirect, nothing at all, a
 * body that trickles in a byte a second, or a body of several megabytes.
 */
class FakeReleaseHost : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Answer
    {
        enum class Kind { Body, Redirect, Never, Trickle, Unannounced };
        Kind kind = Kind::Body;
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        QString location;
    };

    struct Request
    {
        QString path;
        QString userAgent;
    };

    static Answer markdown(const QByteArray &text);
    static Answer json(const QByteArray &text);
    static Answer status(int code);
    static Answer htmlPage();
    static Answer emptyBody();
    /** A 302 to another path of this host. */
    static Answer redirect(const QString &path);
    /** The request is taken and never answered. */
    static Answer never();
    /** A 200 that announces a large body and sends one byte of it a second, for ever. */
    static Answer trickle();
    /**
     * A body of OversizedBodyBytes, with its length in the headers, or without
     * it (the end of the body is the end of the connection).
     */
    static Answer oversized(bool announced);
    /** The time-out a test sets for a request that gets this answer. */
    static int timeoutFor(const Answer &answer);

    explicit FakeReleaseHost(QObject *parent = nullptr);
    ~FakeReleaseHost() override;

    /** Starts listening on 127.0.0.1 on a free port; false when that failed. */
    bool start();
    /** http://127.0.0.1:<port> followed by @p path. */
    QUrl url(const QString &path) const;
    /**
     * The configuration of the running build 1.0.2 of app "notes" on this
     * host's ChannelFolder, waiting AnsweredTimeoutMs for each answer.
     */
    ZentUpdate::Config channelConfig() const;

    void serve(const QString &path, const Answer &answer);
    /** Serves the manifest as "latest.json" in the given folder (ending in "/"). */
    void serveManifest(const QString &folder, const QJsonObject &manifest);

    QList<Request> requests() const { return m_requests; }
    QStringList requestedPaths() const;

signals:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 m_port = 0;
    QHash<QString, Answer> m_answers;
    QList<Request> m_requests;
    // Connections whose request is never answered; closed when the host goes.
    QList<QPointer<QTcpSocket>> m_heldConnections;
};

} // namespace UpdateTest

Q_DECLARE_METATYPE(UpdateTest::FakeReleaseHost::Answer)
