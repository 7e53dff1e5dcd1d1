// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

#include <QString>

class NoteStore;

/**
 * Imports a Synology NoteStation export (.nsx, a ZIP archive of JSON files
 * listed in its "config.json", and attachment files) into the store: every
 * listed notebook becomes a notebook, every note (HTML) a note with its
 * attachments, all under new ids.
 *
 * The archive is unpacked by `unzip` into a StagingFolder of its own, removed
 * when the run ends (or at the next start, after a kill); an archive whose listing names a link, a file
 * outside that folder or more than ArchiveLimits allows is refused before
 * anything is unpacked. Runs on the caller's (GUI) thread and returns when
 * done; the notes are converted on worker threads and written in batches, as
 * the Joplin import does.
 */
class NoteStationImportService
{
public:
    /**
     * Progress: (0, 0, "Extracting archive..."), then (0, n, "Importing %1 notes...") with
     * the number of listed notes, then (i, n, "Importing: %1") with the title (or
     * "(untitled)") for each listed note i whose file was read; a missing note file
     * reports nothing and counts an error.
     */
    static ImportResult import(const QString &path, NoteStore *store,
                               ImportProgressCallback progress);
};
