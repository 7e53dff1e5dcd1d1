// SPDX-License-Identifier: MIT
#include "storage/writeturns.h"

#include <QElapsedTimer>
#include <QThread>

// The value -1 means never, or none now; every reader checks for a value of at least 0 before
// comparing it. Relaxed ordering suffices because each value is a standalone timestamp or count,
// and no other data is published through it.
std::atomic<qint64> WriteTurns::s_lastLockWaitMs{-1};
std::atomic<int> WriteTurns::s_backgroundLocksHeld{0};
std::atomic<qint64> WriteTurns::s_turnRequestedMs{-1};
std::atomic<qint64> WriteTurns::s_lastBackgroundCommitMs{-1};

qint64 WriteTurns::clockMs()
{
    // The timer starts on the first call, and the lambda runs once even across threads. All times
    // are therefore non-negative offsets from that call and cannot be mistaken for -1.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void WriteTurns::lockWaited()
{
    s_lastLockWaitMs.store(clockMs(), std::memory_order_relaxed);
}

bool WriteTurns::lockWaitedForWithin(int milliseconds)
{
    const qint64 waitedAt = s_lastLockWaitMs.load(std::memory_order_relaxed);
    // For example, a wait at 500 checked at 580 against 100 gives 80 <= 100, which is true.
    return waitedAt >= 0 && clockMs() - waitedAt <= milliseconds;
}

void WriteTurns::backgroundLockTaken()
{
    s_backgroundLocksHeld.fetch_add(1, std::memory_order_relaxed);
}

void WriteTurns::backgroundLockReleased()
{
    s_backgroundLocksHeld.fetch_sub(1, std::memory_order_relaxed);
}

bool WriteTurns::backgroundWriterHoldsLock()
{
    return s_backgroundLocksHeld.load(std::memory_order_relaxed) > 0;
}

void WriteTurns::requestTurn()
{
    const qint64 now = clockMs();
    // A request also counts as a lock wait, so windowWaiting() sees it at once and the running
    // slice ends early.
    s_lastLockWaitMs.store(now, std::memory_order_relaxed);
    s_turnRequestedMs.store(now, std::memory_order_relaxed);
}

void WriteTurns::endTurnRequest()
{
    s_turnRequestedMs.store(-1, std::memory_order_relaxed);
}

bool WriteTurns::turnRequested()
{
    const qint64 requestedAt = s_turnRequestedMs.load(std::memory_order_relaxed);
    // For example, a request made at 1000 and not renewed reads as lapsed at 1300, since 300 >
    // 250. A requester whose thread stopped therefore cannot stall the background writer.
    return requestedAt >= 0 && clockMs() - requestedAt <= TurnRequestLapsesMs;
}

void WriteTurns::giveWay(const std::function<void(int budgetMs)> &settleIndex,
                         const std::atomic<bool> *stopping)
{
    const auto stopped = [stopping] {
        return stopping && *stopping;
    };
    // A turn asked for takes precedence over the short pause for a recent wait.
    if (turnRequested()) {
        // The write that asked has the lock to itself until it wrote. The merging the slices
        // left due in the search index is done first: that write would otherwise do its share.
        if (settleIndex)
            settleIndex(SettleIndexMs);
        QElapsedTimer turn;
        turn.start();
        // The loop ends at the earliest of these: the request ends or lapses, LongestTurnMs
        // passes, or stopping is set. It checks again every millisecond.
        while (turnRequested() && turn.elapsed() < LongestTurnMs && !stopped())
            QThread::msleep(TurnPollMs);
    } else if (lockWaitedForWithin(RecentWaitMs)) {
        QThread::msleep(PauseBetweenSlicesMs);
    }
}

qint64 WriteTurns::sliceMs()
{
    // For example, a window wait 1500 ms ago gives 8 ms slices, while one 2500 ms ago gives 100 ms
    // slices.
    return lockWaitedForWithin(WindowWritingWithinMs) ? SliceWhileWindowWritesMs : SliceMs;
}

bool WriteTurns::windowWaiting()
{
    return lockWaitedForWithin(WindowWaitingWithinMs);
}

void WriteTurns::backgroundCommitted()
{
    s_lastBackgroundCommitMs.store(clockMs(), std::memory_order_relaxed);
}

bool WriteTurns::backgroundWriting()
{
    const qint64 committedAt = s_lastBackgroundCommitMs.load(std::memory_order_relaxed);
    // For example, a commit at 4000 still counts at 4900 but no longer counts at 5100.
    return committedAt >= 0 && clockMs() - committedAt <= BackgroundWritingWithinMs;
}
