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
#include "widgets/printing/noteprinter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/notebodywriter.h"
#include "windows/common/syncstatusfollower.h"
#include "windows/common/unsavededits.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int DefaultWidth = 960;
constexpr int DefaultHeight = 760;
/// How long a failed write waits before it is tried again.
constexpr int SaveRetryMs = 2000;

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
    connectHeaderBar();

    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    new SyncStatusFollower(m_state, m_statusBar);

    createMenuBar();
    m_printer = new NotePrinter(this);

    // A pause that ends after the close sequence saved (the window waits to be
    // deleted, the application state may be gone at exit) writes nothing.
    connect(m_editor, &NoteEditor::noteModified, this, [this] {
        if (!m_closed)
            saveNote();
    });
    connect(m_editor, &NoteEditor::wordCountChanged, m_statusBar, &StatusBar::setWordCount);
    connect(m_editor, &NoteEditor::wordCountChanged, m_headerBar, &NoteHeaderBar::setWordCount);
    connect(m_editor, &NoteEditor::savedStateChanged, this, &NoteWindow::showSavedState);
    // The editor reports false at every change of the loaded note's content:
    // from then on the window holds edits that are not stored yet.
    connect(m_editor, &NoteEditor::savedStateChanged, this, [this](bool saved) {
        if (!saved)
            m_hasUnwrittenEdits = true;
    });
    connect(m_state, &AppState::noteUpdatedExternally, this, &NoteWindow::onNoteUpdatedExternally);
    connect(m_state, &AppState::noteDeletedExternally, this, &NoteWindow::onNoteDeletedExternally);
    connect(m_state, &AppState::notesChanged, this, &NoteWindow::onNotesChanged);
    // Another writer is about to change the note: what was typed goes in first.
    connect(m_state, &AppState::pendingEditsRequested, this, [this](const QString &noteId) {
        if (!m_closed && noteId == m_noteId)
            saveUnwrittenEdits();
    });

    if (NoteRepository *notes = m_state->notes()) {
        connect(notes, &NoteRepository::notePurged, this, [this](const QString &noteId) {
            if (!m_closed && noteId == m_noteId)
                onNoteGone();
        });
    }

    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(SaveRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_closed)
            saveNote();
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
    // Whatever is typed and not yet stored goes in first; a reload never
    // replaces it.
    saveUnwrittenEdits();

    NoteRepository *notes = m_state->notes();
    const std::optional<Note> note = notes ? notes->getById(m_noteId) : std::nullopt;
    if (!note && (m_gone || m_editor->noteId() == m_noteId)) {
        // Gone while shown: the text stays in view, read-only.
        onNoteGone();
        return;
    }
    if (!note) {
        m_editor->clearNote();
        m_toolbar->setEditorActive(false);
        m_headerBar->clearNote();
        m_baselineBody.clear();
        m_shownStoredBody.clear();
        m_hasUnwrittenEdits = false;
        return;
    }

    // The editor keeps its content (caret, undo history) when it already
    // shows the stored body, and keeps edits that could not be stored. The
    // stored text is compared first: a body stored in another form than the
    // editor writes would otherwise look changed at every check.
    const bool showsStoredBody =
        m_editor->noteId() == note->id &&
        (note->body == m_shownStoredBody || m_editor->saveToDelta() == note->body);
    if (!showsStoredBody && !m_hasUnwrittenEdits) {
        m_editor->loadNote(note->id, note->body, false);
        m_builtDark = Style::Color::isDark();
        // A note loaded afresh shows from its first line. The editor keeps
        // its caret, at the start, in view; the first load happens before the
        // window is laid out, in an editor a few pixels high, where that
        // leaves the view scrolled down by part of a line, and the larger
        // editor keeps that offset.
        m_editor->verticalScrollBar()->setValue(0);
        m_shownStoredBody = note->body;
        // The editor's own form of what it loaded: a body stored in another
        // form (an import, another client) still compares equal while the
        // user changes nothing. An empty stored body gives no baseline.
        m_baselineBody = note->body.isEmpty() ? QString() : m_editor->saveToDelta();
    }

    if (m_gone) {
        // Stored again under its id (a sync brought it back).
        m_gone = false;
        m_goneNotice->hide();
    }
    m_notebookId = note->notebookId;
    const bool editable = note->canEdit();
    m_toolbar->setEditorActive(editable);
    m_editor->setReadOnly(!editable);

    updateTitle();

    const std::optional<Notebook> notebook =
        note->notebookId.isEmpty() ? std::nullopt : m_state->notebooks()->getById(note->notebookId);
    m_statusBar->setNotebookInfo(notebook ? notebook->name : tr("Notes"), -1);

    m_headerBar->setEditorActive(editable);
    m_headerBar->setNotebookName(notebook ? notebook->name : QString());
    m_headerBar->setNoteMeta(note->updatedAt, m_editor->wordCount());
    m_headerBar->setIncludeInTodosChecked(notes->includeInTodos(m_noteId));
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
    if (m_noteId.isEmpty() || m_editor->isReadOnly() || !m_hasUnwrittenEdits)
        return;

    const QString body = m_editor->saveToDelta();
    const NoteBodyWriter::Result result =
        NoteBodyWriter::write(m_state, m_noteId, body, this, m_shownStoredBody);
    switch (result) {
    case NoteBodyWriter::Result::Written:
        m_hasUnwrittenEdits = false;
        m_shownStoredBody = body;
        updateTitle();
        if (const std::optional<Note> stored = m_state->notes()->getById(m_noteId))
            m_headerBar->setNoteMeta(stored->updatedAt, m_editor->wordCount());
        onSavedAfterFailure();
        break;
    case NoteBodyWriter::Result::Unchanged:
        m_hasUnwrittenEdits = false;
        m_shownStoredBody = body;
        onSavedAfterFailure();
        break;
    case NoteBodyWriter::Result::Failed:
        // Kept as unwritten: the retry, the next save or at the latest the one
        // on close tries again.
        updateTitle();
        onSaveFailed();
        break;
    case NoteBodyWriter::Result::NoNote:
        // Deleted for good without the window hearing of it: the typing is kept.
        if (m_editor->noteId() == m_noteId)
            onNoteGone();
        break;
    }
}

