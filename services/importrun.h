// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

#include <algorithm>
#include <iterator>

class NoteStore;

/**
 * The frame of one import, backup or restore run: the result it builds, its
 * progress reports (none when the caller gave no progress function), its
 * failure as a whole, and the writes it could not make, which finish() says.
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
        m_result.errors = 1;
        m_result.error = error;
        return m_result;
    }

    /**
     * Whether `store` has its repositories; when not, the run fails with "The notes store is
     * not open".
     */
    bool hasStore(const NoteStore *store);

    /**
     * Counts `count` items that could not be written, each once, as errors. `path` is where
     * they were to go (the database file, the attachments folder): when the disk there has
     * less room left than `bytes`, and never less than a megabyte, the disk is full.
     * `errorText` is what the store or the file system said, when known.
     */
    void writesFailed(Item item, int count, const QString &path, qint64 bytes = 0,
                      const QString &errorText = QString());

    /**
     * The result, once the run is done. When writes failed, `error` says (after what it held
     * already) how many of which items, and why: "the disk is full", or what was said of the first
     * failure.
     */
    ImportResult finish();

private:
    ImportProgressCallback m_progress;
    ImportResult m_result;
    int m_failed[3] = {0, 0, 0}; ///< by Item
    bool m_diskFull = false;
    QString m_firstErrorText;
};
