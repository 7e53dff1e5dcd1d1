// SPDX-License-Identifier: MIT
#include "windows/import/archivejobtexts.h"

#include "services/importtypes.h"

#include <QLocale>

QString ArchiveJobTexts::number(int count)
{
    // QLocale() is the default locale, so 10000 reads as "10,000" in English.
    return QLocale().toString(count);
}

QString ArchiveJobTexts::running(ArchiveJobs::Kind kind, const ArchiveWorker::Progress &progress)
{
    switch (kind) {
    case ArchiveJobs::Kind::Import:
        // A total of zero or less means the count is not known yet, so no numbers are shown;
        // current 3 with total 10 gives "note 3 of 10".
        if (progress.total > 0) {
            return tr("An import is running: note %1 of %2.")
                .arg(number(progress.current), number(progress.total));
        }
        return tr("An import is running.");
    case ArchiveJobs::Kind::Restore:
        return tr("A backup is being restored.");
    case ArchiveJobs::Kind::Backup:
        return tr("A backup is being written.");
    }
    // This is reached only for a value outside the three kinds.
    return QString();
}

QString ArchiveJobTexts::stopping(ArchiveJobs::Kind kind, const ArchiveWorker::Stored &stored)
{
    switch (kind) {
    case ArchiveJobs::Kind::Import:
        // The counts 0 and 1 get sentences of their own; 5 stored notes read "5 notes are stored
        // so far."
        if (stored.notes == 0)
            return tr("Stopping after the batch being stored; no notes are stored yet.");
        if (stored.notes == 1)
            return tr("Stopping after the batch being stored; 1 note is stored so far.");
        return tr("Stopping after the batch being stored; %1 notes are stored so far.")
            .arg(number(stored.notes));
    case ArchiveJobs::Kind::Restore: {
        // A restore counts notebooks and notes together: 2 notebooks and 40 notes read as 42.
        const int records = stored.notes + stored.notebooks;
        if (records == 0) {
            return tr("Stopping after the batch being stored; no notebooks or notes are restored "
                      "yet.");
        }
        return tr("Stopping after the batch being stored; %1 notebooks and notes are restored so "
                  "far.")
            .arg(number(records));
    }
    case ArchiveJobs::Kind::Backup:
        // A backup keeps nothing partial, so no count is given.
        return tr("Stopping; no backup is saved.");
    }
    return QString();
}

QString ArchiveJobTexts::outcome(ArchiveJobs::Kind kind, const ImportResult &result)
{
    switch (kind) {
    case ArchiveJobs::Kind::Import:
        // The stop is checked first, so a stopped import is reported as stopped even when it also
        // has an error.
        if (result.stopped) {
            // The notes an archive cut short names are not all of its notes.
            if (result.archiveCutShort) {
                return tr("Imported %1 notes; the import was stopped.")
                    .arg(number(result.imported));
            }
            return tr("Imported %1 of %2 notes; the import was stopped.")
                .arg(number(result.imported), number(result.total));
        }
        // The failure text is shown only when nothing was imported; with some notes imported, the
        // sentences below report the counts instead.
        if (!result.error.isEmpty() && result.imported == 0)
            return tr("The import failed: %1").arg(result.error);
        // This is checked before the error count, so a cut-short archive does not mention notes
        // that could not be imported.
        if (result.archiveCutShort) {
            return tr("Imported %1 notes; the archive is cut short, and the notes in the rest "
                      "of it were not imported.")
                .arg(number(result.imported));
        }
        if (result.errors > 0) {
            return tr("Imported %1 notes; %2 could not be imported.")
                .arg(number(result.imported), number(result.errors));
        }
        return tr("Imported %1 notes.").arg(number(result.imported));
    case ArchiveJobs::Kind::Restore:
        if (result.stopped) {
            return tr("Restored %1 notebooks and notes; the restore was stopped. Restoring the "
                      "same backup again brings in the rest.")
                .arg(number(result.imported));
        }
        // Unlike an import, a restore reports its failure text even when some records were
        // restored.
        if (!result.error.isEmpty())
            return tr("The restore failed: %1").arg(result.error);
        if (result.errors > 0) {
            return tr("Restored %1 notebooks and notes; %2 records and files could not be "
                      "restored.")
                .arg(number(result.imported), number(result.errors));
        }
        return tr("Restored %1 notebooks and notes.").arg(number(result.imported));
    case ArchiveJobs::Kind::Backup:
        if (result.stopped)
            return tr("The backup was stopped; no backup was saved.");
        // Any error count or error text makes the whole backup a failure.
        if (result.errors != 0 || !result.error.isEmpty())
            return tr("The backup failed: %1").arg(result.error);
        // `imported` holds the number of notes the backup wrote.
        return tr("Backup saved: %1 notes").arg(number(result.imported));
    }
    // This is reached only for a value outside the three kinds.
    return QString();
}
