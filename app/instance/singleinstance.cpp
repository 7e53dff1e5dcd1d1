// SPDX-License-Identifier: MIT
#include "app/instance/singleinstance.h"

#include "app/log/applog.h"
#include "app/instance/runtimefolder.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName)
{}

QString SingleInstance::socketPath() const
{
    if (m_socketPath.isNull()) {
        const QString path = RuntimeFolder::socketPath(m_serverName);
        m_socketPath = path.isEmpty() ? QStringLiteral("") : path;
    }
    return m_socketPath;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::tryStart(const QString &message)
{
    // A bare name would put the socket in the shared temporary folder; without a private
    // folder this process runs alone and cannot be reached.
    const QString path = socketPath();
    if (path.isEmpty()) {
        qCWarning(lcApp, "SingleInstance: failed to start server: no private runtime folder");
        return true;
    }

    {
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::ReadWrite);
        if (socket.waitForConnected(ConnectTimeoutMs)) {
            if (!message.isEmpty()) {
                socket.write(message.toUtf8());
                socket.flush();
                // A write that does not finish in time is not reported: this process
                // still leaves the work to the running one.
                socket.waitForBytesWritten(WriteTimeoutMs);
            }
            socket.disconnectFromServer();
            return false;
        }
    }

    // Nobody answered: what lies under the name was left by a process that ended without
    // closing its server.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(path)) {
        qCWarning(lcApp, "SingleInstance: failed to start server: %s",
                  qPrintable(m_server->errorString()));
    }
    return true;
}

void SingleInstance::onNewConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;

    // The first bytes that arrive are the whole message; once it is delivered, the
    // connection yields nothing further.
    auto delivered = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, delivered] {
        if (*delivered)
            return;
        *delivered = true;
        emit messageReceived(QString::fromUtf8(socket->readAll()));
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, delivered] {
        if (!*delivered) {
            *delivered = true;
            // Usually empty: a peer that connected and sent nothing.
            emit messageReceived(QString::fromUtf8(socket->readAll()));
        }
        socket->deleteLater();
    });
}
