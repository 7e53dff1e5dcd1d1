// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QLocalServer;
QT_END_NAMESPACE

/**
 * Keeps one running process per user. A starting process first hands its launch message
 * to an already running one over a local socket; when none answers, it becomes the
 * running process itself and listens there for the launch messages of later processes.
 *
 * The socket lies in the user's private runtime folder under the server name (or, when that
 * path is too long for a socket, in a short private folder: RuntimeFolder::socketPath), and
 * only this user may connect to it. One connection carries one message: its
 * UTF-8 bytes with no framing and no reply; an empty message is no bytes at all.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// How long a starting process waits for a running one to accept, in milliseconds.
    static constexpr int ConnectTimeoutMs = 500;
    /// How long it waits for its message to be written, in milliseconds.
    static constexpr int WriteTimeoutMs = 1000;

    /// Stores the name (the program uses "zentrio-notes-instance"); creates nothing yet.
    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);

    /**
     * Returns false when a running instance took `message` (the caller then exits), true
     * when this process is now the running instance, also when listening failed (logged).
     * Blocks for at most ConnectTimeoutMs plus WriteTimeoutMs. Call it once per process.
     */
    bool tryStart(const QString &message);

    /// The full path of the socket; empty when the user has no private folder to hold it.
    QString socketPath() const;
    /// Whether this process is the running instance and listens for launch messages.
    bool isListening() const;

signals:
    /// One launch message of a later process; empty when it connected and sent nothing.
    void messageReceived(const QString &message);

private:
    void onNewConnection();

    QString m_serverName;
    mutable QString m_socketPath;     ///< worked out once, on first use
    QLocalServer *m_server = nullptr; ///< made by tryStart when this process runs the show
};
