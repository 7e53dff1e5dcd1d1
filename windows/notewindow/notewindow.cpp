// SPDX-License-Identifier: MIT
#include "windows/notewindow/notewindow.h"

#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencesrepository.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/noteactions.h"
#include "windows/common/notepane.h"
#include "windows/common/syncstatusfollower.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int DefaultWidth = 960;
constexpr int DefaultHeight = 760;

} // namespace

NoteWindow::NoteWindow(AppState *state, const QString &noteId, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_noteId(noteId)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(DefaultWidth, DefaultHeight);

    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    new SyncStatusFollower(m_state, m_statusBar);
    m_pane = new NotePane(m_state, m_statusBar, this);
    setCentralWidget(m_pane);

    connect(m_pane, &NotePane::noteShown, this, &NoteWindow::onNoteShown);
    connect(m_pane, &NotePane::trashRequested, this, &NoteWindow::moveToTrash);
    connectHeaderBar();
    createMenuBar();

    // Moved to the trash: the window closes, saving what it holds, once the move is over
    // (WriteTurns, rule 6).
    connect(m_state, &AppState::noteDeletedExternally, this, [this](const QString &noteId) {
        if (m_closed || noteId != m_noteId)
            return;
        m_state->store()->database()->afterAnnouncements(this, [this] {
            if (!m_closed)
                close();
        });
    });

    restoreGeometryPreference();
    reloadNote();
    // The window opens ready for typing, a new note above all.
    m_pane->focusEditor();
}

NoteWindow::~NoteWindow() = default;

void NoteWindow::connectHeaderBar()
{
    // The header bar's requests on the note are the pane's. The window has no
    // focus mode; the chip names the note's notebook, and in a window of its
    // own, beside the main window's lists, clicking it offers to file the note
    // elsewhere.
    m_pane->setFocusToggleVisible(false);
    connect(m_pane, &NotePane::notebookChipClicked, m_pane, &NotePane::moveToNotebook,
            Qt::UniqueConnection);
}

void NoteWindow::createMenuBar()
{
    const NotePane::Commands &commands = m_pane->commands();
    QMenuBar *bar = menuBar();

    QMenu *fileMenu = bar->addMenu(tr("&File"));
    fileMenu->addAction(commands.saveSnapshot);
    fileMenu->addAction(commands.exportNote);
    fileMenu->addAction(commands.print);
    fileMenu->addAction(commands.printPreview);
    fileMenu->addSeparator();
    QAction *close = fileMenu->addAction(tr("Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu *editMenu = bar->addMenu(tr("&Edit"));
    editMenu->addAction(commands.undo);
    editMenu->addAction(commands.redo);
    editMenu->addSeparator();
    editMenu->addAction(commands.findInNote);

    m_pane->addFormatMenu(bar);

    QMenu *noteMenu = bar->addMenu(tr("&Note"));
    noteMenu->addAction(commands.moveToNotebook);
    noteMenu->addAction(commands.versionHistory);
    noteMenu->addSeparator();
    noteMenu->addAction(commands.moveToTrash);

    QMenu *helpMenu = bar->addMenu(tr("&Help"));
    helpMenu->addAction(commands.about);
}

void NoteWindow::moveToTrash()
{
    if (!m_pane->actions()->trash(m_noteId))
        return;
    // The window closes, saving first, as the move is over.
    if (!m_closed)
        close();
}

QString NoteWindow::geometryKey() const
{
    return QStringLiteral("note_window_geom/%1").arg(m_noteId);
}

void NoteWindow::restoreGeometryPreference()
{
    PreferencesRepository *preferences = m_state->preferences();
    if (!preferences || m_noteId.isEmpty())
        return;
    const QString text = preferences->get(geometryKey(), QString());
    if (text.isEmpty())
        return;
    const QByteArray geometry = QByteArray::fromBase64(text.toLatin1());
    // Text that decodes to nothing keeps the default size and placement.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void NoteWindow::storeGeometryPreference()
{
    PreferencesRepository *preferences = m_state->preferences();
    if (!preferences || m_noteId.isEmpty())
        return;
    preferences->set(geometryKey(), QString::fromLatin1(saveGeometry().toBase64()));
}

void NoteWindow::reloadNote()
{
    m_pane->showNote(m_noteId);
}

void NoteWindow::onNoteShown()
{
    updateTitle();
    NoteRepository *notes = m_state->notes();
    const std::optional<Note> note = notes ? notes->getById(m_noteId) : std::nullopt;
    if (!note)
        return;
    const std::optional<Notebook> notebook =
        note->notebookId.isEmpty() ? std::nullopt : m_state->notebooks()->getById(note->notebookId);
    m_statusBar->setNotebookInfo(notebook ? notebook->name : tr("Notes"), -1);
}

void NoteWindow::updateTitle()
{
    NoteRepository *notes = m_state->notes();
    const std::optional<Note> note = notes ? notes->getById(m_noteId) : std::nullopt;
    if (!note)
        return;
    QString title = note->title();
    if (title.isEmpty())
        title = tr("Untitled");
    // "[*]" in a window title marks where a modified window shows its mark;
    // doubled it stands for itself, so a title holding it shows as typed.
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(QStringLiteral("%1 — Zentrio Notes").arg(title));
}

void NoteWindow::saveNote()
{
    m_pane->saveNote();
}

void NoteWindow::printNote()
{
    m_pane->print();
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        if (!m_pane->finishEditing()) {
            event->ignore();
            return;
        }
        m_closed = true;
        storeGeometryPreference();
        emit windowClosed(m_noteId);
        // The window may wait a while to be deleted: nothing of the
        // application state reaches it or its pane any more.
        m_pane->detach();
        disconnect(m_state, nullptr, this, nullptr);
    }
    QMainWindow::closeEvent(event);
}
