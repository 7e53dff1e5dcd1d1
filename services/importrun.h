// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

#include <algorithm>
#include <iterator>

class NoteStore;

/**
 * The frame of one import, backup or restore run: the result it builds, its
 * progress reports (none when the caller gave no progress function), its
 * failure as a whole, the writes it could not make, which finish() says, and
 * its stop.
 *
 * A run is stopped by asking its thread to stop (QThread::requestInterruption,
 * which ArchiveWorker::requestStop does). The run looks between its batches
 * and before each long step: a batch being written is written whole, nothing
 * after it is begun, and the result says it was stopped. A run on the
 * program's main thread is never stopped.
 */
class ImportRun
{
public:
    /// What a write that failed was to store.
    enum class Item { Notebook, Note, Attachment };

    explicit ImportRun(ImportProgressCallback progress = {}) : m_progress(std::move(progress)) {}

    ImportResult &result() { return m_result; }

    void report(int current, int total, const QString &message) const
    {
        if (m_progress)
            m_progress(current, total, message);
    }

    /// Ends the run as failed as a whole: nothing counted but one error, and why.
    ImportResult fail(const QString &error)
    {
        m_result = ImportResult();
        std::fill(std::begin(m_failed), std::end(m_failed), 0);
        std::fill(std::begin(m_firstErrorText), std::end(m_firstErrorText), QString());
        m_result.errors = 1;
        m_result.error = error;
        return m_result;
    }

    /**
     * Whether the run is to end now because its thread was asked to stop; once it is, the
     * result says it was stopped.
     */
    bool stopRequested();

    /**
     * Whether `store` has its repositories; when not, the run fails with "The notes store is
     * not open".
     */
    bool hasStore(const NoteStore *store);

    /**
     * Whether the disk that holds `path` has less room left than `bytes`, and never less than
     * a megabyte: a write there failed for want of space. Asked when a write fails, before
     * its undoing gives space back.
     */
    static bool hasNoRoom(const QString &path, qint64 bytes = 0);

    /**
     * Counts `count` items that could not be written, each once, as errors; `diskFull` when
     * hasNoRoom() said so where they were to go. `errorText` is what the store or the file
     * system said, when known.
     */
    void writesFailed(Item item, int count, bool diskFull, const QString &errorText = QString());

    /**
     * The result, once the run is done. When writes failed, `error` says (after what it held
     * already) how many of which items, and why: "the disk is full", or what was said of the
     * first failure of each kind of item; items that failed for the same reason share one
     * line.
     */
    ImportResult finish();

private:
    ImportProgressCallback m_progress;
    ImportResult m_result;
    int m_failed[3] = {0, 0, 0}; ///< by Item
    bool m_diskFull = false;
    QString m_firstErrorText[3]; ///< by Item
};
