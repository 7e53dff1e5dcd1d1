// SPDX-License-Identifier: MIT
#include "windows/notewindow/notewindow.h"

#include "editor/editortoolbar.h"
#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencesrepository.h"
#include "theme/style.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/notecontroller.h"
#include "windows/common/syncstatusfollower.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int DefaultWidth = 960;
constexpr int DefaultHeight = 760;

} // namespace

NoteWindow::NoteWindow(AppState *state, const QString &noteId, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_noteId(noteId)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(DefaultWidth, DefaultHeight);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_headerBar = new NoteHeaderBar(central);
    m_headerBar->setFocusToggleVisible(false);
    layout->addWidget(m_headerBar);
    m_toolbar = new EditorToolbar(central);
    layout->addWidget(m_toolbar);
    m_findBar = new FindBar(central);
    layout->addWidget(m_findBar);
    m_goneNotice = new QLabel(central);
    m_goneNotice->setObjectName(QStringLiteral("noteGoneNotice"));
    m_goneNotice->setWordWrap(true);
    m_goneNotice->setTextFormat(Qt::PlainText);
    m_goneNotice->setContentsMargins(12, 8, 12, 8);
    m_goneNotice->hide();
    layout->addWidget(m_goneNotice);
    m_editor = new NoteEditor(central);
    m_editor->setAttachmentRepository(m_state->attachments());
    layout->addWidget(m_editor);
    m_findBar->setEditor(m_editor);
    setCentralWidget(central);

    m_toolbar->connectEditor(m_editor);

    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    new SyncStatusFollower(m_state, m_statusBar);

    m_controller =
        new NoteController(m_state, this, {m_editor, m_headerBar, m_toolbar, m_statusBar});
    connect(m_controller, &NoteController::noteShown, this, &NoteWindow::onNoteShown);
    connect(m_controller, &NoteController::goneChanged, this, &NoteWindow::onGoneChanged);
    connect(m_controller, &NoteController::trashRequested, this, &NoteWindow::moveToTrash);
    // The chip names the note's notebook; in a window of its own, beside the
    // main window's lists, clicking it offers to file the note elsewhere.
    connect(m_headerBar, &NoteHeaderBar::notebookChipClicked, m_controller,
            &NoteController::moveToNotebook);
    createMenuBar();

    connect(m_state, &AppState::noteDeletedExternally, this, [this](const QString &noteId) {
        if (!m_closed && noteId == m_noteId)
            close();
    });
    connect(m_state, &AppState::notesChanged, this, [this] {
        if (!m_closed)
            m_controller->followStoredNote();
    });

    restoreGeometryPreference();
    reloadNote();
    // The window opens ready for typing, a new note above all.
    m_editor->setFocus(Qt::OtherFocusReason);
}

NoteWindow::~NoteWindow() = default;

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
    m_controller->showNote(m_noteId);
    m_builtDark = Style::Color::isDark();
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

void NoteWindow::onGoneChanged(bool gone, const QString &notice)
{
    m_goneNotice->setText(notice);
    m_goneNotice->setVisible(gone);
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
    if (!m_closed)
        m_controller->save();
}

void NoteWindow::saveSnapshot()
{
    m_controller->saveSnapshot();
}

void NoteWindow::printNote()
{
    m_controller->print();
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        if (!m_controller->allowClose()) {
            event->ignore();
            return;
        }
        m_closed = true;
        m_controller->stop();
        storeGeometryPreference();
        emit windowClosed(m_noteId);
        // The window may wait a while to be deleted: nothing of the
        // application state reaches it any more.
        disconnect(m_state, nullptr, this, nullptr);
    }
    QMainWindow::closeEvent(event);
}

void NoteWindow::changeEvent(QEvent *event)
{
    // The document's formats take their colours (code, quotes, table headers)
    // when they are built: a theme chosen while the window shows builds it
    // again, once what was typed is stored.
    if (event->type() == QEvent::PaletteChange && !m_closed &&
        m_builtDark != Style::Color::isDark()) {
        m_controller->rebuild();
        if (!m_controller->hasUnsavedEdits())
            m_builtDark = Style::Color::isDark();
    }
    QMainWindow::changeEvent(event);
}
