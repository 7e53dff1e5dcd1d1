// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"

#include <QString>

class AppState;

/**
 * Notes and notebooks stored straight into an application state's
 * repositories, the way the test fixtures that build a state set up their
 * data.
 */
namespace NotesTest::StoredData {

/// A stored note with `body`, in the notebook given, created and updated `minutesAgo`
/// minutes ago; its id (empty on failure).
QString addNote(AppState *state, const QString &body, const QString &notebookId, int minutesAgo);
/// A stored notebook created now; its id (empty on failure).
QString addNotebook(AppState *state, const QString &name);
/// The stored note; a default note when there is none.
Note note(const AppState *state, const QString &id);

} // namespace NotesTest::StoredData
