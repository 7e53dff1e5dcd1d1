// SPDX-License-Identifier: MIT
#include "storage/notesummary.h"

#include "storage/note.h"

// Copies a note's list fields into a summary; title and preview come from the note's title() and
// preview(), so the body itself is never kept.
NoteSummary NoteSummary::fromNote(const Note &note)
{
    NoteSummary summary;
    summary.id = note.id;
    summary.notebookId = note.notebookId;
    summary.title = note.title();
    summary.preview = note.preview();
    summary.updatedAt = note.updatedAt;
    summary.deletedAt = note.deletedAt;
    summary.isShared = note.isShared;
    summary.syncStatus = note.syncStatus;
    return summary;
}
