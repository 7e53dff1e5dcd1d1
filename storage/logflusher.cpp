// SPDX-License-Identifier: MIT
#include "storage/logflusher.h"

#include "storage/storagelog.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// How long the flusher's read of a log waits for a connection that recovers it.
constexpr int OpenLogWaitMs = 2000;

class Flusher
{
public:
    ~Flusher()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // What was asked for before the program ended is flushed first.
        if (m_thread.joinable())
            m_thread.join();
    }

    void request(const QByteArray &path)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.insert(path);
            ++m_requested;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    void waitUntilFlushed()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 requested = m_requested;
        m_served.wait(lock, [&] { return m_done >= requested; });
    }

    void setFlush(std::function<bool(const QByteArray &)> flush)
    {
        waitUntilFlushed();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flush = std::move(flush);
        m_failed = false;
    }

    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty())
                return;
            // Every request made until now is served by these flushes; one made during them
            // waits for the next round.
            const std::set<QByteArray> paths = std::exchange(m_pending, {});
            const quint64 served = m_requested;
            const std::function<bool(const QByteArray &)> flush = m_flush;
            lock.unlock();
            for (const QByteArray &path : paths) {
                if (!(flush ? flush(path) : LogFlusher::flushLog(path)))
                    m_failed.store(true, std::memory_order_relaxed);
            }
            lock.lock();
            m_done = served;
            m_served.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_served;
    std::thread m_thread;
    std::set<QByteArray> m_pending;
    quint64 m_requested = 0;
    quint64 m_done = 0;
    bool m_stopping = false;
    std::function<bool(const QByteArray &)> m_flush;
    std::atomic<bool> m_failed{false};
};

Flusher &flusher()
{
    static Flusher instance;
    return instance;
}

} // namespace

namespace LogFlusher {

void request(const QByteArray &databasePath)
{
    flusher().request(databasePath);
}

bool failed()
{
    return flusher().failed();
}

void waitUntilFlushed()
{
    flusher().waitUntilFlushed();
}

bool flushLog(const QByteArray &databasePath)
{
    // No log: the last connection merged it into the store, which it brought to the disk.
    if (!QFileInfo::exists(QFile::decodeName(databasePath + "-wal")))
        return true;
    // The log is opened by SQLite, through a connection of its own, as every file of the store
    // is: a file of the store opened and closed beside SQLite would drop its locks. Not a
    // ReadConnection: that holds a read transaction while it lives, and one held through the
    // flush would keep the sync's merges of the log from passing it.
    sqlite3 *connection = nullptr;
    int result = sqlite3_open_v2(databasePath.constData(), &connection,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_file *log = nullptr;
    if (result == SQLITE_OK) {
        sqlite3_busy_timeout(connection, OpenLogWaitMs);
        // The first read opens the log.
        result = sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    if (result == SQLITE_OK)
        result = sqlite3_file_control(connection, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (result == SQLITE_OK && log && log->pMethods)
        result = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (result != SQLITE_OK) {
        qCCritical(lcStorage).noquote()
            << "Database log could not be written to the disk:" << QFile::decodeName(databasePath)
            << QString::fromUtf8(connection ? sqlite3_errmsg(connection) : sqlite3_errstr(result));
    }
    sqlite3_close(connection);
    return result == SQLITE_OK;
}

void setFlushForTesting(std::function<bool(const QByteArray &path)> flush)
{
    flusher().setFlush(std::move(flush));
}

} // namespace LogFlusher
