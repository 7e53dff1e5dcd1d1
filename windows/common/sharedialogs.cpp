// SPDX-License-Identifier: MIT
#include "windows/common/sharedialogs.h"

#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "sync/syncengine.h"
#include "windows/common/notesharetexts.h"

#include <ZentAccount/sharemembersdialog.h>
#include <ZentAccount/sharingbackend.h>

#include <QPointer>

namespace ShareDialogs {

namespace {

using Strings = ZentAccount::ShareMembersDialog::Strings;

// Returns null when the state has no account client or no sharing service of this kind; otherwise
// it returns a new dialog parented to `parent`.
ZentAccount::ShareMembersDialog *open(QWidget *parent, AppState *state,
                                      ZentAccount::SharingBackend *backend, const QString &itemId,
                                      const Strings &texts)
{
    if (!state->zentAccount() || !backend)
        return nullptr;
    auto *dialog =
        new ZentAccount::ShareMembersDialog(state->zentAccount(), backend, itemId, texts, parent);
    // The dialog deletes itself on closing, so the caller owns nothing and must not keep the
    // returned pointer past the close.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A QPointer, because the engine may be gone before the dialog; the lambda then does nothing.
    // The dialog is the connection's context, so the connection ends with it.
    const QPointer<SyncEngine> engine(state->syncEngine());
    QObject::connect(dialog, &ZentAccount::ShareMembersDialog::sharingChanged, dialog, [engine] {
        if (engine)
            engine->syncNow();
    });
    // show() rather than exec(): the call returns at once and the dialog runs on its own.
    dialog->show();
    return dialog;
}

} // namespace

ZentAccount::ShareMembersDialog *openForNote(QWidget *parent, AppState *state,
                                             const QString &noteId)
{
    // Without a note repository there is nothing to look up, so no dialog opens.
    if (!state->notes())
        return nullptr;
    // The stored note supplies both the id handed to the dialog and the title used in its texts.
    const std::optional<Note> note = state->notes()->getById(noteId);
    if (!note)
        return nullptr;
    return open(parent, state, state->noteSharingService(), note->id,
                noteShareTexts(note->title()));
}

ZentAccount::ShareMembersDialog *openForNotebook(QWidget *parent, AppState *state,
                                                 const QString &notebookId)
{
    if (!state->notebooks())
        return nullptr;
    // An unknown notebook id gives null, just as an unknown note id does.
    const std::optional<Notebook> notebook = state->notebooks()->getById(notebookId);
    if (!notebook)
        return nullptr;
    return open(parent, state, state->notebookSharingService(), notebook->id,
                notebookShareTexts(notebook->name));
}

} // namespace ShareDialogs
