// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

/**
 * Turns the signals that ask the process to end (SIGTERM, as a logout or a shutdown sends it;
 * SIGINT, a terminal's Ctrl+C; SIGHUP, the terminal going away) into requested() on the thread
 * that made this object, in its event loop. The handler only writes a byte to a socket that
 * this object reads: nothing else may be done safely in a signal handler.
 *
 * One at a time; while it lives the three signals no longer end the process on their own.
 * Destroyed, it gives them back their earlier handling.
 */
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    /// Whether the handlers are in place (false when the socket could not be made).
    bool isListening() const { return m_notifier != nullptr; }

signals:
    /// One of the signals arrived; `signal` is its number.
    void requested(int signal);

private:
    void readRequests();

    QSocketNotifier *m_notifier = nullptr;
};
