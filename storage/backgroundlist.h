// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notecounts.h"
#include "storage/readconnection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <vector>

class NoteRepository;

/**
 * Reads a note list (the row ids of NoteRepository::rowIds(), or rowIdsByNotebook()) on a
 * thread and a read-only connection of its own, so that the thread that asks is not held
 * while a list of a large store is read: start() hands the read over, finished() brings the
 * row ids back to the thread this object lives in. The read sees what is committed.
 *
 * With setReadsCounts(), each read also brings the sidebar's counts (NoteCounts), read in the
 * same state of the store as the list.
 *
 * A read started while another is under way replaces it: only the latest is answered. Where
 * the database cannot be opened a second time (one in memory), the list is read on the
 * store's own connection before finished() comes.
 */
class BackgroundList : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundList(const NoteRepository *notes, QObject *parent = nullptr);
    /// Drops a read under way and waits for its thread.
    ~BackgroundList() override;

    /// Starts reading the notes outside the trash of `notebookId`, of every notebook when it
    /// is empty.
    void start(const QString &notebookId);
    /// Drops a read under way; nothing is answered.
    void cancel();
    bool isRunning() const { return m_job != nullptr; }
    /// Whether the reads started from now on bring the counts too (countsRead()).
    void setReadsCounts(bool reads) { m_readsCounts = reads; }
    bool readsCounts() const { return m_readsCounts; }

signals:
    /// The counts of the latest start(), where they are read: right before its finished().
    void countsRead(const NoteCounts &counts);
    /// The list of the latest start(), and how long its read took.
    void finished(const QString &notebookId, const std::vector<qint64> &rowIds, qint64 readMs);

private:
    struct Job;
    void answer(const std::shared_ptr<Job> &job);

    const NoteRepository *m_notes;
    ReadConnection::Source m_source;
    QThreadPool m_pool;
    std::shared_ptr<Job> m_job; ///< the read under way; null when none
    bool m_readsCounts = false;
};
