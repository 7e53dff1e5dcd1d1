// SPDX-License-Identifier: MIT
#include "storage/backgroundsearch.h"

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/rankedmatches.h"
#include "storage/rankfunction.h"
#include "storage/rowcursor.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// A part is worth a thread of its own from this many row ids on; smaller stores search in
// one part.
constexpr qint64 RowIdsPerPart = 4096;
// How many steps of the engine may pass between two looks at the cancel flag.
constexpr int CancelCheckSteps = 1000;
// A reader waits this long for a writer's recovery of the log before it gives up.
constexpr int ReaderBusyMs = 2000;

/**
 * Whether the engine expands the last word of a query into the words it begins: a prefix of
 * four letters or more, which its prefix indexes (of one to three letters) do not hold. It
 * does so in every statement, whatever range of row ids the statement reads, so a search for
 * one is not split: each part would do that work again.
 */
bool expandsLastWord(const QString &query)
{
    if (!query.endsWith(QLatin1Char('*')))
        return false;
    qsizetype i = query.size() - 2;
    // A quoted last word (the fallback of NoteRepository::search()) is a prefix too.
    if (i >= 0 && query.at(i) == QLatin1Char('"'))
        --i;
    qsizetype letters = 0;
    for (; i >= 0 && query.at(i).isLetterOrNumber(); --i)
        ++letters;
    return letters >= 4;
}

int cancelRequested(void *flag)
{
    return static_cast<const std::atomic_bool *>(flag)->load() ? 1 : 0;
}

} // namespace

/// One search: its text, the queries to try in turn, and the parts as they are ranked.
struct BackgroundSearch::Job
{
    QString text;
    QStringList queries; ///< the text as typed, then its quoted form; empty: every note
    int attempt = 0;     ///< the query of `queries` being ranked
    qint64 firstRowId = 0;
    qint64 lastRowId = -1;
    std::atomic_bool cancelled{false};
    std::atomic_bool failed{false};     ///< the engine refused the query
    std::atomic_bool unreadable{false}; ///< a part could not be read on a connection of its own
    std::atomic_int partsLeft{0};
    std::vector<RankedMatches::Part> parts;
    std::vector<qint64> rowIds; ///< the merged answer
};

/**
 * The read-only connections to the database file that the parts run on, one for each part,
 * opened when first needed and kept for the next searches. A part of a given number always
 * runs on the same connection: it reads the same stretch of the index every time, which the
 * connection then has at hand, and the lengths of the notes there, which its rank holds
 * (RankFunction) until the database changes.
 */
class BackgroundSearch::Readers
{
public:
    Readers(QString path, qint64 mmapBytes, bool isUtf8, int count)
        : m_path(std::move(path))
        , m_mmapBytes(mmapBytes)
        , m_isUtf8(isUtf8)
        , m_connections(size_t(count))
    {}

    ~Readers()
    {
        for (Connection &connection : m_connections)
            sqlite3_close(connection.handle);
    }

    bool isUtf8() const { return m_isUtf8; }

    /**
     * Runs `read` on the connection of part `part` with the rank function to call (bm25()
     * where the connection has no RankFunction), after a part of an earlier search that
     * still uses it. False when the file cannot be opened.
     */
    template<typename Read>
    bool use(int part, const Read &read)
    {
        Connection &connection = m_connections[size_t(part)];
        const QMutexLocker locker(&connection.mutex);
        if (!connection.handle && !open(connection))
            return false;
        read(connection.handle, connection.ranked ? &connection.rank : nullptr);
        return true;
    }

private:
    struct Connection
    {
        QMutex mutex;
        sqlite3 *handle = nullptr;
        RankFunction rank;
        bool ranked = false; ///< whether `rank` is installed
    };

