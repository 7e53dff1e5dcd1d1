// SPDX-License-Identifier: MIT
// The main window's menu bar and the commands that live only as menu items.
#include "app/mainwindow/mainwindow.h"

#include "app/identity/releaseconfig.h"
#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/messages/webpage.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/menuitems.h"
#include "windows/common/notepane.h"
#include "windows/notewindow/notewindows.h"
#include "windows/settings/settingsdialog.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentFeedback/feedback.h>
#include <ZentUpdate/manualcheck.h>
#include <ZentUpdate/statushandler.h>
#include <ZentUpdate/whatsnew.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int StatusMessageMs = 3000;

using MenuItems::add;

} // namespace

// Needs the note pane, note list, editor stack and status bar made already, since it uses all
// four. The note's commands are the pane's own actions, added as they are, so their enabled state
// and keys stay the pane's. It also fills m_applicationWide, read by yieldApplicationKeys(), and
// m_archiveActions, which runArchiveJob() disables while a job runs.
void MainWindow::createMenuBar()
{
    const NotePane::Commands &commands = m_pane->commands();
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    // Each item collected in m_applicationWide gets its shortcut context from
    // yieldApplicationKeys(), never a fixed one.
    m_applicationWide << add(file, tr("New Note"), QKeySequence(tr("Ctrl+N")), this,
                             &MainWindow::onNewNote);
    m_applicationWide << add(file, tr("New Note in Window"), QKeySequence(tr("Ctrl+Shift+N")), this,
                             &MainWindow::onNewNoteInWindow);
    file->addAction(commands.saveSnapshot);
    file->addSeparator();
    // Ctrl+I is Italic.
    add(file, tr("Import..."), QKeySequence(tr("Ctrl+Shift+I")), this,
        &MainWindow::showImportWizard);
    file->addAction(commands.exportNote);
    file->addSeparator();
    file->addAction(commands.print);
    file->addAction(commands.printPreview);
    file->addSeparator();
    // Both items are turned off together by runArchiveJob() and on again when the job finishes, so
    // a second backup or restore cannot start meanwhile.
    m_archiveActions = {
        add(file, tr("Backup Database..."), QKeySequence(), this, &MainWindow::backupDatabase),
        add(file, tr("Restore Database..."), QKeySequence(), this, &MainWindow::restoreDatabase)};
    file->addSeparator();
    // Signing in starts from the welcome page's link.
    m_signInAction = add(file, tr("&Sign In..."), QKeySequence(), this,
                         [this] { m_editorStack->setCurrentWidget(welcomeScreen()); });
    m_signOutAction = add(file, tr("Sign &Out"), QKeySequence(), this, [this] {
        // With no account client in the state the item does nothing.
        if (ZentAccount::Client *account = m_state->zentAccount())
            account->auth()->logout();
    });
    file->addSeparator();
    m_applicationWide << add(file, tr("Preferences…"), QKeySequence(tr("Ctrl+,")), this,
                             &MainWindow::showPreferences);
    file->addSeparator();
    add(file, tr("Quit"), QKeySequence::Quit, this, &MainWindow::onQuit);

    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->addAction(commands.undo);
    edit->addAction(commands.redo);
    edit->addSeparator();
    edit->addAction(commands.findInNote);
    edit->addSeparator();
    // A second Preferences item without keys; on macOS its role lets Qt put it in the application
    // menu, while the File item carries Ctrl+,.
    add(edit, tr("Preferences…"), QKeySequence(), this, &MainWindow::showPreferences)
        ->setMenuRole(QAction::PreferencesRole);

    // The pane builds its Format menu itself; its place between Edit and Note comes from being
    // added at this point.
    m_pane->addFormatMenu(bar);

    QMenu *note = bar->addMenu(tr("&Note"));
    note->addAction(commands.moveToNotebook);
    note->addAction(commands.versionHistory);
    add(note, tr("Open in New Window"), QKeySequence(tr("Ctrl+Shift+O")), this, [this] {
        const QString noteId = m_pane->noteId();
        // While no note is shown the pane's id is empty and nothing opens.
        if (!noteId.isEmpty())
            m_noteWindows->open(noteId);
    });
    note->addSeparator();
    note->addAction(commands.moveToTrash);
    // The trash command joins the application-wide items, so its keys act from other windows
    // unless they have a command of their own on them.
    m_applicationWide << commands.moveToTrash;

    QMenu *view = bar->addMenu(tr("&View"));
    add(view, tr("To-Dos"), QKeySequence(tr("Ctrl+Alt+T")), this, &MainWindow::showTodosWindow);
    add(view, tr("Find"), QKeySequence(Qt::Key_F3), this, &MainWindow::focusSearchField);
    add(view, tr("Search All Notes..."), QKeySequence(tr("Ctrl+Shift+F")), this,
        &MainWindow::showSearchWindow);
    add(view, tr("Trash"), QKeySequence(tr("Ctrl+Alt+D")), this, &MainWindow::showTrashWindow);
    view->addSeparator();
    m_focusModeAction = add(view, tr("Focus Mode"), QKeySequence(tr("Ctrl+\\")), this,
                            &MainWindow::toggleFocusMode);
    m_focusModeAction->setCheckable(true);
    m_focusModeAction->setToolTip(
        tr("Hide the notebook and note lists to write without distractions"));
    m_sidebarAction = add(view, tr("Show Notebook Sidebar"), QKeySequence(tr("Ctrl+Alt+B")), this,
                          &MainWindow::toggleNotebookSidebar);
    m_sidebarAction->setCheckable(true);
    m_sidebarAction->setChecked(true);
    view->addSeparator();
    // Enabled while signed in (updateAuthUI).
    m_syncNowAction =
        add(view, tr("Sync Now"), QKeySequence(tr("Ctrl+Alt+R")), this, &MainWindow::syncNow);

    QMenu *help = bar->addMenu(tr("&Help"));
    help->addAction(commands.about);
    add(help, tr("What's &New..."), QKeySequence(), this, &MainWindow::showWhatsNew);
    add(help, tr("Check for &Updates..."), QKeySequence(), this, &MainWindow::checkForUpdates);
    add(help, tr("Send &Feedback..."), QKeySequence(), this, &MainWindow::sendFeedback);
    // The item exists only when the environment variable NOTES_DEV is exactly "1"; it is decided
    // once, when the menus are built.
    if (qgetenv("NOTES_DEV") == "1") {
        help->addSeparator();
        add(help, tr("Load &Sample Notes"), QKeySequence(), this, &MainWindow::loadSampleNotes);
    }
    help->addSeparator();
    add(help, tr("About Qt"), QKeySequence(), this,
        [this] { QMessageBox::aboutQt(this, QString()); });

    // Trashes the selected note at once, but only while the note list has the
    // focus: in the editor or the search field Ctrl+Backspace deletes a word.
    auto *trashSelected = new QAction(m_noteList);
    trashSelected->setShortcut(QKeySequence(tr("Ctrl+Backspace")));
    trashSelected->setShortcutContext(Qt::WidgetShortcut);
    connect(trashSelected, &QAction::triggered, this, [this] { onDeleteNote(false); });
    m_noteList->addAction(trashSelected);

    // With no focus window given, no other window is found, so every application-wide item starts
    // with ApplicationShortcut; each later change of the focus window runs the same check again.
    yieldApplicationKeys(nullptr);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::yieldApplicationKeys);
}

