// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

QT_BEGIN_NAMESPACE
class QPushButton;
QT_END_NAMESPACE

class AppState;
class NoteActions;
class NoteListWidget;

/**
 * The notes in the trash, most recently trashed first, with the buttons that
 * restore the selected note, delete it for good, or empty the whole trash
 * (both after asking). The main window keeps one screen for the whole run and
 * calls refresh() each time it shows it; the screen does not follow changes
 * made elsewhere in between. A restore or delete that the store refuses is
 * reported; the note stays in the trash.
 */
class TrashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TrashScreen(AppState *state, QWidget *parent = nullptr);

    /// Lists the trash again; Restore and Delete Permanently wait for a selection.
    void refresh();

private:
    /// The note of the row the user selected; empty while none is.
    QString chosenNoteId() const;
    /// Restore and Delete Permanently are enabled exactly while a row is selected.
    void updateButtons();
    void restoreSelected();
    void deleteSelected();
    void emptyTrash();

    AppState *m_state;
    /// Restores and deletes, asking first and saying when the store refused.
    NoteActions *m_actions = nullptr;
    NoteListWidget *m_list = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_emptyButton = nullptr;
};
