// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

class NoteStore;

/**
 * The frame of one import, backup or restore run: the result it builds, its
 * progress reports (none when the caller gave no progress function) and its
 * failure as a whole.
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
     * Whether `store` has its repositories; when not, the run fails with "The notes store is
     * not open".
     */
    bool hasStore(const NoteStore *store);

private:
    ImportProgressCallback m_progress;
    ImportResult m_result;
};