void NoteWindow::onNoteGone()
{
    if (m_gone)
        return;
    m_gone = true;
    m_retryTimer.stop();
    if (m_saveFailed) {
        m_saveFailed = false;
        m_statusBar->clearMessage();
    }
    bool kept = true;

    QString notice = tr("This note was deleted permanently, so it can no longer be changed.");
    if (m_hasUnwrittenEdits && !m_editor->isReadOnly()) {
        const QString body = m_editor->saveToDelta();
        if (!NoteBodyWriter::keepAsNewNote(m_state, m_notebookId, body).isEmpty()) {
            notice += QLatin1Char(' ') +
                      tr("What you typed since it was last saved is kept as a new note.");
        } else if (UnsavedEdits::keep(m_noteId, m_notebookId, body)) {
            notice += QLatin1Char(' ') +
                      tr("What you typed since it was last saved could not be stored now; it "
                         "becomes a new note at the next start.");
        } else {
            kept = false;
            notice += QLatin1Char(' ') +
                      tr("What you typed since it was last saved could not be kept: copy it "
                         "from here before you close the window.");
        }
    }
    m_hasUnwrittenEdits = false;
    // Nothing is written for the note any more, on close neither.
    m_baselineBody.clear();
    m_shownStoredBody.clear();
    m_editor->setReadOnly(true);
    m_toolbar->setEditorActive(false);
    m_headerBar->setEditorActive(false);
    m_goneNotice->setText(notice);
    m_goneNotice->show();
    showSavedState(kept);
}

void NoteWindow::onSaveFailed()
{
    m_saveFailed = true;
    m_statusBar->showMessage(tr("The note could not be saved. Trying again..."));
    showSavedState(false);
    if (!m_closed)
        m_retryTimer.start();
}

void NoteWindow::onSavedAfterFailure()
{
    if (!m_saveFailed)
        return;
    m_saveFailed = false;
    m_retryTimer.stop();
    m_statusBar->clearMessage();
    showSavedState(true);
}

