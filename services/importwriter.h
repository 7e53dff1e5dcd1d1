// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"
#include "storage/attachment.h"
#include "storage/note.h"

#include <QByteArray>
#include <QList>

class ImportRun;
class NoteStore;

/**
 * Stores the notes of an import with their attachments, a batch at a time:
 * each batch is one WriteBatch. For every note: insert it; when that worked,
 * count it imported and store each attachment (its file, then its record, so
 * that no record is stored without its file), counting every attachment
 * stored and, as errors, every one whose file or record could not be written;
 * when it failed, count an error and store none of its attachments. A batch
 * whose commit fails is undone as a whole: its notes count as errors instead,
 * each once (not its attachments as well), and the attachment files it wrote
 * are removed again. Failed writes go to the run (ImportRun::writesFailed),
 * which says why.
 *
 * Once the run is asked to stop (ImportRun::stopRequested), the notes queued
 * since the last batch are dropped and nothing more is written: a stopped
 * import has stored whole batches, and finish() takes back the notebooks it
 * made for notes it did not get to.
 */
class ImportWriter
{
public:
    /// The notes a batch collects before it is written.
    static constexpr int BatchSize = 500;

    /// An attachment to store with its note: its bytes, or the file that holds them, read
    /// only when the attachment is stored (an archive's files need not all fit in memory).
    /// An attachment whose bytes turn out empty is not stored.
    struct PendingAttachment
    {
        Attachment record;
        QByteArray bytes;
        QString file;
    };

    /// Counts into the result of `run`, and stops when it does.
    ImportWriter(NoteStore *store, ImportRun *run);
    /// Writes what is still pending.
    ~ImportWriter();

    ImportWriter(const ImportWriter &) = delete;
    ImportWriter &operator=(const ImportWriter &) = delete;

    /// Queues the note; writes the batch once it is full. False, with nothing queued, once
    /// the run is to stop.
    bool add(const Note &note, const QList<PendingAttachment> &attachments);
    /// Writes the notes queued so far.
    void flush();
    /**
     * Writes what is still queued, and then, when the run was stopped, deletes the
     * notebooks of `madeNotebooks` (the run's own) that hold no note: a stopped import
     * leaves no empty notebooks behind. One that holds a note, also one the user filed
     * there meanwhile or put in the trash, stays. Removals the store refuses are said in the
     * run's `error`.
     */
    void finish(const QList<QString> &madeNotebooks);

private:
    struct Pending
    {
        Note note;
        QList<PendingAttachment> attachments;
    };

    NoteStore *m_store;
    ImportRun *m_run;
    QList<Pending> m_pending;
};
