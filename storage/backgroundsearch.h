// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <vector>

class NoteRepository;

/**
 * Searches the notes without holding up the thread that asks, for search as you type: start()
 * hands the work to threads of its own and finished() brings the answer back to the thread
 * this object lives in. The answer is what NoteRepository::searchRowIds() gives for the same
 * text: the row ids of the notes found, best match first.
 *
 * Ranking every match is what a broad search costs, so the matches are ranked in parts, each
 * a range of row ids, at the same time on read-only connections of this object's own to the
 * database file (RankedMatches), then merged. Those connections see what is committed: a
 * search started inside a transaction of the store's connection does not see its writes.
 * Where the file cannot be opened a second time (a database in memory), the search runs on
 * the store's own connection before finished() comes.
 *
 * A search started while another is under way cancels that one at once; only the latest
 * search is ever answered.
 */
class BackgroundSearch : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundSearch(const NoteRepository *notes, QObject *parent = nullptr);
    /// Cancels a search under way and waits for its threads, which take no time then.
    ~BackgroundSearch() override;

    /// Starts searching for `text`; a search under way is cancelled and never answered.
    void start(const QString &text);
    /// Cancels a search under way; nothing is answered.
    void cancel();
    /// Whether a search was started and is not answered or cancelled yet.
    bool isRunning() const { return m_job != nullptr; }

signals:
    /// The answer to the latest start(): the row ids of the notes that match `text`, in
    /// the order of NoteRepository::searchRowIds().
    void finished(const QString &text, const std::vector<qint64> &rowIds);

private:
    struct Job;
    class Readers;

    /// Ranks the job's query in parts on the worker threads.
    void rankInParts(const std::shared_ptr<Job> &job);
    /// Back on this object's thread after every part of the job was ranked.
    void onPartsRanked(const std::shared_ptr<Job> &job);
    /// Answers the job from the store's connection, on this thread.
    void answerHere(const std::shared_ptr<Job> &job);

    const NoteRepository *m_notes;
    /// Shared with the parts under way, which may still be reading for a cancelled search
    /// when this object lets go of the readers (a part could not open its connection).
    std::shared_ptr<Readers> m_readers;
    QThreadPool m_pool;
    std::shared_ptr<Job> m_job; ///< the search under way; null when none
};
