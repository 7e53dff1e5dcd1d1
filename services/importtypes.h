// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

/**
 * What an import, backup or restore did: the counts and the facts, which the
 * windows put in words. A run that failed as a whole has `errors` 1 and says
 * why in `error`; a run that went on says there what went wrong on the way
 * (writes that failed, an archive damaged or cut short), and nothing when
 * nothing did. A run that was stopped (ImportRun::stopRequested) ended after its last whole
 * batch: the counts say what that much did, and `error` stays empty.
 */
struct ImportResult
{
    int imported = 0;
    int skipped = 0;
    int errors = 0;
    int attachments = 0;
    QString error;
    /// The notes an import's archive holds, of which `imported` were stored; 0 when the
    /// run did not get as far as counting them, and for backups and restores.
    int total = 0;
    /// The run was asked to stop and ended early.
    bool stopped = false;
    /**
     * The archive's file ends before the archive does: what it held whole was imported,
     * the rest of it is missing, and how much that was cannot be told. Counted in none of
     * the counts; `error` says where it ends.
     */
    bool archiveCutShort = false;
};

/**
 * Progress of a running import: (current, total, message). Called
 * synchronously on the importer's thread; a total below 1 means the amount of
 * work is not known yet. An empty function is never called.
 */
using ImportProgressCallback = std::function<void(int current, int total, const QString &message)>;

/// What a restore does with a notebook or note whose id is already stored.
enum class ImportMode {
    SkipExisting = 0,  ///< leave the stored record alone
    Overwrite = 1,     ///< replace it from the backup
    UpdateIfNewer = 2, ///< replace it only when the stored one was updated earlier
};
