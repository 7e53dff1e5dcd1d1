// SPDX-License-Identifier: MIT
#pragma once

#include "notesummary.h"

#include <ZentAccount/authstate.h>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

QT_BEGIN_NAMESPACE
class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
QT_END_NAMESPACE

class AppState;
class EditorToolbar;
class FindBar;
class NoteEditor;
class NoteHeaderBar;
class NoteListWidget;
class NotebookListWidget;
class NotePrinter;
class SearchScreen;
class StatusBar;
class TodosScreen;
class TrashScreen;
struct Note;
class WelcomeScreen;

/**
 * The application's main window and controller: the notebook sidebar, the
 * search field over the note list, and the editor area (the welcome page, or
 * the header bar, formatting toolbar and editor of the note shown), with the
 * status bar, the menus and an optional tray icon.
 *
 * The editor shows at most one note. The window loads it from the note
 * repository, stores the editor's body back by the save rule (only a body that
 * differs from the stored one is written, with its version raised and marked
 * for sync) and keeps snapshots of a note by the snapshot rule (when the window
 * closes, and when the user leaves a note with unsaved edits). The lists and
 * the sidebar are refilled from the repositories after every change signal.
 * Each save is announced through AppState::emitNoteUpdatedFrom, so that note
 * windows open on the same note reload it; a note changed or selected
 * elsewhere is followed here. An editor holding unsaved edits is never
 * replaced by a reload: its edits are stored instead.
 *
 * The sources are split by concern: mainwindow.cpp (shell: layout, saved
 * layout, modes, preferences, tray, quitting), mainwindownotes.cpp (the note
 * controller and printing), mainwindowwiring.cpp (the signal wiring and its
 * handlers), mainwindownotebooks.cpp (notebook commands),
 * mainwindownotecommands.cpp (version history, snapshot, export, find),
 * mainwindowarchives.cpp (import, backup and restore) and mainwindowmenus.cpp
 * (the menu bar and its commands).
 */
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    /// The window's title, tray tool tip and the name the update dialogs show.
    static const QString DisplayName;
    /// The group of the platform settings store that keeps the window's layout.
    static const QString SettingsGroup;

    explicit MainWindow(AppState *state, QWidget *parent = nullptr);
    /// Saves the note shown (the program itself never destroys the window).
    ~MainWindow() override;

    // --- Shell (mainwindow.cpp) -------------------------------------------------

    void createUI();
    /// Geometry, window state and pane widths from the settings store.
    void restoreLayout();
    void saveLayout();
    /// Shows or hides the sidebar and list panes for the focus mode and sidebar flags.
    void updateSidebarVisibility();
    void setFocusMode(bool on);
    void toggleFocusMode();
    void setNotebookSidebarVisible(bool visible);
    void toggleNotebookSidebar();
    /// Reacts to the preferences this window follows: theme, steno mode, tray, text size.
    void onPreferenceChanged(const QString &key);
    void applyEditorBodySize();
    void applyStenoMode();
    void applyTrayPreferences();
    /// The welcome page while no note is shown and the user is signed out, else the editor.
    void updateEditorStackPage();
    /// Sign In while signed out, Sign Out while signed in.
    void updateAuthUI();
    /// The to-do window over the to-dos of all notes, read afresh.
    void showTodosWindow();
    /// The search window over all notes, with its field focused.
    void showSearchWindow();
    void showTrashWindow();
    /// Titles, sizes (only while hidden), shows, raises and activates a secondary window.
    static void showAsWindow(QWidget *window, const QString &title, QSize size);
    /// The menu's Quit: closes every window (each saving) and ends the program.
    void onQuit();

    // --- Note controller (mainwindownotes.cpp) ----------------------------------

    /// Shows a stored note (the trash included) in the editor, or empties the editor
    /// when there is none. `force` rebuilds the document even when it shows that body.
    void loadNoteInEditor(const QString &noteId, bool force);
    /// The save rule: stores the editor's body when it differs from the stored one.
    void saveCurrentNote();
    /// The snapshot rule: stores a snapshot when the body differs from the last one
    /// loaded or snapshotted.
    void saveVersionIfChanged();
    /// Refills the note list from the search text, the current notebook or all notes.
    void refreshNoteList();
    void refreshNotebookSidebar();
    /// An empty note in the current notebook, shown at once.
    void onNewNote();
    /// An empty note in the current notebook, in a window of its own.
    void onNewNoteInWindow();
    /// Moves the list's selected note to the trash, after asking when `confirm` is set.
    void onDeleteNote(bool confirm);
    /// Shows a notebook's notes; the empty id shows all notes.
    void switchNotebook(const QString &notebookId);
    void onPrintNote();
    void onPrintPreview();

    // --- Note commands (mainwindownotecommands.cpp) -----------------------------

    /// A version history of the shown note, after storing its edits; none without a note.
    void showVersionHistory();
    /// File › Save Snapshot: stores the shown note, then keeps it as a snapshot.
    void saveSnapshot();
    /// Stores the shown note's edits, then exports it through the export dialog.
    void exportShownNote();
    /// Edit › Find in Note: the find bar above the editor, while a note is shown.
    void openFindBar();

    // --- Archive commands (mainwindowarchives.cpp) ------------------------------

    /// File › Import: the import wizard, shown without waiting and deleted when it closes.
    void showImportWizard();
    /// File › Backup Database: the whole store into a ZIP archive the user names.
    void backupDatabase();
    /// File › Restore Database: merges a backup, keeping every note and notebook stored.
    void restoreDatabase();

    // --- Notebook commands (mainwindownotebooks.cpp) ----------------------------

    void promptNewNotebook();
    void renameNotebook(const QString &notebookId);
    void deleteNotebook(const QString &notebookId);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Shell
    void showFromTray();
    /// The editor area's widgets and the settings of the header bar's commands.
    QWidget *createEditorPane();
    /// After the focus mode or the sidebar flag changed to `on`: checks its menu item
    /// without triggering it, lays the panes out again and keeps the flag in the
    /// settings store under `settingsKey`.
    void applyPaneToggle(QAction *action, bool on, const QString &settingsKey);

    // Note controller
    /**
     * The save rule, returning whether the store now holds the editor's body
     * (also when there was nothing to write). Announces a real write.
     */
    bool storeEditorBody();
    /// Moves a note to the trash, after asking when `confirm` is set; the list's
    /// next note is shown.
    void trashNote(const QString &noteId, bool confirm);
    /// Empties the editor; toolbar and header bar become inactive.
    void clearEditor();
    /// Before a note the editor shows leaves it (trashed here or elsewhere): its
    /// unsaved edits are stored, then the editor is emptied.
    void releaseTrashedNote();
    /// Reloads the note shown after a change made elsewhere. An editor holding
    /// unsaved edits is not replaced: its edits are stored instead.
    void reloadShownNote(bool force);
    /// Shows another note in the editor. The note left behind keeps its unsaved
    /// edits, stored first, and a snapshot when they changed it.
    void showOtherNote(const QString &noteId);
    /// Keeps the list without a search current after a change of the notes: the
    /// window's own save moves its note to the top (the bottom in steno mode);
    /// any other change drops the list, to be read again.
    void keepUnsearchedListCurrent();
    /// Follows AppState::currentNoteChanged from other screens.
    void followCurrentNote(const QString &noteId);
    /// The name of the note's notebook; empty when the note is in none or the
    /// notebook is not stored.
    QString notebookNameOf(const Note &note) const;
    /// The print job's name: the stored note's title, or "Untitled".
    QString printDocumentName();

    // Wiring (mainwindowwiring.cpp)
    void connectSignals();
    void rememberSplitterSizes();
    void onNoteSelected(const QString &noteId);
    void showNoteContextMenu(const QString &noteId, const QPoint &globalPos);
    void checkShownNoteAfterChange();
    void onAuthStateChanged(ZentAccount::AuthState state);
    void onNoteUpdatedExternally(const QString &noteId, QObject *source);
    void onNoteDeletedExternally(const QString &noteId);
    void openShownNotesNotebook();
    void copyAsPlainText();
    void copyAsMarkdown();
    void copyAsHtml();
    void setShownNoteIncludedInTodos(bool included);
    void moveShownNote();

    // Notebook commands
    void showNotebookContextMenu(const QString &notebookId, const QPoint &globalPos);

    // Menus (mainwindowmenus.cpp)
    void createMenuBar();
    void showAbout();
    void showWhatsNew();
    void checkForUpdates();
    void sendFeedback();
    void loadSampleNotes();
    /// A new preferences dialog, shown without waiting and deleted when it closes.
    void showPreferences();
    void insertTable();
    void focusSearchField();

    AppState *m_state;
    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebarPane = nullptr;
    NotebookListWidget *m_notebookList = nullptr;
    QWidget *m_listPane = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    NoteListWidget *m_noteList = nullptr;
    QWidget *m_editorPane = nullptr;
    NoteHeaderBar *m_headerBar = nullptr;
    EditorToolbar *m_toolbar = nullptr;
    FindBar *m_findBar = nullptr;
    NoteEditor *m_editor = nullptr;
    QStackedWidget *m_editorStack = nullptr;
    QWidget *m_editorPage = nullptr;
    WelcomeScreen *m_welcomeScreen = nullptr;
    StatusBar *m_statusBar = nullptr;
    QAction *m_signInAction = nullptr;
    QAction *m_signOutAction = nullptr;
    QAction *m_focusModeAction = nullptr;
    QAction *m_sidebarAction = nullptr;
    bool m_focusMode = false;
    /// Whether the user wants the notebook sidebar; focus mode hides it regardless.
    bool m_notebookSidebarVisible = true;
    /// The three pane widths of the normal layout; empty until known. Never taken
    /// from a reduced layout (focus mode, sidebar hidden).
    QList<int> m_normalSplitterSizes;
    /// Exists only while "close_to_tray" or "start_minimized" is on and a tray exists.
    QSystemTrayIcon *m_trayIcon = nullptr;
    /// Closing hides the window to the tray; off for good once Quit was chosen.
    bool m_closeToTray = false;
    /// The search field's 300 ms pause.
    QTimer *m_searchTimer = nullptr;
    /// The body the next snapshot is compared with; no snapshot while it is empty.
    QString m_snapshotBaseBody;
    /// The shown note's body as stored when it was last loaded or written here, and
    /// the editor's own form of it. A body written elsewhere (another client, an
    /// import) may differ in form from what the editor writes for the same text:
    /// comparing with these keeps a note that is only viewed from being written,
    /// snapshotted or reloaded.
    QString m_shownStoredBody;
    QString m_shownEditorBody;
    /**
     * The notes listed without a search, for the notebook and order they were read
     * for. Clearing a search and the window's own saves show it again without
     * reading every note; a change made anywhere else drops it.
     */
    struct UnsearchedList
    {
        bool valid = false;
        QString notebookId;
        bool steno = false;
        QList<NoteSummary> summaries;
    };
    UnsearchedList m_unsearched;
    /// The note storeEditorBody() is writing, while its write is under way.
    const Note *m_noteBeingStored = nullptr;
    NotePrinter *m_printer = nullptr;
    /// The to-do, search and trash windows: one each for the whole run,
    /// top-level, made on first use and deleted with this window.
    QPointer<TodosScreen> m_todosScreen;
    QPointer<SearchScreen> m_searchScreen;
    QPointer<TrashScreen> m_trashScreen;
};
