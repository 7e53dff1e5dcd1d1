// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class AppState;

namespace ZentAccount {
class ShareMembersDialog;
}

/**
 * Opens the account library's share dialog for a note or a notebook, for the
 * main window and the note windows alike: the item's texts, the state's
 * sharing service of that kind, a dialog of its own for every request, shown
 * without waiting and deleted when it closes. A change of the item's shares
 * asks the sync engine for a sync, so that other devices learn of it.
 *
 * Each returns the dialog shown, or null when the item is not stored (or the
 * state has no account client yet); the caller may connect more to it.
 */
namespace ShareDialogs {

ZentAccount::ShareMembersDialog *openForNote(QWidget *parent, AppState *state,
                                             const QString &noteId);
ZentAccount::ShareMembersDialog *openForNotebook(QWidget *parent, AppState *state,
                                                 const QString &notebookId);

} // namespace ShareDialogs
