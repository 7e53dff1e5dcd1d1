// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <functional>

/**
 * Brings the write-ahead logs of this program's databases to the disk on a thread of its
 * own, right after the commits that wrote them.
 *
 * A commit of Database writes its pages into the log and returns without waiting for the
 * disk (SQLite's synchronous=NORMAL): it is as safe as before from a crash or a kill of the
 * program, which leaves the written log to the system. What a power cut could take is only
 * what this thread has not flushed yet, a few milliseconds' worth, and the store then opens
 * as it was at an earlier commit. Neither a save in the window nor a slice of the sync then
 * waits for the disk while it holds the write lock, where a busy disk can take a tenth of a
 * second or more.
 *
 * Requests for one log made while it is being flushed are served by one more flush. A flush
 * that fails is logged, and from then on connections commit waiting for the disk again
 * (failed()), so that a disk that keeps failing fails the next write where the user sees it.
 */
namespace LogFlusher {

/// Flushes the log of the database at `databasePath` soon, on the flusher's thread.
void request(const QByteArray &databasePath);

/// Whether a flush has failed since the program started.
bool failed();

/// Waits until every request made so far has been served. For closing and for tests.
void waitUntilFlushed();

/**
 * Brings the log of the database at `databasePath` to the disk: true when it did, or when
 * the database has no log.
 */
bool flushLog(const QByteArray &databasePath);

/// Tests replace the flush (nullptr restores flushLog()) and clear failed().
void setFlushForTesting(std::function<bool(const QByteArray &databasePath)> flush);

} // namespace LogFlusher
