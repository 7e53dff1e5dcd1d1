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
 * The signals are caught from catchFromNow() on, which main() calls before anything else, so
 * that none ends the process while it starts: a signal that comes before an object listens is
 * held, and the first object made reports it. From then on they are caught until the process
 * has exited; once no object listens, those that come are dropped, so that nothing cuts short
 * an end already under way. A signal the process was started with set to be ignored (as
 * `nohup` starts it without SIGHUP) stays ignored.
 *
 * One object listens at a time.
 */
class EndSignals : public QObject
{
    Q_OBJECT

public:
    /**
     * Catches the three signals from now on, needing nothing of Qt; once per process, and
     * again at no cost. False when the socket could not be made: the signals then keep their
     * earlier handling.
     */
    static bool catchFromNow();

    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    /// Whether this object reports the signals (false when the socket could not be made, or
    /// another object listens).
    bool isListening() const { return m_notifier != nullptr; }

signals:
    /// One of the signals arrived; `signal` is its number.
    void requested(int signal);

private:
    void readRequests();

    QSocketNotifier *m_notifier = nullptr;
};
