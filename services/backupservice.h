// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

#include <QString>

class NoteStore;

/**
 * Backs up the user's notebooks, notes (the trash included) and attachments
 * into one ZIP archive, and merges such an archive back into the store.
 *
 * The archive holds "manifest.json", one JSON file per notebook
 * ("notebooks/<id>.json") and note ("notes/<id>.json"), the attachment files
 * ("attachments/<id>") and the attachment records ("attachments.json"; older
 * backups lack it). Both functions work in a StagingFolder of their own,
 * removed when they end (or at the next start, after a kill), run the outside
 * programs `zip` and `unzip` (at most 60 s each) and run on the caller's (GUI)
 * thread until done.
 */
class BackupService
{
public:
    /**
     * Writes the backup to `path`, replacing any file there, but only once the whole
     * archive is made: a backup that fails leaves `path` as it was. `imported` is the
     * number of notes backed up. A notebook, note or attachment whose id cannot be a file
     * name is left out and counted in `errors`, and `error` then says so, although the
     * rest is saved.
     */
    static ImportResult exportBackup(const QString &path, NoteStore *store);

    /**
     * Merges the backup at `path` into the store: notebooks, then notes, then attachment
     * files and records. A stored notebook or note with the same id is handled by `mode`;
     * a stored attachment (file or record) is never replaced. Only the files that the
     * backup's attachment records name are restored. `imported` counts the notebooks and
     * notes inserted or replaced, `skipped` those left alone and the attachment files that
     * no record names, `errors` the writes that failed (`error` then says why) and the
     * records whose id is empty or cannot be a file name.
     */
    static ImportResult importBackup(const QString &path, NoteStore *store, ImportMode mode);
};
