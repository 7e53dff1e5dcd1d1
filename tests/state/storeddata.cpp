// SPDX-License-Identifier: MIT
#include "tests/state/storeddata.h"

#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"

#include <QDateTime>

namespace NotesTest::StoredData {

// minutesAgo is scaled to seconds in 64 bits, so 90 sets all three timestamps 5400 seconds before
// now. notebookId is stored as given.
QString addNote(AppState *state, const QString &body, const QString &notebookId, int minutesAgo)
{
    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = notebookId;
    note.body = body;
    note.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo);
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    // The id is returned only when the repository reports the insert succeeded; otherwise the text
    // is empty.
    return state->notes()->insert(note) ? note.id : QString();
}

QString addNotebook(AppState *state, const QString &name)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = QDateTime::currentDateTimeUtc();
    notebook.updatedAt = notebook.createdAt;
    return state->notebooks()->insert(notebook) ? notebook.id : QString();
}

// A missing note comes back as a default-constructed Note, not as an empty optional.
Note note(const AppState *state, const QString &id)
{
    return state->notes()->getById(id).value_or(Note());
}

} // namespace NotesTest::StoredData
