// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QTimer;
QT_END_NAMESPACE

class AppState;
class NoteListController;
class NoteListWidget;
class NoteWindows;

/**
 * Full-text search over all notes outside the trash, as the user types. The
 * search starts at each change of the text, off the window's thread, and its
 * rows show 300 ms after the last change (NoteListController); choosing a result
 * announces it (noteChosen(), which the main window follows), double-clicking
 * opens it in its own window. The main window keeps one screen for the whole
 * run and calls refresh() and focusSearch() each time it shows it.
 */
class SearchScreen : public QWidget
{
    Q_OBJECT

public:
    SearchScreen(AppState *state, NoteWindows *noteWindows, QWidget *parent = nullptr);

    /// Shows the search for the field's text now, or once it is done: blank text lists
    /// nothing.
    void onSearch();
    /// Runs the search again for the text in the field; its rows come once it is done.
    void refresh();
    /// Gives the search field the keyboard focus with its whole text selected.
    void focusSearch();

signals:
    /// The user chose the note in the results.
    void noteChosen(const QString &noteId);

private:
    AppState *m_state;
    NoteWindows *m_noteWindows;
    QLineEdit *m_searchField = nullptr;
    NoteListWidget *m_list = nullptr;
    NoteListController *m_controller = nullptr;
    /// Single shot: restarted by each change of the text, so one search runs per pause.
    QTimer *m_searchTimer = nullptr;
};
