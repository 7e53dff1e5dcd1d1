// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QMenuBar;
QT_END_NAMESPACE

class AppState;
class EditorToolbar;
class FindBar;
class NoteActions;
class NoteController;
class NoteEditor;
class NoteHeaderBar;
class StatusBar;
struct StoreChange;

/**
 * The note pane that the main window and the note windows embed: the header
 * bar, the formatting toolbar, the find bar and the editor of the note shown,
 * with the NoteController that keeps them in step with the stored note, and
 * the note's commands with their shortcuts, the same in every window.
 *
 * The pane follows the store by itself: a note changed elsewhere (by the user
 * in another view, by a sync pull) is shown as soon as its change is
 * announced, unless edits wait to be stored; a note deleted for good is said
 * above the editor. Its commands are actions that the window puts in its menus
 * where its layout wants them (commands()), and the Format menu, which the pane
 * builds (addFormatMenu()). Trashing the note shown asks first, wherever it is
 * asked for; the window then goes on (trashRequested()): the main window shows
 * the list's next note, a note window closes.
 *
 * The windows speak to the note through the pane alone: what they show, store,
 * print or lay out goes through the entries below, the same in every window.
 * Attachment files that a sync brought are drawn as soon as they arrive.
 */
class NotePane : public QWidget
{
    Q_OBJECT

public:
    /// The note's commands, for the window's menus.
    struct Commands
    {
        QAction *saveSnapshot = nullptr;
        QAction *exportNote = nullptr;
        QAction *print = nullptr;
        QAction *printPreview = nullptr;
        QAction *undo = nullptr;
        QAction *redo = nullptr;
        QAction *findInNote = nullptr;
        QAction *moveToNotebook = nullptr;
        QAction *versionHistory = nullptr;
        QAction *moveToTrash = nullptr;
        QAction *about = nullptr;
    };

    /// The window's `statusBar` shows the word count, the saved state and the commands'
    /// messages; it must outlive the pane's use of it.
    NotePane(AppState *state, StatusBar *statusBar, QWidget *parent = nullptr);
    ~NotePane() override;

    // The pane's parts, for tests that look at them; the windows use the entries below.
    NoteEditor *editor() const { return m_editor; }
    NoteHeaderBar *headerBar() const { return m_headerBar; }
    EditorToolbar *toolbar() const { return m_toolbar; }
    NoteController *controller() const { return m_controller; }
    /// The note actions, asking and reporting over the pane's window.
    NoteActions *actions() const;
    const Commands &commands() const { return m_commands; }

    /// The note shown; empty while none is.
    QString noteId() const;
    /**
     * Shows the stored note (the trash included); `force` builds the document again even
     * when it shows that body. The edits of the note shown are stored first; when they
     * cannot be (isWriteRefused()), they stay shown and false is returned. A note that is
     * not stored empties the editor, and false is returned too.
     */
    bool showNote(const QString &noteId, bool force = false);
    /// The store refused the last write; the edits wait in the editor for the retry.
    bool isWriteRefused() const;
    /// Whether the change is a save of this pane's.
    bool isOwnChange(const StoreChange &change) const;
    /**
     * The save rule for the editor's edits; text the pane only loaded is never written
     * back. True when the store holds what the editor shows.
     */
    bool saveNote();
    /// The snapshot rule: a snapshot when the body differs from the one last loaded or
    /// snapshotted (snapshotBaseBody()).
    void saveVersionIfChanged();
    /// The body the next snapshot is compared with; empty while no snapshot is due.
    QString snapshotBaseBody() const;
    /// Stores the edits, then empties the editor. False, with the editor as it was, when
    /// they could not be stored.
    bool release();
    /**
     * Before the window closes or hides: stores the edits and keeps a snapshot when they
     * changed the note; edits the store refuses are kept for the next start, or the user
     * is asked whether to close without them. False when the window stays open.
     */
    bool finishEditing();
    /// The window goes for good (it closed and waits to be deleted): nothing reaches the
    /// pane any more.
    void detach();

    /// The editor takes the body text size now set (EditorTheme) and builds the note again.
    void applyBodySize();
    /// The caret goes to the editor.
    void focusEditor();
    /// The header's meta line worded afresh ("Updated 5 min ago" ages).
    void refreshMeta();
    /// The header bar's focus toggle shows the focus mode as on or off.
    void setFocusMode(bool on);
    /// Whether the header bar offers the focus toggle (focusToggleClicked()).
    void setFocusToggleVisible(bool visible);

    /// File › Print: saves, asks for a printer and prints what the editor shows.
    void print();
    /// File › Print Preview.
    void printPreview();
    /// Note › Version History: the history of the note shown, its latest typing stored.
    void showVersionHistory();
    /// Note › Move to Notebook: asks where to, then moves the note shown.
    void moveToNotebook();

    /// Adds the Format menu to the window's menu bar.
    void addFormatMenu(QMenuBar *bar);
    /// Edit › Find in Note: the find bar above the editor, while a note is shown.
    void openFindBar();
    /// Format › Insert Table: asks for the table's size and inserts it at the caret.
    void insertTable();
    /// Help › About Zentrio Notes.
    void showAbout();

signals:
    /// The user agreed to move the note shown to the trash.
    void trashRequested(const QString &noteId);
    /// The note was shown afresh or reloaded, or its title may have changed by a write.
    void noteShown();
    /// The header bar's focus toggle was clicked.
    void focusToggleClicked();
    /// The header bar's notebook chip was clicked.
    void notebookChipClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void createCommands();
    /// Attachment files arrived: the editor draws them, its edits stored first.
    void redrawAttachments();
    /// The note is built again in the colours of a theme that turned light or dark.
    void followTheme();
    /// The note was deleted for good while shown (or is back): said above the editor.
    void onGoneChanged(bool gone, const QString &notice);

    AppState *m_state;
    NoteHeaderBar *m_headerBar = nullptr;
    EditorToolbar *m_toolbar = nullptr;
    FindBar *m_findBar = nullptr;
    /// Says that the note is gone for good; hidden until it is.
    QLabel *m_goneNotice = nullptr;
    NoteEditor *m_editor = nullptr;
    NoteController *m_controller = nullptr;
    StatusBar *m_statusBar;
    Commands m_commands;
    /// Set once the window went for good (detach()): the pane reacts to nothing more.
    bool m_detached = false;
    /// Whether the editor's document was built in the dark theme's colours.
    bool m_builtDark = false;
};
