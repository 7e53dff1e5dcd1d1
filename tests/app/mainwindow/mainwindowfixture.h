// SPDX-License-Identifier: MIT
#pragma once

#include "app/mainwindow/mainwindow.h"
#include "storage/note.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QMainWindow;
class QMenu;
class QWidget;
QT_END_NAMESPACE

class AppState;
class ArchiveJobs;
class NoteWindows;

namespace AccountTest {
class FakeAccountServer;
} // namespace AccountTest

namespace NotesTest {

class FakeServiceEnvironment;
class FakeSyncEnvironment;
class TemporaryDataDir;

/**
 * A main window on its own application state for one test case: a temporary
 * data directory, a settings store of its own, the account client pointed at
 * a fake account server on 127.0.0.1 with the tokens in memory (signed out
 * unless asked otherwise), and, when a test asks for it, the sync engine at a
 * fake notes sync service on 127.0.0.1. The environment is restored and
 * everything removed when the fixture goes.
 */
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    /**
     * Starts a fake notes sync service that the state made next syncs and
     * shares with; it takes the fake account server's tokens. Call it before
     * the state starts. False when it did not start.
     */
    bool startSyncService();
    /// Builds and initialises the application state and the note windows' keeper
    /// on it; signed in with a valid token pair when asked. False when it did not start.
    bool startState(bool signedIn = false);
    /// Signs in with the fake account server's user and password; false when that
    /// did not succeed within a few seconds.
    bool signIn();
    /// Starts the state signed out and removes the welcome notes of the first start,
    /// so that a test sees only the notes it stores. False when either failed.
    bool startEmptyState();
    /// Builds the main window on the state (the state is started first when needed).
    MainWindow *openWindow();
    /// Makes `currentNoteId` (when given) the state's current note, builds the main
    /// window and shows it; null unless it was exposed.
    MainWindow *showWindow(const QString &currentNoteId = QString());
    /// Destroys the window, then closes the note windows and destroys the state
    /// (before the data directory goes).
    void closeAll();
    /// Destroys the window only; the state stays.
    void destroyWindow();

    AppState *state() const { return m_state.get(); }
    /// The note windows opened beside the main window; null before the state starts.
    NoteWindows *noteWindows() const { return m_noteWindows.get(); }
    /// The archive jobs the window starts; there from the fixture's start.
    ArchiveJobs *jobs() const { return m_jobs.get(); }
    MainWindow *window() const { return m_window.get(); }
    AccountTest::FakeAccountServer *server() const { return m_server.get(); }
    /// The fake notes sync service's environment; null unless startSyncService() ran.
    FakeSyncEnvironment *sync() const { return m_sync.get(); }
    QString dataPath() const;

    // --- Stored data -------------------------------------------------------------

    /// A note body of one line per entry (Delta JSON).
    static QString bodyOf(const QStringList &lines);
    /// A stored note with those lines, in the notebook given, updated `minutesAgo` ago;
    /// its id (empty on failure).
    QString addNote(const QStringList &lines, const QString &notebookId = QString(),
                    int minutesAgo = 60);
    QString addNotebook(const QString &name);
    /// The stored note; a default note when there is none.
    Note note(const QString &id) const;

    // --- The window's parts ------------------------------------------------------

    /// A widget of the window by its object name ("editor", "noteList", "searchEdit", …).
    template<typename T>
    T *part(const char *objectName) const
    {
        return m_window->findChild<T *>(QLatin1String(objectName));
    }
    /// The item of a menu of the menu bar, by the menu's and the item's texts.
    QAction *menuAction(const QString &menuTitle, const QString &itemText) const;
    /// Item texts of a menu of the menu bar, separators as "---", hidden items left out.
    QStringList menuTexts(const QString &menuTitle) const;
    /// The note ids of the note list's rows, top to bottom.
    QStringList listedIds() const;
    /// The ids and titles of the note list's rows, top to bottom, as "id title".
    QStringList listedRows() const;
    /// Types `text` at the end of the editor's document.
    void typeAtEnd(const QString &text) const;
    /// Opens the window's Search window, searches for `text` and chooses the note among
    /// the results, as the user would; false when the note is not found.
    bool chooseInSearchWindow(const QString &text, const QString &noteId) const;

private:
    /// The menus of the menu bar with that title, left to right.
    QList<QMenu *> menusTitled(const QString &menuTitle) const;

    std::unique_ptr<TemporaryDataDir> m_dataDir;
    std::unique_ptr<AccountTest::FakeAccountServer> m_server;
    std::unique_ptr<FakeServiceEnvironment> m_services;
    std::unique_ptr<FakeSyncEnvironment> m_sync;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<NoteWindows> m_noteWindows;
    std::unique_ptr<ArchiveJobs> m_jobs;
    std::unique_ptr<MainWindow> m_window;
};

/// Runs `action` on the next modal dialog, then rejects it when the action left it open.
void onNextModal(std::function<void(QWidget *dialog)> action);
/// What a message box showed.
struct MessageBoxSeen
{
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    int defaultButton = 0;  ///< a QMessageBox::StandardButton; 0 for none
    bool titleFits = false; ///< the box was as wide as its title needs
};
/// Answers the next message box with `button` (a QMessageBox::StandardButton) and
/// records what it showed into `seen`, which must outlive the box.
void answerNextMessageBox(int button, MessageBoxSeen *seen = nullptr);
/// Runs `action` on the next popup menu (a context menu), then closes it when left open.
void onNextPopup(std::function<void(QMenu *menu)> action);
/// Triggers the item of the open menu whose text is `text`; false when there is none.
bool triggerMenuItem(QMenu *menu, const QString &text);

} // namespace NotesTest
