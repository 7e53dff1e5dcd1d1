// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/storechange.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class AppState;
class EditorToolbar;
class NoteActions;
class NoteEditor;
class NoteHeaderBar;
class NoteRepository;
class NotePrinter;
class StatusBar;

/**
 * Keeps one editor in step with the stored note it shows, for the main window
 * and the note windows alike: the window lends it its editor, header bar,
 * formatting toolbar and status bar.
 *
 * A pause in typing stores the body by the save rule (NoteRepository::saveBody:
 * a stored text that moved on under the edits is kept as a note of its own) as its
 * own change (isOwnChange()); the other views follow the store's announcement of it, and
 * this one follows the user's changes of the note made elsewhere.
 * Text the editor only loaded is never written back. A write the store refuses
 * leaves the edits in the editor, says so in the status bar and is tried again
 * every second; the edits are never replaced, by a reload or by another note,
 * until they are stored, and a window closing meanwhile keeps them for the next
 * start (UnsavedEdits). A snapshot is kept when the user leaves a note changed
 * since it was loaded or last snapshotted, and when the window closes. A note
 * deleted for good while shown turns read-only, and what was typed and not
 * stored becomes a new note.
 *
 * The controller answers the header bar's requests on the note (copy, share,
 * history, to-dos, move, export, print, trash); the trash asks first, and the
 * window does the trashing (trashRequested()). The chip and the focus toggle
 * are the window's own.
 */
class NoteController : public QObject
{
    Q_OBJECT

public:
    /// The widgets the window lends; they must outlive the controller's use of them.
    struct Widgets
    {
        NoteEditor *editor = nullptr;
        NoteHeaderBar *headerBar = nullptr;
        EditorToolbar *toolbar = nullptr;
        StatusBar *statusBar = nullptr;
    };

    /// `window` parents the dialogs the controller opens.
    NoteController(AppState *state, QWidget *window, const Widgets &widgets);
    ~NoteController() override;

    /// The note shown; empty while none is.
    QString noteId() const;
    /// The editor holds typing the store does not hold yet: waiting for the pause,
    /// or refused.
    bool hasUnsavedEdits() const { return m_unwritten; }
    /// The store refused the last write; the edits wait for the retry.
    bool isWriteRefused() const { return m_writeRefused; }
    /// The note shown was deleted for good; the editor is read-only.
    bool isGone() const { return m_gone; }
    /// Whether the change is a save of this controller's.
    bool isOwnChange(const StoreChange &change) const { return change.writer == this; }

    /**
     * Shows the stored note (the trash included); `force` rebuilds the document
     * even when it shows that body. Another note's edits are stored first, with a
     * snapshot when they changed it; when they cannot be stored the editor keeps
     * them and false is returned. The note shown again reloads (reload()). A
     * note that is not stored empties the editor.
     */
    bool showNote(const QString &noteId, bool force = false);
    /**
     * Loads the stored note anew after a change made elsewhere, once the edits
     * are stored; an editor still holding edits stays as it is. Without `force`
     * a body equal to the one shown keeps the editor (caret, undo history). While
     * another write is being announced, edits are stored, and the note loaded,
     * on the turn after it.
     */
    void reload(bool force = false);
    /**
     * After a change of the stored notes made elsewhere: reloads the note shown unless
     * edits wait. A change that names other notes only, or is this controller's own, is
     * left alone.
     */
    void followStoredNote(const StoreChange &change);
    /// Rebuilds the document in the text size and theme of now, keeping the scroll
    /// position; not while edits the store refuses are shown. Edits waiting while a
    /// change is being announced are stored, and the document rebuilt, on the turn after.
    void rebuild();
    /**
     * Stores the edits, then empties the editor (the toolbar and header bar turn
     * inactive). False, with the editor as it was, when they could not be stored.
     */
    bool release();

    /**
     * The save rule for the editor's edits. True when the store holds what the
     * editor shows, also when there was nothing to write.
     */
    bool save();
    /// The snapshot rule: a snapshot when the editor's body differs from the one
    /// last loaded or snapshotted.
    void saveVersionIfChanged();
    /// The body the next snapshot is compared with; empty while no snapshot is due.
    QString snapshotBaseBody() const { return m_snapshotBaseBody; }
    /// File › Save Snapshot: stores the note, then keeps it as it stands as a snapshot.
    void saveSnapshot();
    /**
     * Before the window closes: stores the edits; when the store refuses them they
     * are kept for the next start, or the user is asked whether to close without
     * them. False when the window stays open.
     */
    bool allowClose();
    /// The window closed: nothing reaches the controller any more.
    void stop();

