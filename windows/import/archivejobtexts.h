// SPDX-License-Identifier: MIT
#pragma once

#include "services/archivejobs.h"
#include "services/archiveworker.h"

#include <QCoreApplication>
#include <QString>

struct ImportResult;

/**
 * What an archive job (an import, a restore, a backup) is doing and what it did, in the
 * words every window shows them: the import wizard, the main window's messages and the
 * question asked before the program ends. Every count is written in the locale's form
 * ("10,000" in English).
 */
class ArchiveJobTexts
{
    Q_DECLARE_TR_FUNCTIONS(ArchiveJobTexts)

public:
    /// What a running job of `kind` is doing, with its progress, in one sentence.
    static QString running(ArchiveJobs::Kind kind, const ArchiveWorker::Progress &progress);

    /**
     * What a job of `kind` that was asked to stop keeps, with what it has `stored` so far: an
     * import or restore ends after the batch it is storing (the notes it gathered for the next
     * one are dropped), a backup saves nothing.
     */
    static QString stopping(ArchiveJobs::Kind kind, const ArchiveWorker::Stored &stored);

    /**
     * What a job of `kind` did, in one sentence or two: "Imported 4,000 of 10,000 notes;
     * the import was stopped." for a stopped import.
     */
    static QString outcome(ArchiveJobs::Kind kind, const ImportResult &result);

    /// `count` in the locale's form.
    static QString number(int count);
};
