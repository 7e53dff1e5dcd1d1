// SPDX-License-Identifier: MIT
// The search off the window's thread, where its searches overlap: a search cancelled while
// its parts still read, and a later one that falls back to the store's connection.
#include "storage/backgroundsearch.h"
#include "storage/logflusher.h"
#include "storage/noterepository.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <sqlite3.h>

#include <vector>

using StorageTest::makeNote;

namespace {

/**
 * Stands in the way of the SQLite connections opened while it lives (the search's own
 * readers; the store's connection is open before): the first open waits until let go and
 * then fails, the second one succeeds and its first statement waits until let go, every
 * later open fails. A connection that cannot be opened is what makes a search fall back
 * to the store's connection.
 */
class ReaderGate
{
public:
    ReaderGate()
    {
        s_gate = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ReaderGate::onOpen));
    }
    ~ReaderGate()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&ReaderGate::onOpen));
        letOpenGo();
        letStatementGo();
        s_gate = nullptr;
    }

    bool waitForHeldOpen() { return waitFor(m_openHeld); }
    bool waitForHeldStatement() { return waitFor(m_statementHeld); }
    void letOpenGo() { letGo(m_openReleased); }
    void letStatementGo() { letGo(m_statementReleased); }

private:
    static int onOpen(sqlite3 *connection, char **, const sqlite3_api_routines *)
    {
        ReaderGate *gate = s_gate;
        if (!gate)
            return SQLITE_OK;
        int number = 0;
        {
            const QMutexLocker locker(&gate->m_mutex);
            number = ++gate->m_opens;
        }
        if (number == 1) {
            gate->hold(gate->m_openHeld, gate->m_openReleased);
            return SQLITE_CANTOPEN;
        }
        if (number == 2) {
            sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &ReaderGate::onStatement, gate);
            return SQLITE_OK;
        }
        return SQLITE_CANTOPEN;
    }

    static int onStatement(unsigned, void *context, void *statement, void *)
    {
        auto *gate = static_cast<ReaderGate *>(context);
        // Only the first statement waits.
        sqlite3_trace_v2(sqlite3_db_handle(static_cast<sqlite3_stmt *>(statement)), 0, nullptr,
                         nullptr);
        gate->hold(gate->m_statementHeld, gate->m_statementReleased);
        return 0;
    }

    void hold(bool &held, const bool &released)
    {
        QMutexLocker locker(&m_mutex);
        held = true;
        m_changed.wakeAll();
        while (!released)
            m_changed.wait(&m_mutex);
    }

    bool waitFor(const bool &held)
    {
        QMutexLocker locker(&m_mutex);
        const QDeadlineTimer deadline(20000);
        while (!held) {
            if (!m_changed.wait(&m_mutex, deadline))
                return held;
        }
        return true;
    }

    void letGo(bool &released)
    {
        const QMutexLocker locker(&m_mutex);
        released = true;
        m_changed.wakeAll();
    }

    static inline ReaderGate *s_gate = nullptr;

    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_opens = 0;
    bool m_openHeld = false;
    bool m_openReleased = false;
    bool m_statementHeld = false;
    bool m_statementReleased = false;
};

} // namespace

class TestBackgroundSearch : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void fallingBackLeavesAnEarlierSearchItsConnection();
};

/*
 * The parts of a search read on connections of their own, one for each part. When one of
 * them cannot be opened, the search falls back to the store's connection for good and lets
 * go of them; a part of a cancelled search that still reads on one of them must finish on
 * it undisturbed.
 */
void TestBackgroundSearch::fallingBackLeavesAnEarlierSearchItsConnection()
{
    // The first search's part holds one thread, the second search's first part waits for
    // its connection on another, and a further part of it must get a thread of its own.
    if (QThread::idealThreadCount() < 3)
        QSKIP("needs three threads for the searches' parts");
    // Row ids far apart spread a short word's search over every thread.
    QVERIFY(m_notes->insert(makeNote("pie", "Apple pie")));
    QVERIFY(m_fixture->exec(
        "INSERT INTO notes (rowid, id, body, created_at, updated_at, modified_at) VALUES "
        "(1000000000, 'pear', ?, '2024-06-01T11:59:00.000Z', '2024-06-01T11:59:00.000Z', "
        "'2024-06-01T11:59:00.000Z')",
        {StorageTest::body("Pear cake")}));
    QVERIFY(m_notes->update(*m_notes->getById("pear")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // The gate counts every connection opened: the log flusher's for the writes above are
    // closed first.
    LogFlusher::waitUntilFlushed();

    ReaderGate gate;
    {
        BackgroundSearch background(m_notes.get());
        QSignalSpy finished(&background, &BackgroundSearch::finished);

        // A long word is searched in one part: it opens the first connection, and waits.
        background.start(QStringLiteral("apple"));
        QVERIFY(gate.waitForHeldOpen());
        // A short word is searched in parts: the first one waits for the first connection,
        // another opens its own and stays in its first statement.
        background.start(QStringLiteral("pi"));
        QVERIFY(gate.waitForHeldStatement());
        // The first connection cannot be opened after all; the next search finds that too
        // and falls back to the store's connection, while the part above still reads.
        gate.letOpenGo();
        background.start(QStringLiteral("pear"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("pear"));
        QCOMPARE(finished.first().at(1).value<std::vector<qint64>>(),
                 std::vector<qint64>{1000000000});

        // Leaving waits for the part still reading, which ends on its connection.
        gate.letStatementGo();
    }
}

QTEST_GUILESS_MAIN(TestBackgroundSearch)
#include "tst_backgroundsearch.moc"
