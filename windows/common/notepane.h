// SPDX-License-Identifier: MIT
#pragma once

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

    NoteEditor *editor() const { return m_editor; }
    NoteHeaderBar *headerBar() const { return m_headerBar; }
    EditorToolbar *toolbar() const { return m_toolbar; }
    NoteController *controller() const { return m_controller; }
    /// The note actions, asking and reporting over the pane's window.
    NoteActions *actions() const;
    const Commands &commands() const { return m_commands; }

    /// Adds the Format menu to the window's menu bar.
    void addFormatMenu(QMenuBar *bar);
    /// Edit › Find in Note: the find bar above the editor, while a note is shown.
    void openFindBar();
    /// Format › Insert Table: asks for the table's size and inserts it at the caret.
    void insertTable();
    /// Help › About Zentrio Notes.
    void showAbout();

    /**
     * The window is closing: stores the edits (keeping them for the next start when the
     * store refuses them, or asking). False when the window stays open; otherwise nothing
     * reaches the pane any more.
     */
    bool close();

signals:
    /// The user agreed to move the note shown to the trash.
    void trashRequested(const QString &noteId);

protected:
    void changeEvent(QEvent *event) override;

private:
    void createCommands();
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
    /// Set once the window closed: the pane reacts to nothing more.
    bool m_closed = false;
    /// Whether the editor's document was built in the dark theme's colours.
    bool m_builtDark = false;
};