    bool open(Connection &connection)
    {
        const QByteArray path = m_path.toUtf8();
        if (sqlite3_open_v2(path.constData(), &connection.handle,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(connection.handle);
            connection.handle = nullptr;
            return false;
        }
        sqlite3_busy_timeout(connection.handle, ReaderBusyMs);
        const QByteArray pragmas = QByteArrayLiteral("PRAGMA query_only=1; PRAGMA mmap_size=") +
                                   QByteArray::number(m_mmapBytes);
        sqlite3_exec(connection.handle, pragmas.constData(), nullptr, nullptr, nullptr);
        connection.ranked = connection.rank.install(connection.handle);
        return true;
    }

    const QString m_path;
    const qint64 m_mmapBytes;
    const bool m_isUtf8;
    std::vector<Connection> m_connections;
};

BackgroundSearch::BackgroundSearch(const NoteRepository *notes, QObject *parent)
    : QObject(parent), m_notes(notes)
{
    const Database *database = notes->database();
    const QString path = database->db().databaseName();
    if (!path.isEmpty() && path != QLatin1String(":memory:") &&
        !path.startsWith(QLatin1String("file:"))) {
        // The readers map the file as the store's connection does.
        QSqlQuery pragma(database->db());
        const qint64 mmapBytes = pragma.exec(QStringLiteral("PRAGMA mmap_size")) && pragma.next()
                                     ? pragma.value(0).toLongLong()
                                     : 0;
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        m_readers =
            std::make_shared<Readers>(path, mmapBytes, database->isUtf8(), m_pool.maxThreadCount());
    }
}

BackgroundSearch::~BackgroundSearch()
{
    cancel();
    m_pool.waitForDone();
}

void BackgroundSearch::cancel()
{
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
}

void BackgroundSearch::start(const QString &text)
{
    cancel();
    auto job = std::make_shared<Job>();
    job->text = text;
    // The queries NoteRepository::search() tries in turn.
    if (!text.trimmed().isEmpty()) {
        job->queries << text + QLatin1Char('*');
        job->queries << NoteRepository::quotedSearchQuery(text);
    }
    m_job = job;

    RowCursor range(m_notes->database(),
                    QStringLiteral("SELECT min(rowid), max(rowid) FROM notes"));
    if (range.next() && !range.isNull(0)) {
        job->firstRowId = range.integer(0);
        job->lastRowId = range.integer(1);
    }
    if (job->queries.isEmpty() || !m_readers) {
        // Listing every note, or no connection of our own: the store's connection answers,
        // still after start() has returned.
        QMetaObject::invokeMethod(
            this, [this, job] { answerHere(job); }, Qt::QueuedConnection);
        return;
    }
    rankInParts(job);
}

void BackgroundSearch::rankInParts(const std::shared_ptr<Job> &job)
{
    const QString query = job->queries.at(job->attempt);
    const qint64 span = std::max<qint64>(0, job->lastRowId - job->firstRowId + 1);
    const int partCount =
        expandsLastWord(query)
            ? 1
            : int(std::clamp<qint64>(span / RowIdsPerPart, 1, m_pool.maxThreadCount()));
    job->parts.assign(size_t(partCount), {});
    job->failed = false;
    job->partsLeft = partCount;
    const qint64 step = std::max<qint64>(1, (span + partCount - 1) / partCount);

    for (int part = 0; part < partCount; ++part) {
        // The first and last parts reach to either end: a note stored since the range was
        // read (a row id above the last) is not left out.
        const qint64 first =
            part == 0 ? std::numeric_limits<qint64>::min() : job->firstRowId + step * part;
        const qint64 last = part == partCount - 1 ? std::numeric_limits<qint64>::max()
                                                  : job->firstRowId + step * (part + 1) - 1;
        // Each part holds the readers: the last one to finish closes them when this object
        // has let go of them meanwhile.
        std::shared_ptr<Readers> readers = m_readers;
        m_pool.start([this, job, readers, query, part, first, last] {
            if (!job->cancelled) {
                const bool opened =
                    readers->use(part, [&](sqlite3 *connection, RankFunction *rank) {
                        sqlite3_progress_handler(connection, CancelCheckSteps, cancelRequested,
                                                 &job->cancelled);
                        // The lengths the rank holds and the matches are read from one view of
                        // the database: a write committed in between changes neither.
                        const bool inRead = rank && sqlite3_exec(connection, "BEGIN", nullptr,
                                                                 nullptr, nullptr) == SQLITE_OK;
                        const bool held = inRead && rank->hold(connection, first, last);
                        {
                            RowCursor cursor(
                                connection, readers->isUtf8(),
                                RankedMatches::partSql(held ? RankFunction::name() : "bm25"),
                                {query, first, last});
                            if (!RankedMatches::readPart(cursor, job->parts[size_t(part)]))
                                job->failed = true;
                        }
                        if (inRead && sqlite3_exec(connection, "COMMIT", nullptr, nullptr,
                                                   nullptr) != SQLITE_OK)
                            sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
                        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
                    });
                if (!opened)
                    job->unreadable = true;
            }
            // The last part to finish merges them all, still off the caller's thread.
            if (job->partsLeft.fetch_sub(1) != 1 || job->cancelled)
                return;
            if (!job->failed && !job->unreadable)
                job->rowIds = RankedMatches::merge(std::move(job->parts));
            QMetaObject::invokeMethod(
                this, [this, job] { onPartsRanked(job); }, Qt::QueuedConnection);
        });
    }
}

void BackgroundSearch::onPartsRanked(const std::shared_ptr<Job> &job)
{
    if (job != m_job || job->cancelled)
        return;
    if (job->unreadable) {
        // A connection of our own could not be opened: the store's answers, this time and
        // from now on. Parts of a cancelled search may still be reading on the others; they
        // close them when they end.
        m_readers.reset();
        answerHere(job);
        return;
    }
    if (job->failed) {
        // The engine refused the text as typed: its words are searched again, quoted. A text
        // with nothing to quote lists every note, and a refused quoted form lists nothing.
        if (job->attempt == 0 && !job->queries.at(1).isEmpty()) {
            job->attempt = 1;
            rankInParts(job);
            return;
        }
        if (job->attempt == 0) {
            answerHere(job);
            return;
        }
        job->rowIds.clear();
    }
    m_job.reset();
    emit finished(job->text, job->rowIds);
}

void BackgroundSearch::answerHere(const std::shared_ptr<Job> &job)
{
    if (job != m_job || job->cancelled)
        return;
    m_job.reset();
    emit finished(job->text, m_notes->searchRowIds(job->text));
}
