// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <QString>

QT_BEGIN_NAMESPACE
class QCloseEvent;
QT_END_NAMESPACE

class AppState;
class NotePane;
class StatusBar;

/**
 * One note in a top-level window of its own, beside the main window: the note
 * pane (header bar, formatting toolbar, find bar and editor, with the note's
 * commands) over a status bar, with a menu bar of its own. Only NoteWindows
 * creates note windows, one per note id; each deletes itself when it closes.
 *
 * The window shows its note's title and notebook, and closes when the note
 * goes to the trash. Closing saves, keeps a snapshot when the window changed
 * the body, and stores the geometry under the preference
 * "note_window_geom/<note id>".
 */
class NoteWindow : public QMainWindow
{
    Q_OBJECT

public:
    /// Builds the window and loads the note. NoteWindows passes no parent.
    NoteWindow(AppState *state, const QString &noteId, QWidget *parent = nullptr);
    ~NoteWindow() override;

    /// The note shown; fixed for the life of the window.
    QString noteId() const { return m_noteId; }

    /**
     * Writes the editor's edits to the stored note by the save rule, then
     * refreshes the title. Text the window only loaded is never written back.
     */
    void saveNote();
    /// Loads the stored note into the editor, the title, the status bar and the header bar.
    void reloadNote();
    /// "<title> — Zentrio Notes" from the stored note.
    void updateTitle();
    /// Saves, asks for a printer and prints what the editor shows.
    void printNote();
    /// The header bar's wiring that is the window's own: no focus toggle, and the
    /// notebook chip offers to move the note. The constructor calls it; calling it
    /// again changes nothing.
    void connectHeaderBar();
    /// The note pane: header bar, toolbar, find bar and editor of the note shown.
    NotePane *notePane() const { return m_pane; }

signals:
    /// Emitted while the window closes, after it saved its note, took a snapshot when the
    /// body changed and stored its geometry.
    void windowClosed(const QString &noteId);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenuBar();
    /// The user agreed to move the note to the trash: it goes, and the window closes.
    void moveToTrash();
    void restoreGeometryPreference();
    void storeGeometryPreference();
    /// The note is shown afresh or its title may have changed.
    void onNoteShown();
    QString geometryKey() const;

    AppState *m_state;
    const QString m_noteId;
    NotePane *m_pane = nullptr;
    StatusBar *m_statusBar = nullptr;
    /// Set once the close sequence has run; the window then reacts to nothing more
    /// while it waits to be deleted.
    bool m_closed = false;
};
