// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <QString>

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QLabel;
QT_END_NAMESPACE

class AppState;
class EditorToolbar;
class FindBar;
class NoteEditor;
class NoteController;
class NoteHeaderBar;
class StatusBar;

/**
 * One note in a top-level window of its own, beside the main window: the note
 * header bar, the formatting toolbar, the editor and a status bar, with a menu
 * bar of its own. Only NoteWindows creates note windows, one per note id; each
 * deletes itself when it closes.
 *
 * A NoteController keeps the stored note in step with what the user types
 * (saving, reloading, snapshots, the header bar's requests). The window closes
 * when the note goes to the trash. Closing saves, keeps a snapshot when the
 * window changed the body, and stores the geometry under the preference
 * "note_window_geom/<note id>". A note deleted for good while shown leaves the
 * window read-only, saying so above the editor.
 *
 * The sources are split by concern: notewindow.cpp (building, closing, changes
 * made elsewhere) and notewindowactions.cpp (menu bar, trash, find, tables,
 * about box).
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
    /// File › Save Snapshot.
    void saveSnapshot();
    /// Saves, asks for a printer and prints what the editor shows.
    void printNote();
    /// The controller of the note shown.
    NoteController *controller() const { return m_controller; }

signals:
    /// Emitted while the window closes, after it saved its note, took a snapshot when the
    /// body changed and stored its geometry.
    void windowClosed(const QString &noteId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // notewindowactions.cpp
    void createMenuBar();
    void moveToTrash();
    void insertTable();
    void showAbout();
    void openFindBar();

    // notewindow.cpp
    void restoreGeometryPreference();
    void storeGeometryPreference();
    /// The note is shown afresh or its title may have changed.
    void onNoteShown();
    /// The note was deleted for good while shown (or is back): said above the editor.
    void onGoneChanged(bool gone, const QString &notice);
    QString geometryKey() const;

    AppState *m_state;
    const QString m_noteId;
    NoteHeaderBar *m_headerBar = nullptr;
    EditorToolbar *m_toolbar = nullptr;
    FindBar *m_findBar = nullptr;
    NoteEditor *m_editor = nullptr;
    StatusBar *m_statusBar = nullptr;
    /// Says that the note is gone for good; hidden until it is.
    QLabel *m_goneNotice = nullptr;
    NoteController *m_controller = nullptr;
    /// Set once the close sequence has run; the window then reacts to nothing more
    /// while it waits to be deleted.
    bool m_closed = false;
    /// Whether the editor's document was built in the dark theme's colours.
    bool m_builtDark = false;
};
