// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QLabel;
QT_END_NAMESPACE

class AppState;
class EditorToolbar;
class FindBar;
class NoteEditor;
class NoteHeaderBar;
class NotePrinter;
class StatusBar;

/**
 * One note in a top-level window of its own, beside the main window: the note
 * header bar, the formatting toolbar, the editor and a status bar, with a menu
 * bar of its own. Only NoteWindows creates note windows, one per note id; each
 * deletes itself when it closes.
 *
 * The window keeps the stored note in step with what the user types: a pause
 * in typing writes the body by the note save rule (a body equal to the stored
 * one writes nothing) and announces it through AppState::emitNoteUpdatedFrom,
 * so that other views of the note reload. It reloads in turn when another
 * writer announces a change of its note, and closes when the note goes to the
 * trash. Closing saves, keeps a snapshot when the window changed the body, and
 * stores the geometry under the preference "note_window_geom/<note id>". A note
 * deleted for good while shown leaves the window read-only, with what was typed
 * and not yet stored kept as a new note.
 *
 * The sources are split by concern: notewindow.cpp (loading, saving, closing,
 * changes made elsewhere) and notewindowactions.cpp (header-bar requests, menu
 * bar, export, version history, find, printing, about box).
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
     * Writes the editor's body to the stored note by the note save rule, when
     * the editor holds edits not yet written and the note can be edited; then
     * refreshes the title. Text the window only loaded is never written back,
     * so a newer body stored by another view is not overwritten with it.
     */
    void saveNote();
    /// Loads the stored note into the editor, the title, the status bar and the header bar.
    void reloadNote();
    /// "<title> — Zentrio Notes" from the stored note.
    void updateTitle();
    /// Stores a snapshot when the editor's body differs from the one last loaded or
    /// snapshotted (used on close).
    void saveVersionIfChanged();
    /**
     * File › Save Snapshot: saves the note, then keeps it as it stands as a
     * snapshot (under its stored version), so that it shows in the version
     * history. A snapshot that could not be stored is said so in the status bar.
     */
    void saveSnapshot();
    /// Saves, asks for a printer and prints what the editor shows; "Printed <title>" in the
    /// status bar afterwards. A print that fails is reported as failed, never as printed.
    void printNote();

signals:
    /// Emitted while the window closes, after it saved its note, took a snapshot when the
    /// body changed and stored its geometry.
    void windowClosed(const QString &noteId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // notewindowactions.cpp
    void connectHeaderBar();
    void createMenuBar();
    void copyAsPlainText();
    void copyAsMarkdown();
    void copyAsHtml();
    void moveToNotebook();
    /// Saves, then exports the stored note through the export dialog.
    void exportNote();
    /// Saves, then opens a version history of the note (a new one on every request).
    void showVersionHistory();
    void openFindBar();
    void moveToTrashAfterAsking();
    void moveToTrash();
    void insertTable();
    void showAbout();

    // notewindow.cpp
    void restoreGeometryPreference();
    void storeGeometryPreference();
    void onNoteUpdatedExternally(const QString &noteId, QObject *source);
    void onNoteDeletedExternally(const QString &noteId);
    void onNotesChanged();
    /**
     * The note was deleted for good while the window showed it: what was
     * typed and not stored yet is kept as a new note, and the window turns
     * read-only and says why.
     */
    void onNoteGone();
    /// Before the editor's content is replaced: edits not yet written are stored first.
    void saveUnwrittenEdits();
    /// The editor's saved state in the status bar: never "Saved" while a write failed.
    void showSavedState(bool saved);
    /// After a failed write: said in the status bar, tried again shortly.
    void onSaveFailed();
    /// After a write that followed failed ones: the status bar says it is saved.
    void onSavedAfterFailure();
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
    NotePrinter *m_printer = nullptr;
    /// The body as the window last loaded it from the database (in the editor's form) or
    /// last stored it in a snapshot; empty while no note is loaded or the stored body was
    /// empty. A different body at close means the window changed the note, and a
    /// snapshot is taken.
    QString m_baselineBody;
    /// The stored body that the editor's content stands for: the one it loaded, or the one
    /// the window wrote last.
    QString m_shownStoredBody;
    /// True from the user's first edit after a load or a successful write until the
    /// next of either. Only such edits are ever written: the editor's text is otherwise
    /// what the window loaded, which may be older than what is stored by now.
    bool m_hasUnwrittenEdits = false;
    /// The notebook of the note as last loaded: where typing kept after the note is
    /// gone goes.
    QString m_notebookId;
    /// Set once the note was deleted for good while shown; the window is read-only.
    bool m_gone = false;
    /// Set once the close sequence has run; the window then reacts to nothing more
    /// while it waits to be deleted.
    bool m_closed = false;
    /// Whether the editor's document was built in the dark theme's colours.
    bool m_builtDark = false;
    /// Set while the last write of the editor's edits failed; they wait for the retry.
    bool m_saveFailed = false;
    /// Tries a failed write again while the window is open.
    QTimer m_retryTimer;
};