void NoteWindow::showSavedState(bool saved)
{
    // The editor counts its edits as saved once it asked for the write; the
    // write itself may have failed. The status bar appends the state to the
    // word count, so the count is set afresh first.
    m_statusBar->setWordCount(m_editor->wordCount());
    m_statusBar->setSavedState(saved && !m_saveFailed);
}

void NoteWindow::saveUnwrittenEdits()
{
    if (m_hasUnwrittenEdits)
        saveNote();
}

void NoteWindow::saveVersionIfChanged()
{
    if (m_noteId.isEmpty() || m_editor->isReadOnly() || m_baselineBody.isEmpty())
        return;
    const QString body = m_editor->saveToDelta();
    if (body.isEmpty() || body == m_baselineBody)
        return;
    if (NoteBodyWriter::writeSnapshot(m_state, m_noteId, body))
        m_baselineBody = body;
}

void NoteWindow::saveSnapshot()
{
    saveNote();
    const std::optional<Note> note = m_state->notes()->getById(m_noteId);
    if (!note)
        return;
    // As it stands: the editor's text when it could not be stored just now,
    // else what the store holds.
    const QString body = m_hasUnwrittenEdits ? m_editor->saveToDelta() : note->body;
    if (!NoteBodyWriter::writeSnapshot(m_state, m_noteId, body)) {
        m_statusBar->showMessage(tr("The snapshot could not be saved."), 3000);
        return;
    }
    // Closing the window without further edits keeps no second copy.
    if (!m_baselineBody.isEmpty() && !m_editor->isReadOnly())
        m_baselineBody = m_editor->saveToDelta();
    m_statusBar->showMessage(tr("Snapshot saved"), 3000);
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_retryTimer.stop();
        saveNote();
        // Text the store still refuses is kept for the next start.
        if (m_hasUnwrittenEdits && m_saveFailed &&
            !UnsavedEdits::allowClose(this, m_state, m_noteId, m_editor->saveToDelta())) {
            m_retryTimer.start();
            event->ignore();
            return;
        }
        m_closed = true;
        saveVersionIfChanged();
        storeGeometryPreference();
        emit windowClosed(m_noteId);
        // The window may wait a while to be deleted: nothing of the
        // application state reaches it any more.
        disconnect(m_state, nullptr, this, nullptr);
        disconnect(m_state, nullptr, m_headerBar, nullptr);
    }
    QMainWindow::closeEvent(event);
}

void NoteWindow::changeEvent(QEvent *event)
{
    // The document's formats take their colours (code, quotes, table headers)
    // when they are built: a theme chosen while the window shows builds it
    // again, once what was typed is stored.
    if (event->type() == QEvent::PaletteChange && !m_closed && !m_editor->noteId().isEmpty() &&
        m_builtDark != Style::Color::isDark()) {
        saveUnwrittenEdits();
        const std::optional<Note> note = m_state->notes()->getById(m_noteId);
        if (note && !m_hasUnwrittenEdits) {
            const int scrolled = m_editor->verticalScrollBar()->value();
            m_editor->loadNote(note->id, note->body, false);
            m_editor->setReadOnly(!note->canEdit());
            m_editor->verticalScrollBar()->setValue(scrolled);
            m_shownStoredBody = note->body;
            m_builtDark = Style::Color::isDark();
        }
    }
    QMainWindow::changeEvent(event);
}

void NoteWindow::onNoteUpdatedExternally(const QString &noteId, QObject *source)
{
    if (m_closed || source == this || noteId != m_noteId)
        return;
    reloadNote();
}

void NoteWindow::onNoteDeletedExternally(const QString &noteId)
{
    if (m_closed || noteId != m_noteId)
        return;
    close();
}

void NoteWindow::onNotesChanged()
{
    // Bodies stored without an announcement (a sync pull) and moves to another
    // notebook reach the window here. While the user's edits wait to be
    // written the window keeps them; their save follows within a second.
    if (m_closed || m_hasUnwrittenEdits)
        return;
    reloadNote();
}