// A worked case: a note window holding an enabled action on Ctrl+N has focus, so New Note drops to
// WindowShortcut and Ctrl+N there runs the note window's command; back in this window, or in none,
// every item is application-wide again.
void MainWindow::yieldApplicationKeys(QWindow *focusWindow)
{
    // The window the user is in, when it is another of this program's windows.
    QWidget *other = nullptr;
    // Only a top-level widget of this program whose native window is the focus window counts; a
    // focus window with no such widget leaves other null and gives way to nothing.
    if (focusWindow && focusWindow != windowHandle()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto found =
            std::find_if(windows.cbegin(), windows.cend(),
                         [focusWindow](QWidget *w) { return w->windowHandle() == focusWindow; });
        other = found != windows.cend() ? *found : nullptr;
    }
    // findChildren searches the whole tree, so actions deep inside the other window, in its menus
    // and widgets, are all compared.
    const QList<QAction *> ownActions =
        other ? other->findChildren<QAction *>() : QList<QAction *>();
    for (QAction *action : std::as_const(m_applicationWide)) {
        // Two actions on the same keys in reach would both be ambiguous, and neither would
        // act: the other window's own command takes its keys there.
        const bool taken =
            std::any_of(ownActions.cbegin(), ownActions.cend(), [action](const QAction *own) {
                // A disabled action would not act on its keys, so it takes nothing: the
                // application-wide item keeps them.
                return own->isEnabled() && own->shortcut() == action->shortcut();
            });
        // WindowShortcut still lets the item act while this main window is the active one.
        action->setShortcutContext(taken ? Qt::WindowShortcut : Qt::ApplicationShortcut);
    }
}

