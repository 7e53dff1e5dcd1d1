// SPDX-License-Identifier: MIT
#include "windows/common/noteactions.h"

#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notesummary.h"
#include "storage/uuidgenerator.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/movetonotebookdialog.h"

#include <QDateTime>
#include <QWidget>

namespace {

/// The body of a new note: one empty line.
const QString EmptyBody = QStringLiteral("[{\"insert\":\"\\n\"}]");

} // namespace

// Parented to `window`, so it is destroyed with it; `m_window` being a QPointer lets a closed
// window leave later boxes without a parent.
NoteActions::NoteActions(AppState *state, QWidget *window)
    : QObject(window), m_state(state), m_window(window)
{}

QString NoteActions::createNote(const QString &notebookId)
{
    // Unlike the other actions, this one returns an empty id when there is no state or note store.
    NoteRepository *notes = m_state ? m_state->notes() : nullptr;
    if (!notes)
        return QString();
    // The three timestamps are the same UTC instant.
    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = notebookId;
    note.body = EmptyBody;
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    // On refusal the user is told and the empty id returned, so the caller has no note to open.
    if (!notes->insert(note)) {
        report(tr("Note Not Created"), tr("The new note could not be stored."));
        return QString();
    }
    return note.id;
}

bool NoteActions::chooseNotebookAndMove(const QString &noteId)
{
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    // A note that is not stored gives false without asking anything.
    if (!note)
        return false;
    const QString notebookId = MoveToNotebookDialog::selectNotebook(
        m_window, m_state->notebooks()->getAll(), note->notebookId);
    // An empty answer counts as cancel, so this route never moves a note into no notebook;
    // choosing its current notebook also changes nothing. Neither case reports.
    if (notebookId.isEmpty() || notebookId == note->notebookId)
        return false;
    return moveToNotebook(note->id, notebookId);
}

bool NoteActions::moveToNotebook(const QString &noteId, const QString &notebookId)
{
    if (noteId.isEmpty())
        return false;
    // Only a refused move looks up the target's name, for the message.
    if (m_state->notes()->moveToNotebook(noteId, notebookId))
        return true;
    const std::optional<Notebook> notebook =
        notebookId.isEmpty() ? std::nullopt : m_state->notebooks()->getById(notebookId);
    const QString target = notebook ? notebook->name : tr("All Notes");
    report(tr("Note Not Moved"),
           tr("The note could not be moved to \"%1\". It stays where it was.").arg(target));
    return false;
}

bool NoteActions::confirmTrash(const QString &noteId)
{
    // The title is the user's own text: shown as it is, never as markup.
    return PlainMessageBox::askYesNo(
        m_window, tr("Move to Trash"),
        tr("Move \"%1\" to Trash?").arg(nameOf(noteId, tr("this note"))), QMessageBox::No);
}

bool NoteActions::trash(const QString &noteId)
{
    // An empty id returns false without reporting; the same holds in restore() and
    // deleteForever().
    if (noteId.isEmpty())
        return false;
    if (m_state->notes()->softDelete(noteId))
        return true;
    report(tr("Move to Trash"), tr("The note could not be moved to the trash."));
    return false;
}

bool NoteActions::restore(const QString &noteId)
{
    if (noteId.isEmpty())
        return false;
    if (m_state->notes()->restore(noteId))
        return true;
    report(tr("Restore Failed"), tr("The note could not be restored. It stays in the trash."));
    return false;
}

bool NoteActions::confirmDeleteForever(const QString &noteId)
{
    // The question names the note, and Enter answers No.
    return PlainMessageBox::askYesNo(
        m_window, tr("Delete Permanently"),
        tr("\"%1\" will be permanently deleted. This cannot be undone.")
            .arg(nameOf(noteId, tr("Untitled"))),
        QMessageBox::No);
}

bool NoteActions::deleteForever(const QString &noteId)
{
    if (noteId.isEmpty())
        return false;
    if (m_state->notes()->hardDelete(noteId))
        return true;
    report(tr("Delete Failed"), tr("The note could not be deleted. It stays in the trash."));
    return false;
}

int NoteActions::emptyTrash()
{
    NoteRepository *notes = m_state->notes();
    // The trashed notes are listed before asking, and the count in the question is the size of
    // that list.
    const QList<NoteSummary> trashed = notes->deletedSummaries();
    if (trashed.isEmpty())
        return 0;
    if (!PlainMessageBox::askYesNo(
            m_window, tr("Empty Trash"),
            tr("Permanently delete all %L1 notes in trash? This cannot be undone.")
                .arg(trashed.size()),
            QMessageBox::No)) {
        return 0;
    }
    // A note the store refuses to delete stays; the others go on.
    int refused = 0;
    // A refusal does not stop the loop: with 5 notes trashed and 2 refused, one report says 2
    // notes stay and the result is 3.
    for (const NoteSummary &note : trashed) {
        if (!notes->hardDelete(note.id))
            ++refused;
    }
    if (refused == 1)
        report(tr("Delete Failed"), tr("1 note could not be deleted. It stays in the trash."));
    else if (refused > 1)
        report(tr("Delete Failed"),
               tr("%L1 notes could not be deleted. They stay in the trash.").arg(refused));
    return int(trashed.size()) - refused;
}

void NoteActions::report(const QString &title, const QString &text)
{
    PlainMessageBox::show(m_window, QMessageBox::Warning, title, text);
}

QString NoteActions::nameOf(const QString &noteId, const QString &fallback) const
{
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    // A missing note and a note with an empty title both give `fallback`.
    const QString title = note ? note->title() : QString();
    return title.isEmpty() ? fallback : title;
}
