// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

/**
 * How the writers of the store take turns at its one write lock: the rules of who writes
 * when, in one place. Start here; the places that apply each rule are named with it.
 *
 * SQLite lets one connection write the file at a time. Two kinds of writer share it:
 * - the window's thread, through the store's own connection (Database): the user's saves,
 *   ticks, moves and the like, each a short write;
 * - a background writer (Database::setBackgroundWriter()): the sync storing a pull, on a
 *   thread and connection of its own (SyncWorker), in slices, short transactions one after
 *   another (PullWriter).
 *
 * 1. Waiting behind a slice. A write of the window that finds a slice holding the lock
 *    waits for it, trying again every BehindBackgroundPauseMs, for up to
 *    BackgroundWriterWaitMs whatever the connection's busy time-out, instead of failing
 *    (Database::onBusy). Waiting for another program's lock is the busy time-out's alone.
 * 2. Asking for a turn. A save after a pause in typing does not hold the window behind a
 *    slice: it gives way at once (Database::setYieldToBackground()), asks for its turn
 *    (requestTurn()) and tries again every TurnRetryMs; after BackgroundWriterWaitMs of
 *    asking it waits as rule 1 says (NoteController::saveInTurn). Once it wrote, or gave
 *    up, it ends the request (endTurnRequest()); a request not asked again lapses after
 *    TurnRequestLapsesMs, should its thread stop running.
 * 3. Giving way. Between two slices the background writer gives way (giveWay()): to a
 *    turn asked for, until the request ends, at most LongestTurnMs, after settling the
 *    search index's due merging for at most SettleIndexMs, so that the waiting save does
 *    none of it; to a write of the window that waited within RecentWaitMs, with a pause of
 *    PauseBetweenSlicesMs, enough for that write, trying again every few milliseconds, to
 *    take the lock.
 * 4. Slices. A slice holds the lock for about SliceMs, for SliceWhileWindowWritesMs while
 *    the window wrote within WindowWritingWithinMs (sliceMs()). It stores RunRecords
 *    records at a time and, between two such runs, ends early once its time is up or the
 *    window waits for the lock (windowWaiting()), however slowly a loaded machine writes.
 * 5. Merging the log. While a background writer commits (it committed within
 *    BackgroundWritingWithinMs), its commits alone merge the write-ahead log into the file;
 *    the window's commits never wait for a merge then (Database::onLogWritten).
 * 6. Announcements. A write is announced once it has taken effect, on the thread of the
 *    connection it went through, before the writing call returns when no transaction is
 *    open around it (Database::announceChange()); what a background writer committed is
 *    announced on the window's thread in turn. The lists, the sidebar and the other views
 *    read what changed at once. No receiver writes while an announcement is on the stack
 *    (Database::isAnnouncing()): what it writes in return (a view storing the typing it
 *    holds, a window saving as it closes) waits for the next turn of the event loop
 *    (Database::afterAnnouncements()), when the write it heard of, its writer and the other
 *    receivers are done. A writer that keeps state about its write (a view's text as
 *    stored) takes the write in before it is announced (AnnouncementHold). A write
 *    committed while an announcement is on the stack is logged
 *    (Database::writesWhileAnnouncing()).
 *
 * What a pull stores reaches the window once per slice, and the note lists follow such a
 * run of changes at a pace of their own that leaves the window free most of the time
 * (NoteListController::scheduleRefresh).
 *
 * What the writers tell each other here is process-wide: they are connections on different
 * threads of the one program, on its one store. Everything else about a write belongs to
 * its connection (Database).
 */
class WriteTurns
{
public:
    /// Rule 1: how long a write of the window waits at most behind a slice, and how often it
    /// tries again meanwhile.
    static constexpr int BackgroundWriterWaitMs = 3000;
    static constexpr int BehindBackgroundPauseMs = 2;
    /// Rule 2: how soon a save that asked for its turn tries again, and how long a request
    /// holds without being asked again.
    static constexpr int TurnRetryMs = 4;
    static constexpr int TurnRequestLapsesMs = 250;
    /// Rule 3.
    static constexpr qint64 LongestTurnMs = 1000;
    static constexpr int SettleIndexMs = 150;
    static constexpr unsigned long TurnPollMs = 1;
    static constexpr int RecentWaitMs = 100;
    static constexpr unsigned long PauseBetweenSlicesMs = 30;
    /// Rule 4. A slice that nobody waits for is long enough that its commit, and the search
    /// index's merging that comes with it, is a small part of it; a write of the window
    /// waits for a run of RunRecords at most, however long the slice.
    static constexpr qint64 SliceMs = 100;
    static constexpr qint64 SliceWhileWindowWritesMs = 8;
    static constexpr int WindowWritingWithinMs = 2000;
    static constexpr int RunRecords = 10;
    static constexpr int WindowWaitingWithinMs = 20;
    /// Rule 5.
    static constexpr qint64 BackgroundWritingWithinMs = 1000;

    /// The clock of these rules: monotonic milliseconds.
    static qint64 clockMs();

    /// A connection other than a background writer (the window's, an import's) waits for a
    /// lock now.
    static void lockWaited();
    /// Whether such a connection waited for a lock within the last `milliseconds`: a
    /// background writer pauses between its slices only then, for the one waiting.
    static bool lockWaitedForWithin(int milliseconds);

    /// A transaction of a background writer took the write lock, or let it go.
    static void backgroundLockTaken();
    static void backgroundLockReleased();
    /// Whether a transaction of a background writer holds the write lock now.
    static bool backgroundWriterHoldsLock();

    /// Rule 2: a write of the window asks for its turn; it counts as a wait for the lock
    /// (lockWaitedForWithin()), so that the slice under way ends early.
    static void requestTurn();
    /// The write a turn was asked for is done, or was given up.
    static void endTurnRequest();
    /// Whether a turn was asked for within the last TurnRequestLapsesMs.
    static bool turnRequested();

    /// Rule 3, between two slices of a background writer: `settleIndex`, given a budget in
    /// milliseconds, settles the search index before a turn asked for is given. Returns
    /// early once `stopping` is set.
    static void giveWay(const std::function<void(int budgetMs)> &settleIndex,
                        const std::atomic<bool> *stopping);
    /// Rule 4: how long the next slice may hold the lock.
    static qint64 sliceMs();
    /// Rule 4: whether a write of the window waits for the lock now.
    static bool windowWaiting();

    /// Rule 5: a background writer committed; whether one committed recently.
    static void backgroundCommitted();
    static bool backgroundWriting();

private:
    /// When a connection other than a background writer last waited for a lock (clockMs());
    /// -1 for never.
    static std::atomic<qint64> s_lastLockWaitMs;
    /// Transactions of background writers that hold the write lock now.
    static std::atomic<int> s_backgroundLocksHeld;
    /// When a write last asked for its turn; -1 while none asks.
    static std::atomic<qint64> s_turnRequestedMs;
    /// When a background writer last committed; -1 for never.
    static std::atomic<qint64> s_lastBackgroundCommitMs;
};
