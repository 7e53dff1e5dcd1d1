// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

namespace Benchmark {

/**
 * Tells how long the window goes without answering input: an event is posted to it, as the
 * window system delivers a key or a click, and answered when the event loop comes round to it.
 */
class InputProbe : public QObject
{
public:
    /// Posts a probe and notes when.
    void post()
    {
        m_answered = false;
        m_clock.start();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool isAnswered() const { return m_answered; }
    /// Milliseconds from the post until the answer.
    double waitedMs() const { return m_waitedMs; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_answered = true;
        m_waitedMs = double(m_clock.nsecsElapsed()) / 1e6;
        return true;
    }

private:
    QElapsedTimer m_clock;
    bool m_answered = true;
    double m_waitedMs = 0;
};

} // namespace Benchmark
