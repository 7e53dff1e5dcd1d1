// SPDX-License-Identifier: MIT
#pragma once

#include "storage/syncstatus.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

struct Note;

/**
 * What one row of a note list shows: a note without its body. The lists of the main
 * window and of the search and trash screens read these (NoteRepository::summaries() and
 * its kin) instead of whole notes, so that a list of many notes never reads every body.
 *
 * A distinct type on purpose: a summary is never a note, and the repository's writes take
 * only whole notes, so a summary can never be written back in place of one.
 */
struct NoteSummary
{
    QString id;
    QString notebookId; ///< empty while the note is in no notebook
    QString title;      ///< exactly Note::title() of the note
    QString preview;    ///< exactly Note::preview() of the note
    QDateTime updatedAt;
    std::optional<QDateTime> deletedAt; ///< set while the note is in the trash
    bool isShared = false;
    SyncStatus syncStatus = SyncStatus::Pending;

    bool isDeleted() const { return deletedAt.has_value(); }

    /// The summary of a whole note, for a list that was handed notes.
    static NoteSummary fromNote(const Note &note);
};

Q_DECLARE_METATYPE(NoteSummary)