    void copyAsPlainText();
    void copyAsMarkdown();
    void copyAsHtml();
    void share();
    void showVersionHistory();
    void moveToNotebook();
    void setIncludedInTodos(bool included);
    void exportNote();
    void print();
    void preview();
    /// Asks whether to move the note shown to the trash; trashRequested() when yes.
    void askToTrash();
    /// The note actions (move, trash, ...) with the window's questions and reports.
    NoteActions *actions() const { return m_actions; }

signals:
    /// The note was shown afresh or reloaded, or its title may have changed by a write.
    void noteShown();
    /// The user agreed to move the note to the trash.
    void trashRequested(const QString &noteId);
    /// The note was deleted for good while shown (`gone`), with what the user should
    /// know; or it is stored again (not `gone`).
    void goneChanged(bool gone, const QString &notice);
    /// A write kept the stored text that had moved on under the edits as a new note.
    void storedTextKept();

private:
    void connectHeaderBar();
    /// Stores the edits and keeps a snapshot when they changed the note, before the
    /// editor shows another note or none. False when the store refused them.
    bool leave();
    /// Puts the stored note into the editor and the header bar.
    void load(const Note &note, bool force);
    /// The header bar's notebook, meta line and to-do setting, and the editability.
    void showDetails(const Note &note);
    void clear();
    void onNoteGone();
    /**
     * save() for a pause in typing: while a slice of the sync holds the write lock, the
     * save asks for its turn and is tried again a few milliseconds later, instead of
     * holding the window until the slice ends. After WriteTurns::BackgroundWriterWaitMs of
     * asking it waits as save() does.
     */
    void saveInTurn();
    /// Asks for the turn of saveInTurn() and tries again shortly.
    void askForTurn();
    /// Ends the wait of saveInTurn(), and its request too when `endRequest`.
    void stopAskingForTurn(bool endRequest);
    /// The write of save().
    bool writeEdits();
    /**
     * While a change is being announced (Database::isAnnouncing()), leaves `write` for the
     * turn after the announcement, to run if the same note is still shown, and returns
     * true; otherwise false, and the caller writes now.
     */
    bool writeLater(std::function<void()> write);
    /// Records whether the store took the last write; a refused one is said and retried.
    void setWriteRefused(bool refused);
    /// The editor's saved state: never "Saved" while a write is refused.
    void showSavedState(bool saved);
    QString titleOrUntitled() const;

    AppState *m_state;
    QWidget *m_window;
    NoteEditor *m_editor;
    NoteHeaderBar *m_headerBar;
    EditorToolbar *m_toolbar;
    StatusBar *m_statusBar;
    NotePrinter *m_printer = nullptr;
    NoteActions *m_actions = nullptr;
    /// The shown note's body as stored when last loaded or written here, and the
    /// editor's own form of it: a body stored in another form than the editor
    /// writes (an import, another client) is not taken for an edit.
    QString m_shownStoredBody;
    QString m_shownEditorBody;
    /// The body the next snapshot is compared with; no snapshot while it is empty.
    QString m_snapshotBaseBody;
    /// The notebook of the note as last loaded: where typing kept after the note is
    /// gone goes.
    QString m_notebookId;
    /// Set from the user's first edit after a load or a write until the next of either.
    bool m_unwritten = false;
    bool m_writeRefused = false;
    bool m_gone = false;
    bool m_stopped = false;
    /// The refused edits last kept for the next start.
    QString m_keptRefusedBody;
    QTimer m_retryTimer;
    /// A save waiting for its turn (saveInTurn()): tried again at its timeout; since when.
    QTimer m_turnTimer;
    QElapsedTimer m_turnWait;
    /// Since when the save under way asked for its turn, across the tries it gave way.
    QElapsedTimer m_turnFirstAsked;
    /// Set while saveInTurn() saves: the write gives way to a slice of the sync.
    bool m_yieldToSync = false;
    /// Set while save() runs: a save asked for meanwhile is that one.
    bool m_saving = false;
};
