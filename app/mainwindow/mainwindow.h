// SPDX-License-Identifier: MIT
#pragma once

#include "services/archivejobs.h"
#include "services/archiveworker.h"
#include "storage/notesummary.h"
#include "storage/storechange.h"
#include <ZentAccount/authstate.h>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QWindow;
QT_END_NAMESPACE

class AppState;
class NoteListController;
class NoteListWidget;
class NotebookListWidget;
class NotePane;
class NoteWindows;
class OfflineBanner;
class SearchScreen;
class StatusBar;
class TodosScreen;
class TrashScreen;
struct Note;
struct NoteCounts;
class WelcomeScreen;

/**
 * The application's main window and controller: the notebook sidebar, the
 * search field over the note list, and the editor area (the welcome page, or
 * the header bar, formatting toolbar and editor of the note shown), with the
 * status bar, the menus and an optional tray icon.
 *
 * The editor area is a NotePane, as in the note windows, and the window speaks
 * to the note through it alone: the note shown, kept in step with the store
 * (the save and snapshot rules, refused writes and their retry, the header
 * bar's requests), and the note's commands in the menus; a note selected
 * elsewhere is followed here. An editor holding unsaved
 * edits is never replaced, by a reload or by another note: when they cannot be stored the editor
 * keeps them and the list shows their note.
 *
 * The note list is filled by a NoteListController: from the search field (a
 * search starts at the keystroke, off the window's thread, and its rows show
 * once the pause of typing is over), or from the current notebook. After
 * changes of the stored notes the list, then the sidebar, are refreshed once,
 * on the next turn of the event loop and after the transaction the changes
 * belong to, however many changes came (the note shown follows the store by
 * itself). The window's own save moves its note's row in place. Note actions
 * (new, move, trash) go through NoteActions, which says when the store refused.
 *
 * While the user is signed in, the status bar follows the sync engine: its
 * state, its progress, and why a sync failed; a banner above the editor says
 * when the notes are offline. Notes and notebooks are shared through the
 * account library's share dialog, and a change of shares starts a sync.
 *
 * The sources are split by concern: mainwindow.cpp (shell: layout, saved
 * layout, modes, preferences, tray, quitting), mainwindownotes.cpp (the note
 * list, new notes, trashing, switching notebooks), mainwindowwiring.cpp (the
 * signal wiring and its handlers), mainwindowsync.cpp (sync state, offline
 * banner and sharing), mainwindownotebooks.cpp (notebook commands),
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

    /// `noteWindows` opens the notes the window opens in windows of their own; `jobs` keeps
    /// the archive jobs of the program, those of this window among them.
    MainWindow(AppState *state, NoteWindows *noteWindows, ArchiveJobs *jobs,
               QWidget *parent = nullptr);
    /// Saves the note shown; the application destroys the window before its state.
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
    /**
     * The menu's Quit: deals with the archive jobs still running first (asking whether to
     * stop them or wait for them), then remembers the note windows and the to-do window
     * for the next start, closes the note windows in the order they were opened and then
     * this window, each saving, and ends the program. A window that stays open (its text
     * could not be stored and the user kept it), or the user choosing to go on working,
     * ends the quit there.
     */
    void onQuit();
    /**
     * Quit without questions, for a request to end from outside (a signal at a logout or a
     * shutdown): the archive jobs still running stop after the batch they are writing, keeping
     * what they stored, and what they did is not told; the note windows and the to-do window
     * are remembered for the next start as by Quit; the program ends, and every window saves
     * its note as it goes. Text the store refuses is kept for the next start.
     */
    void quitWithoutQuestions();

    // --- Notes (mainwindownotes.cpp) -------------------------------------------

    /// The note pane: header bar, toolbar, find bar and editor of the note shown.
    NotePane *notePane() const { return m_pane; }
    /// The note list, whose first painted rows mark the end of the start.
    NoteListWidget *noteList() const { return m_noteList; }
    /// Shows a stored note (the trash included) in the editor, or empties the editor
    /// when there is none (NotePane::showNote). When the edits of the note shown
    /// cannot be stored, the editor keeps them and the list shows their note.
    void loadNoteInEditor(const QString &noteId, bool force);
    /// The save rule for the editor's edits.
    void saveCurrentNote();
    /// Refills the note list from the search text, the current notebook or all notes. A
    /// search's rows come when it is done, after this returns.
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
    /// File › Print: saves, asks for a printer and prints the note shown; says "No note
    /// selected" when there is none.
    void onPrintNote();
    /// File › Print Preview of the note shown.
    void onPrintPreview();
    /// Note › Version History of the note shown; nothing while none is.
    void showVersionHistory();
    /// The body the next snapshot of the note shown is compared with; empty while no
    /// snapshot is due.
    QString snapshotBaseBody() const;

    // --- Archive commands (mainwindowarchives.cpp) ------------------------------

    /// File › Import: the import wizard, shown without waiting and deleted when it closes.
    void showImportWizard();
    /// File › Backup Database: the whole store into a ZIP archive the user names.
    void backupDatabase();
    /// File › Restore Database: merges a backup, keeping every note and notebook stored.
    void restoreDatabase();
    /**
     * Runs a backup or restore off this thread, the status bar busy with `text` and the
     * two commands unavailable until it ends; then `done` gets its result, unless the
     * program was ending and has said what the job did already.
     */
    void runArchiveJob(ArchiveJobs::Kind kind, const QString &text, ArchiveWorker::Job job,
                       std::function<void(const ImportResult &result)> done);
    /// The end of a restore: its counts, and why it failed when it did.
    void showRestoreResult(const ImportResult &result);

    // --- Notebook commands (mainwindownotebooks.cpp) ----------------------------

    void promptNewNotebook();
    void renameNotebook(const QString &notebookId);
    /// The share dialog of a notebook; a change of its shares syncs and refills the sidebar.
    void shareNotebook(const QString &notebookId);
    void deleteNotebook(const QString &notebookId);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Shell
    void showFromTray();
    /// Quit, from the menu (which remembers the windows to reopen) or the tray (which
    /// does not); see onQuit().
    void quitProgram(bool rememberWindows);
    /// The note windows and the to-do window open now reopen at the next start.
    void rememberWindows();
    /// Before the program ends: the archive jobs still running are stopped or waited for,
    /// as the user chooses; false when the user chose to go on working.
    bool settleJobs(bool quitting);
    /// Puts the search row over the note list, or under it in steno mode.
    void placeSearchRow();
    /// The editor area's widgets and the settings of the header bar's commands.
    QWidget *createEditorPane();
    /// The welcome page, made and put in the editor stack the first time it is asked for.
    WelcomeScreen *welcomeScreen();
    /// After the focus mode or the sidebar flag changed to `on`: checks its menu item
    /// without triggering it, lays the panes out again and keeps the flag in the
    /// settings store under `settingsKey`.
    void applyPaneToggle(QAction *action, bool on, const QString &settingsKey);

    // Note controller
    /// Moves a note to the trash, after asking when `confirm` is set; the list's
    /// next note is shown.
    void trashNote(const QString &noteId, bool confirm);
    /// Before a note the editor shows leaves it (trashed here or elsewhere, or not
    /// listed): its edits are stored, then the editor is emptied. False, with the
    /// editor as it was and its note selected, when the edits could not be stored.
    bool releaseShownNote();
    /// Shows another note in the editor. The note left behind keeps its unsaved
    /// edits, stored first, and a snapshot when they changed it. False when the
    /// edits could not be stored: the note stays shown.
    bool showOtherNote(const QString &noteId);

    // List refresh
    /// After every change of the stored notes. The window's own save (told by the
    /// change's writer) moves its note's row in place; any other change is shown by
    /// the next refresh.
    void onNotesChanged(const StoreChange &change);
    /// Runs a refresh that waits for the event loop now, for the window's own
    /// commands that go on with the lists as they are after their change.
    void flushPendingRefresh();
    /// After the list's refresh: the sidebar, when changes asked for it.
    void refreshAfterChanges();
    /// The sidebar's counts, read with the list off the window's thread.
    void showReadCounts(const NoteCounts &counts);
    /// The list's new rows: their count in the status bar, the header's times afresh.
    void showListedRows(const QString &description, int count);
    /**
     * At start-up: the list's first screen of rows and the sidebar's notebooks, so
     * that the window shows its notes without reading them all. The whole list and
     * the counts are read once that screen is painted (or before, when a command
     * needs them).
     */
    void showFirstScreen();
    /// Makes the shown note's row current again without reacting to it, after the
    /// user chose another note that could not be shown.
    void keepShownNoteSelected();
    /// Shows a note chosen in another screen (the Search window) and makes it current.
    void followCurrentNote(const QString &noteId);
    /// When the editor shows a note the (unsearched) list does not hold, shows the
    /// list's first note instead, or none when the list is empty.
    void showListedNote();

    // Wiring (mainwindowwiring.cpp)
    void connectSignals();
    void rememberSplitterSizes();
    void onNoteSelected(const QString &noteId);
    void showNoteContextMenu(const QString &noteId, const QPoint &globalPos);
    void onAuthStateChanged();
    void onNoteDeletedExternally(const QString &noteId);
    void openShownNotesNotebook();

    // Sync and sharing (mainwindowsync.cpp)
    void connectSyncEngine();
    /// Says in the status bar why a sync failed, once for each new reason.
    void onSyncFailed(const QString &error);
    /// Shows the offline banner while signed in, offline, and wanted.
    void updateOfflineBanner();
    /// View › Sync Now: a sync at once, while signed in.
    void syncNow();

    // Notebook commands
    void showNotebookContextMenu(const QString &notebookId, const QPoint &globalPos);

    // Menus (mainwindowmenus.cpp)
    void createMenuBar();
    /// The application-wide keys act in this window unless the window the user is in
    /// has a command of its own on them.
    void yieldApplicationKeys(QWindow *focusWindow);
    void showWhatsNew();
    void checkForUpdates();
    void sendFeedback();
    void loadSampleNotes();
    /// A new preferences dialog, shown without waiting and deleted when it closes.
    void showPreferences();
    void focusSearchField();

    AppState *m_state;
    NoteWindows *m_noteWindows;
    ArchiveJobs *m_jobs;
    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebarPane = nullptr;
    NotebookListWidget *m_notebookList = nullptr;
    QWidget *m_listPane = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    NoteListWidget *m_noteList = nullptr;
    QWidget *m_editorPane = nullptr;
    /// The note shown: header bar, toolbar, find bar and editor, and the note's commands.
    NotePane *m_pane = nullptr;
    OfflineBanner *m_offlineBanner = nullptr;
    QStackedWidget *m_editorStack = nullptr;
    QWidget *m_editorPage = nullptr;
    WelcomeScreen *m_welcomeScreen = nullptr;
    /// False while the constructor runs: the page is chosen once the last note is loaded, so
    /// that the welcome page is not made for a moment before it.
    bool m_editorStackReady = false;
    StatusBar *m_statusBar = nullptr;
    QAction *m_signInAction = nullptr;
    QAction *m_signOutAction = nullptr;
    QAction *m_focusModeAction = nullptr;
    QAction *m_sidebarAction = nullptr;
    QAction *m_syncNowAction = nullptr;
    /// The items whose keys act from every window of the program (yieldApplicationKeys()).
    QList<QAction *> m_applicationWide;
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
    /// quitWithoutQuestions() is under way: a second request changes nothing.
    bool m_quittingWithoutQuestions = false;
    /// The search field's 300 ms pause.
    QTimer *m_searchTimer = nullptr;
    /// Why the last sync failed, as the status bar said it; empty after a sync that
    /// reached its end. The same reason again (every pause in typing while offline)
    /// is not said again.
    QString m_shownSyncFailure;
    /// What the next refresh redoes besides the list: set by changes of the store,
    /// cleared by the refresh (or by a refill of that part made meanwhile).
    struct PendingRefresh
    {
        bool sidebar = false;
    };
    PendingRefresh m_pending;
    /// How often the sidebar was read on this thread; counts read elsewhere are shown only
    /// when none was read here since their read began (m_countsAwaited).
    quint64 m_sidebarReads = 0;
    std::optional<quint64> m_countsAwaited;
    /// Fills the note list from the search field, the current notebook or all notes.
    NoteListController *m_listController = nullptr;
    /// Runs backup and restore off this thread; made when first needed.
    ArchiveWorker *m_archiveWorker = nullptr;
    /// Backup Database and Restore Database, unavailable while one of them runs.
    QList<QAction *> m_archiveActions;
    /// The archive jobs are being ended before the program ends, which says what they did:
    /// their own results are not shown.
    bool m_settlingJobs = false;
    /// The to-do, search and trash windows: one each for the whole run,
    /// top-level, made on first use and deleted with this window.
    QPointer<TodosScreen> m_todosScreen;
    QPointer<SearchScreen> m_searchScreen;
    QPointer<TrashScreen> m_trashScreen;
};
