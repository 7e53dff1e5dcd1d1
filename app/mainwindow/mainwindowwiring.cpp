// SPDX-License-Identifier: MIT
// The main window's signal wiring: search field, splitter, sidebar, note list,
// editor, application state, sync engine, account client and header bar, each
// tied to the note pane or to one of the small handlers below (those of
// sync and sharing live in mainwindowsync.cpp).
#include "app/mainwindow/mainwindow.h"

#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/noteactions.h"
#include "windows/common/notelistcontroller.h"
#include "windows/common/notepane.h"
#include "windows/notewindow/notewindows.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/client.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>

namespace {

/// Menu texts treat '&' as a mnemonic marker; a notebook name is shown as it is.
QString literalMenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void MainWindow::connectSignals()
{
    // Search: the list is refilled once per pause of typing. The search itself starts
    // at every keystroke, off this thread, and the next keystroke cancels it.
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchTimer->start();
        m_listController->setSearchText(text);
    });
    connect(m_searchTimer, &QTimer::timeout, this, &MainWindow::refreshNoteList);
    connect(m_listController, &NoteListController::rowsShown, this, &MainWindow::showListedRows);
    connect(m_splitter, &QSplitter::splitterMoved, this, &MainWindow::rememberSplitterSizes);

    // Sidebar.
    connect(m_notebookList, &NotebookListWidget::allNotesSelected, this,
            [this] { switchNotebook(QString()); });
    connect(m_notebookList, &NotebookListWidget::notebookSelected, this,
            &MainWindow::switchNotebook);
    connect(m_notebookList, &NotebookListWidget::trashSelected, this, [this] {
        showTrashWindow();
        // The trash opens in a window of its own: the list here stays as it was.
        m_notebookList->markShown(m_state->currentNotebookId());
    });
    connect(m_notebookList, &NotebookListWidget::newNotebookRequested, this,
            &MainWindow::promptNewNotebook);
    connect(m_notebookList, &NotebookListWidget::notebookContextMenuRequested, this,
            &MainWindow::showNotebookContextMenu);
    connect(m_notebookList, &NotebookListWidget::noteDroppedOnNotebook, this,
            [this](const QString &noteId, const QString &notebookId) {
                m_pane->actions()->moveToNotebook(noteId, notebookId);
            });

    // Note list.
    connect(m_noteList, &NoteListWidget::noteSelected, this, &MainWindow::onNoteSelected);
    connect(m_noteList, &NoteListWidget::noteDoubleClicked, m_noteWindows, &NoteWindows::open);
    connect(m_noteList, &NoteListWidget::noteActivated, m_pane, &NotePane::focusEditor);
    connect(m_noteList, &NoteListWidget::noteDeleteRequested, this,
            [this] { onDeleteNote(false); });
    connect(m_noteList, &NoteListWidget::noteContextMenuRequested, this,
            &MainWindow::showNoteContextMenu);

    // The note pane's trash asks first; the list then shows its next note.
    connect(m_pane, &NotePane::trashRequested, this,
            [this](const QString &noteId) { trashNote(noteId, false); });

    // Stored notes and notebooks: the list, then the sidebar, once after a burst of
    // changes. The note shown follows the store by itself (NotePane).
    connect(m_state, &AppState::notesChanged, this, &MainWindow::onNotesChanged);
    connect(m_state, &AppState::notebooksChanged, this, [this] {
        m_pending.sidebar = true;
        m_listController->scheduleRefresh();
    });
    connect(m_listController, &NoteListController::refreshDue, this,
            &MainWindow::refreshAfterChanges);
    // A large list read off the window's thread brings the sidebar's counts along.
    m_listController->setReadsCounts(true);
    connect(m_listController, &NoteListController::countsRead, this, &MainWindow::showReadCounts);

    connectSyncEngine();
    if (ZentAccount::Client *account = m_state->zentAccount())
        connect(account, &ZentAccount::Client::authStateChanged, this,
                &MainWindow::onAuthStateChanged);
    onAuthStateChanged();
    connect(m_state, &AppState::noteDeletedExternally, this, &MainWindow::onNoteDeletedExternally);

    // Header bar: the focus toggle, and the chip shows the note's notebook.
    connect(m_pane, &NotePane::focusToggleClicked, this, &MainWindow::toggleFocusMode);
    connect(m_pane, &NotePane::notebookChipClicked, this, &MainWindow::openShownNotesNotebook);
}

void MainWindow::rememberSplitterSizes()
{
    // Widths dragged while a pane is hidden are not the normal layout's.
    if (!m_focusMode && m_notebookSidebarVisible && m_sidebarPane && m_listPane &&
        m_sidebarPane->isVisible() && m_listPane->isVisible()) {
        m_normalSplitterSizes = m_splitter->sizes();
    }
}

void MainWindow::onNoteSelected(const QString &noteId)
{
    if (noteId == m_pane->noteId())
        return;
    // Shown before it becomes current, so that following the current note
    // (followCurrentNote) finds nothing left to do.
    if (showOtherNote(noteId))
        m_state->setCurrentNoteId(noteId);
}

void MainWindow::showNoteContextMenu(const QString &noteId, const QPoint &globalPos)
{
    QMenu menu;
    connect(menu.addAction(tr("Open in New Window")), &QAction::triggered, this,
            [this, noteId] { m_noteWindows->open(noteId); });
    QMenu *moveMenu = menu.addMenu(tr("Move to Notebook"));
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    const QList<Notebook> notebooks = m_state->notebooks()->getAll();
    for (const Notebook &notebook : notebooks) {
        if (notebook.isDeleted())
            continue;
        QAction *action = moveMenu->addAction(literalMenuText(notebook.name));
        action->setCheckable(true);
        action->setChecked(note && note->notebookId == notebook.id);
        const QString notebookId = notebook.id;
        connect(action, &QAction::triggered, this, [this, noteId, notebookId] {
            m_pane->actions()->moveToNotebook(noteId, notebookId);
        });
    }
    menu.addSeparator();
    connect(menu.addAction(tr("Move to Trash")), &QAction::triggered, this, [this, noteId] {
        if (m_pane->noteId() == noteId) {
            if (!releaseShownNote())
                return;
            updateEditorStackPage();
        }
        m_pane->actions()->trash(noteId);
    });
    menu.exec(globalPos);
}

void MainWindow::onAuthStateChanged()
{
    // The status bar's sync text follows the sign-in state by itself
    // (SyncStatusFollower, made in connectSyncEngine()).
    if (m_welcomeScreen)
        m_welcomeScreen->updateForAuthState();
    updateEditorStackPage();
    updateAuthUI();
    updateOfflineBanner();
}

void MainWindow::onNoteDeletedExternally(const QString &noteId)
{
    if (noteId.isEmpty() || noteId != m_pane->noteId())
        return;
    // The pane stores what it holds as it lets the note go: once the move to the trash is
    // over (WriteTurns, rule 6). Edits the store refuses stay shown, and are written to the
    // trashed note later.
    m_state->store()->database()->afterAnnouncements(this, [this, noteId] {
        if (noteId == m_pane->noteId() && releaseShownNote())
            updateEditorStackPage();
    });
}

void MainWindow::openShownNotesNotebook()
{
    const std::optional<Note> note = m_state->notes()->getById(m_pane->noteId());
    if (!note)
        return;
    switchNotebook(note->notebookId);
    refreshNotebookSidebar();
}