void MainWindow::showPreferences()
{
    // Each call makes a new dialog, shown without blocking and deleted by Qt when it closes.
    auto *dialog = new SettingsDialog(m_state, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::focusSearchField()
{
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets the next keystroke replace the previous search.
    m_searchEdit->selectAll();
}

namespace {

/// Progress and brief messages of the update library in the window's status bar.
ZentUpdate::StatusHandler statusHandlerFor(StatusBar *statusBar)
{
    // The update library may call these handlers after the check began; through the guarded
    // pointer they do nothing once the status bar is gone.
    const QPointer<StatusBar> target(statusBar);
    ZentUpdate::StatusHandler handler;
    handler.onProgress = [target](const QString &text) {
        if (target)
            target->showProgress(text);
    };
    handler.onDone = [target] {
        if (target)
            target->hideProgress();
    };
    handler.onBrief = [target](const QString &text, int milliseconds) {
        if (target)
            target->showBrief(text, milliseconds);
    };
    return handler;
}

} // namespace

void MainWindow::showWhatsNew()
{
    ZentUpdate::showWhatsNewManual(ReleaseConfig::update(), DisplayName, this,
                                   statusHandlerFor(m_statusBar));
}

void MainWindow::checkForUpdates()
{
    ZentUpdate::runManualCheck(ReleaseConfig::update(), DisplayName, this,
                               statusHandlerFor(m_statusBar));
}

void MainWindow::sendFeedback()
{
    // Opened here rather than by the feedback library, so that a browser that
    // starts and then fails is noticed too.
    const QUrl address = ZentFeedback::buildFeedbackUrl(ReleaseConfig::feedback());
    // The callback learns whether a browser really opened; only when it did not is the address
    // shown for the user to open by hand.
    WebPage::open(address, this, [this, address](bool opened) {
        if (opened)
            return;
        PlainMessageBox::showAddress(
            this, tr("Send Feedback"),
            tr("No web browser could be opened. To send feedback, open this address in a "
               "browser:"),
            address);
    });
}

void MainWindow::loadSampleNotes()
{
    // No is the default button, so a stray Enter inserts nothing.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Load Sample Notes"),
        tr("Insert 7 sample notes into this database?\n\nThey'll appear in the unorganized "
           "pool with staggered dates from today to 28 days ago. Existing notes are not "
           "modified."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const int inserted = SampleNotesLoader::loadSampleNotes(m_state->store());
    // %n takes the count the loader reports as inserted and picks the plural form, for example
    // "Loaded 7 sample note(s)." rendered as notes.
    m_statusBar->showMessage(tr("Loaded %n sample note(s).", nullptr, inserted), StatusMessageMs);
}
