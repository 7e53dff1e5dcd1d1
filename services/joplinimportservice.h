// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

#include <QString>

class NoteStore;

/**
 * Imports a Joplin export archive (.jex: an uncompressed tar of Markdown items
 * with metadata lines, and resource files) into the store: every folder
 * becomes a notebook, every note a note with its resources as attachments, all
 * under new ids. Folder nesting, tags and to-do states are not kept.
 *
 * Runs on the caller's (GUI) thread and returns when done; the note texts are
 * converted on worker threads meanwhile. The notes are written in transactions
 * of a few hundred, each announced as one change; progress is reported
 * outside them. An archive that cannot be read, or that names a member
 * outside its folder, holds a link or is too large, stores nothing. One that is
 * damaged or cut short (its file ends before the archive's end-of-archive
 * marker) stores the members that came whole before the fault, and counts as
 * errors what it lost: the members after the fault, or what the archive shows
 * it lacks, at least one.
 */
class JoplinImportService
{
public:
    /**
     * Progress: (0, 0, "Reading archive..."), then (0, n, "Importing %1 notes...") with the
     * number of notes, then (i, n, "Importing: %1") with the title (or "(untitled)") for
     * each note i from 1 to n, before it is stored.
     */
    static ImportResult import(const QString &path, NoteStore *store,
                               ImportProgressCallback progress);
};
