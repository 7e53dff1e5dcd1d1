// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace NotesTest {

/**
 * Runs the event loop until a call queued now has run, twice over: whatever
 * a step put off to the event loop before this (a queued call, a zero timer,
 * and what that one queued in turn) has had its turn by then. False when the
 * loop did not get there within `timeoutMs`.
 */
inline bool eventLoopPassed(int timeoutMs = 10000)
{
    // Shared, so that a call still queued when the wait gives up writes into live memory.
    const auto turns = std::make_shared<int>(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [turns] {
            ++*turns;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [turns] { ++*turns; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return QTest::qWaitFor([turns] { return *turns == 2; }, timeoutMs);
}

/**
 * Waits until the millisecond clock has moved past now, so that a time
 * stamped before this call and one stamped after it differ.
 */
inline void nextMillisecond()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    (void)QTest::qWaitFor([now] { return QDateTime::currentMSecsSinceEpoch() > now; }, 1000);
}

} // namespace NotesTest
