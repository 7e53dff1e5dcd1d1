// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

namespace ZentAccount {

/**
 * The local HTTP listener that receives the browser's redirect after a
 * sign-in. It listens on the loopback interface only (127.0.0.1, and ::1 on
 * the same port where IPv6 is present), on port 19876 or else a free port.
 *
 * It answers only "GET /callback": such a request is read up to the end of
 * its header, answered with a page that says whether the sign-in completed
 * (both tokens came) or not (with the reason the service sent, as text),
 * reported once through callbackReceived(), and the listener closes. When an expected state is set,
 * a callback that carries another "state", or none, is answered 400 and
 * ignored.
 * Every other request gets 404 while the listener keeps waiting.
 */
class ZENTACCOUNT_EXPORT WebAuthHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 PreferredPort = 19876;

    explicit WebAuthHandler(QObject *parent = nullptr);
    ~WebAuthHandler() override;

    /** Starts listening; returns the redirect address, or empty when no port could be opened. */
    QString start();
    /** Stops accepting connections; connections already accepted finish their answer. */
    void stop();
    bool isListening() const;
    quint16 port() const { return m_port; }
    /** "http://localhost:%1/callback" for the port listened on. */
    QString callbackUrl() const;
    /** The "state" every callback must carry. Empty: not checked. */
    void setExpectedState(const QString &state) { m_expectedState = state; }

    /** Hands the address to the default browser; false when none could be started. */
    static bool openInBrowser(const QUrl &url);

Q_SIGNALS:
    /** The address the browser requested, "http://localhost:<port><target>". */
    void callbackReceived(const QUrl &url);

private:
    bool listenOn(quint16 port);
    void onNewConnection(QTcpServer *server);
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const QByteArray &requestLine);
    static void reply(QTcpSocket *socket, const QByteArray &response);

    QTcpServer *m_server = nullptr;
    // The IPv6 loopback twin of m_server, so that "localhost" reaches us either way.
    QTcpServer *m_server6 = nullptr;
    quint16 m_port = 0;
    QString m_expectedState;
    // Bytes read so far from each connection whose request header is not complete yet.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    bool m_delivered = false;
};

} // namespace ZentAccount
