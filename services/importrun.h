// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

class NoteStore;

/**
 * The frame of one import, backup or restore run: the result it builds, its
 * progress reports (none when the caller gave no progress function), its
 * failure as a whole, and its stop.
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

private:
    ImportProgressCallback m_progress;
    ImportResult m_result;
};
