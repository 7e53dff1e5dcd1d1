// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QTimer;
QT_END_NAMESPACE

class AppState;
class NoteListWidget;
class NoteWindows;

/**
 * Full-text search over all notes outside the trash, as the user types. The
 * search runs 300 ms after the last change of the text; choosing a result
 * announces it (noteChosen(), which the main window follows), double-clicking
 * opens it in its own window. The main window keeps one screen for the whole
 * run and calls refresh() and focusSearch() each time it shows it.
 */
class SearchScreen : public QWidget
{
    Q_OBJECT

public:
    SearchScreen(AppState *state, NoteWindows *noteWindows, QWidget *parent = nullptr);

    /// Runs the search for the field's text now: blank text lists nothing.
    void onSearch();
    /// Runs the search again for the text in the field.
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
    /// Single shot: restarted by each change of the text, so one search runs per pause.
    QTimer *m_searchTimer = nullptr;
};
