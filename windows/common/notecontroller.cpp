// SPDX-License-Identifier: MIT
#include "windows/common/notecontroller.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "state/notebodywriter.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/writeturns.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/printing/noteprinter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/noteactions.h"
#include "windows/common/noteclipboard.h"
#include "windows/common/sharedialogs.h"
#include "windows/common/unsavededits.h"
#include "windows/export/noteexportcommand.h"
#include "windows/history/versionhistorydialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWidget>

namespace {

constexpr int StatusMessageMs = 3000;
/// A write the store refused is tried again after the editor's own autosave pause.
constexpr int SaveRetryMs = 1000;

} // namespace

NoteController::NoteController(AppState *state, QWidget *window, const Widgets &widgets)
    : QObject(window)
    , m_state(state)
    , m_window(window)
    , m_editor(widgets.editor)
    , m_headerBar(widgets.headerBar)
    , m_toolbar(widgets.toolbar)
    , m_statusBar(widgets.statusBar)
{
    m_printer = new NotePrinter(window);
    m_actions = new NoteActions(state, window);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(SaveRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &NoteController::saveInTurn);
    m_turnTimer.setSingleShot(true);
    m_turnTimer.setInterval(WriteTurns::TurnRetryMs);
    connect(&m_turnTimer, &QTimer::timeout, this, &NoteController::saveInTurn);

    // A pause that ends after the window closed writes nothing: the close saved.
    connect(m_editor, &NoteEditor::noteModified, this, &NoteController::saveInTurn);
    connect(m_editor, &NoteEditor::wordCountChanged, m_statusBar, &StatusBar::setWordCount);
    connect(m_editor, &NoteEditor::wordCountChanged, m_headerBar, &NoteHeaderBar::setWordCount);
    // The editor reports false at every change of the loaded note's content: from
    // then on it holds edits that are not stored yet.
    connect(m_editor, &NoteEditor::savedStateChanged, this, [this](bool saved) {
        if (!saved && !m_editor->noteId().isEmpty())
            m_unwritten = true;
        showSavedState(saved);
    });

    // Another writer is about to change the note: what was typed goes in first.
    connect(m_state, &AppState::pendingEditsRequested, this, [this](const QString &noteId) {
        if (noteId == m_editor->noteId() && m_unwritten)
            save();
    });
    // Made before the windows follow the stored note, so that a note deleted for good is
    // gone before they look at it.
    connect(m_state, &AppState::notesChanged, this, [this](const StoreChange &change) {
        const QString noteId = m_editor->noteId();
        if (m_stopped || noteId.isEmpty())
            return;
        if (change.purged.contains(noteId)) {
            onNoteGone();
            return;
        }
        // The user changed the note in another view (a note window, a to-do ticked, a
        // snapshot restored): shown at once, or once the typing held here is stored, after
        // that change (reload()). This controller's own saves show already; a note moved to
        // the trash is the window's to follow.
        if (change.origin == ChangeOrigin::User && !isOwnChange(change) &&
            change.stored.contains(noteId) && !change.trashed.contains(noteId))
            reload();
    });
    connectHeaderBar();
}

NoteController::~NoteController() = default;

void NoteController::connectHeaderBar()
{
    // The Share button follows the user's ability to share.
    m_headerBar->setCanShare(m_state->canShare());
    connect(m_state, &AppState::canShareChanged, m_headerBar, &NoteHeaderBar::setCanShare);
    connect(m_headerBar, &NoteHeaderBar::shareRequested, this, &NoteController::share);
    connect(m_headerBar, &NoteHeaderBar::copyAsPlainTextRequested, this,
            &NoteController::copyAsPlainText);
    connect(m_headerBar, &NoteHeaderBar::copyAsMarkdownRequested, this,
            &NoteController::copyAsMarkdown);
    connect(m_headerBar, &NoteHeaderBar::copyAsHtmlRequested, this, &NoteController::copyAsHtml);
    connect(m_headerBar, &NoteHeaderBar::historyRequested, this,
            &NoteController::showVersionHistory);
    connect(m_headerBar, &NoteHeaderBar::includeInTodosToggled, this,
            &NoteController::setIncludedInTodos);
    connect(m_headerBar, &NoteHeaderBar::moveToNotebookRequested, this,
            &NoteController::moveToNotebook);
    connect(m_headerBar, &NoteHeaderBar::exportRequested, this, &NoteController::exportNote);
    connect(m_headerBar, &NoteHeaderBar::printRequested, this, &NoteController::print);
    // The header bar names the note shown, so that is the note it trashes.
    connect(m_headerBar, &NoteHeaderBar::deleteRequested, this, &NoteController::askToTrash);
}

QString NoteController::noteId() const
{
    return m_editor->noteId();
}

bool NoteController::showNote(const QString &noteId, bool force)
{
    if (m_stopped)
        return false;
    if (!noteId.isEmpty() && noteId == m_editor->noteId()) {
        reload(force);
        return true;
    }
    if (!leave())
        return false;
    NoteRepository *notes = m_state->notes();
    const std::optional<Note> note = notes ? notes->getById(noteId) : std::nullopt;
    if (!note) {
        clear();
        return false;
    }
    load(*note, force);
    return true;
}

void NoteController::reload(bool force)
{
    const QString noteId = m_editor->noteId();
    if (m_stopped || noteId.isEmpty())
        return;
    // Whatever is typed and not yet stored goes in first; a reload never
    // replaces it. Not inside the announcement of another write: after it.
    if (m_unwritten) {
        if (writeLater([this, force] { reload(force); }))
            return;
        save();
    }
    NoteRepository *notes = m_state->notes();
    const std::optional<Note> note = notes ? notes->getById(noteId) : std::nullopt;
    if (!note) {
        // Gone while shown: the text stays in view, read-only.
        onNoteGone();
        return;
    }
    // Stored again under its id (a sync brought it back): shown afresh.
    if (m_gone)
        force = true;
    // The stored text is compared first: a body stored in another form than the
    // editor writes would otherwise look changed at every check.
    const bool showsStoredBody =
        note->body == m_shownStoredBody || m_editor->saveToDelta() == note->body;
    if (m_unwritten || (showsStoredBody && !force)) {
        showDetails(*note);
        emit noteShown();
        return;
    }
    load(*note, force);
}

void NoteController::followStoredNote(const StoreChange &change)
{
    // Changes made elsewhere (a sync pull, a restore, a move to another notebook)
    // reach the editor here. Edits waiting to be written stay; their save follows
    // within a second. A pull announces a change for every few dozen notes it stores:
    // those that leave this one alone cost it no reading.
    if (!m_unwritten && !isOwnChange(change) && change.mayTouch(m_editor->noteId()))
        reload();
}

void NoteController::rebuild()
{
    // The document's formats take their sizes and colours (code, quotes, table
    // headers) when they are built: it is built again from the stored body, so
    // the edits are stored first; when they cannot be, it stays as it is.
    if (m_stopped || m_editor->noteId().isEmpty() || m_gone)
        return;
    if ((m_unwritten && writeLater([this] { rebuild(); })) || !save())
        return;
    const int scrolled = m_editor->verticalScrollBar()->value();
    reload(true);
    m_editor->verticalScrollBar()->setValue(scrolled);
}

bool NoteController::release()
{
    if (!leave())
        return false;
    clear();
    return true;
}

bool NoteController::leave()
{
    if (m_editor->noteId().isEmpty())
        return true;
    // Nothing replaces text that is not stored.
    if (!save())
        return false;
    saveVersionIfChanged();
    return true;
}

void NoteController::load(const Note &note, bool force)
{
    if (m_gone) {
        m_gone = false;
        emit goneChanged(false, QString());
    }
    const bool sameNote = m_editor->noteId() == note.id;
    m_editor->loadNote(note.id, note.body, force);
    if (!sameNote) {
        // A note loaded afresh shows from its first line. The editor keeps its
        // caret, at the start, in view; a load before the window is laid out,
        // in an editor a few pixels high, would leave the view scrolled down by
        // part of a line.
        m_editor->verticalScrollBar()->setValue(0);
    }
    m_unwritten = false;
    m_shownStoredBody = note.body;
    m_shownEditorBody = m_editor->saveToDelta();
    // The editor's own form of the stored body, so that a body stored in another
    // form is not taken for an edit; an empty stored body gives no base.
    m_snapshotBaseBody = note.body.isEmpty() ? QString() : m_shownEditorBody;
    m_keptRefusedBody.clear();
    if (m_writeRefused)
        setWriteRefused(false);
    showDetails(note);
    emit noteShown();
}

void NoteController::showDetails(const Note &note)
{
    m_notebookId = note.notebookId;
    // A note shared without the permission to edit it is shown read-only.
    const bool editable = note.canEdit() && !m_gone;
    m_toolbar->setEditorActive(editable);
    m_editor->setReadOnly(!editable);
    m_headerBar->setEditorActive(editable);
    const std::optional<Notebook> notebook =
        note.notebookId.isEmpty() ? std::nullopt : m_state->notebooks()->getById(note.notebookId);
    m_headerBar->setNotebookName(notebook ? notebook->name : QString());
    m_headerBar->setNoteMeta(note.updatedAt, m_editor->wordCount());
    m_headerBar->setIncludeInTodosChecked(m_state->notes()->includeInTodos(note.id));
}

void NoteController::clear()
{
    m_editor->clearNote();
    m_toolbar->setEditorActive(false);
    m_headerBar->clearNote();
    m_shownStoredBody.clear();
    m_shownEditorBody.clear();
    m_snapshotBaseBody.clear();
    m_notebookId.clear();
    m_keptRefusedBody.clear();
    m_unwritten = false;
    stopAskingForTurn(true);
    if (m_writeRefused)
        setWriteRefused(false);
    if (m_gone) {
        m_gone = false;
        emit goneChanged(false, QString());
    }
}

void NoteController::saveInTurn()
{
    if (m_stopped || !m_unwritten) {
        stopAskingForTurn(true);
        return;
    }
    // After BackgroundWriterWaitMs of asking, the save waits as save() does (WriteTurns,
    // rule 2).
    const bool mayAsk = !m_turnFirstAsked.isValid() ||
                        m_turnFirstAsked.elapsed() < WriteTurns::BackgroundWriterWaitMs;
    if (mayAsk && WriteTurns::backgroundWriterHoldsLock()) {
        askForTurn();
        return;
    }
    const bool asked = m_turnWait.isValid();
    m_yieldToSync = mayAsk;
    const bool stored = save();
    m_yieldToSync = false;
    if (asked && stored)
        showSavedState(true);
}

void NoteController::askForTurn()
{
    if (!m_turnFirstAsked.isValid())
        m_turnFirstAsked.start();
    if (!m_turnWait.isValid()) {
        m_turnWait.start();
        showSavedState(false);
    }
    WriteTurns::requestTurn();
    m_turnTimer.start();
}

bool NoteController::writeLater(std::function<void()> write)
{
    NoteRepository *notes = m_state->notes();
    Database *database = notes ? notes->database() : nullptr;
    if (!database || !database->isAnnouncing())
        return false;
    const QString noteId = m_editor->noteId();
    database->afterAnnouncements(this, [this, noteId, write = std::move(write)] {
        if (!m_stopped && m_editor->noteId() == noteId)
            write();
    });
    return true;
}

bool NoteController::save()
{
    // Its own write's announcement comes once this controller has taken the write in
    // (writeEdits()), and nothing unwritten is left by then.
    if (m_saving)
        return !m_unwritten;
    const QScopedValueRollback<bool> saving(m_saving, true);
    // A save waiting for its turn is this one; the turn ends once it wrote.
    const bool asked = m_turnWait.isValid();
    stopAskingForTurn(false);
    const bool stored = writeEdits();
    // Unless the write asked for its turn again.
    if (!m_turnWait.isValid()) {
        m_turnFirstAsked.invalidate();
        if (asked)
            WriteTurns::endTurnRequest();
    }
    return stored;
}

void NoteController::stopAskingForTurn(bool endRequest)
{
    if (endRequest)
        m_turnFirstAsked.invalidate();
    if (!m_turnWait.isValid())
        return;
    m_turnTimer.stop();
    m_turnWait.invalidate();
    if (endRequest)
        WriteTurns::endTurnRequest();
}

bool NoteController::writeEdits()
{
    const QString noteId = m_editor->noteId();
    if (m_stopped || noteId.isEmpty() || m_gone || m_editor->isReadOnly() || !m_unwritten)
        return true;
    NoteRepository *notes = m_state->notes();
    if (!notes)
        return false;
    const QString body = m_editor->saveToDelta();
    // The editor's form of the body it loaded: the user changed nothing in the
    // end, and the stored body may be newer by now.
    if (body == m_shownEditorBody) {
        m_unwritten = false;
        setWriteRefused(false);
        return true;
    }

    Note stored;
    NoteRepository::SaveOutcome outcome;
    {
        // The other views hear of the write once this controller holds what it wrote as
        // stored, and nothing as unwritten: they find it done (WriteTurns, rule 6).
        const AnnouncementHold taking(notes->database());
        {
            // Announced as this controller's change (isOwnChange()).
            const ChangeScope mine(notes->database(), ChangeOrigin::User, this);
            // A save after a pause in typing gives way to a slice of the sync that began
            // first.
            notes->database()->setYieldToBackground(m_yieldToSync);
            outcome = notes->saveBody(noteId, body, m_shownStoredBody, &stored);
            notes->database()->setYieldToBackground(false);
        }
        if (outcome == NoteRepository::SaveOutcome::Failed &&
            notes->database()->takeYieldedToBackground()) {
            // Not a failure: the save waits for its turn.
            askForTurn();
            return false;
        }
        if (outcome == NoteRepository::SaveOutcome::Saved ||
            outcome == NoteRepository::SaveOutcome::Conflict ||
            outcome == NoteRepository::SaveOutcome::Unchanged) {
            m_unwritten = false;
            m_shownStoredBody = body;
            m_shownEditorBody = body;
        }
    }
    switch (outcome) {
    case NoteRepository::SaveOutcome::Saved:
    case NoteRepository::SaveOutcome::Conflict:
    case NoteRepository::SaveOutcome::Unchanged:
        setWriteRefused(false);
        if (outcome == NoteRepository::SaveOutcome::Unchanged)
            return true;
        m_state->emitNoteUpdatedFrom(noteId, this);
        m_headerBar->setNoteMeta(stored.updatedAt, m_editor->wordCount());
        emit noteShown();
        if (outcome == NoteRepository::SaveOutcome::Conflict)
            emit storedTextKept();
        return true;
    case NoteRepository::SaveOutcome::Failed:
        // Kept as unwritten: the retry, the next save or the one on close tries again.
        setWriteRefused(true);
        return false;
    case NoteRepository::SaveOutcome::Missing:
        // Deleted for good without the controller hearing of it: the typing is kept.
        onNoteGone();
        return false;
    }
    return false;
}

void NoteController::onNoteGone()
{
    if (m_gone)
        return;
    // What was typed is kept as a new note once the deletion, and its announcement, are
    // over; should the note be stored again by then, it is reloaded instead.
    if (m_unwritten && !m_editor->isReadOnly() && writeLater([this] { reload(); }))
        return;
    m_gone = true;
    stopAskingForTurn(true);
    if (m_writeRefused) {
        m_writeRefused = false;
        m_retryTimer.stop();
        m_statusBar->clearMessage();
    }
    bool kept = true;
    QString notice = tr("This note was deleted permanently, so it can no longer be changed.");
    if (m_unwritten && !m_editor->isReadOnly()) {
        const QString body = m_editor->saveToDelta();
        if (!NoteBodyWriter::keepAsNewNote(m_state, m_notebookId, body).isEmpty()) {
            notice += QLatin1Char(' ') +
                      tr("What you typed since it was last saved is kept as a new note.");
        } else if (UnsavedEdits::keep(m_editor->noteId(), m_notebookId, body)) {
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
    m_unwritten = false;
    // Nothing is written for the note any more, on close neither.
    m_snapshotBaseBody.clear();
    m_shownStoredBody.clear();
    m_shownEditorBody.clear();
    m_editor->setReadOnly(true);
    m_toolbar->setEditorActive(false);
    m_headerBar->setEditorActive(false);
    emit goneChanged(true, notice);
    m_statusBar->setWordCount(m_editor->wordCount());
    m_statusBar->setSavedState(kept);
}

void NoteController::setWriteRefused(bool refused)
{
    const bool wasRefused = m_writeRefused;
    m_writeRefused = refused;
    if (refused && !m_stopped)
        m_retryTimer.start();
    else if (!refused)
        m_retryTimer.stop();
    if (refused) {
        m_statusBar->showMessage(tr("The note could not be saved. Trying again..."));
        showSavedState(true);
    } else if (wasRefused) {
        m_statusBar->clearMessage();
        showSavedState(true);
    }
}

void NoteController::showSavedState(bool saved)
{
    // The editor counts its edits as saved once it asked for the write; the write
    // itself may have been refused. The status bar appends the state to the word
    // count, so the count is set afresh first.
    m_statusBar->setWordCount(m_editor->noteId().isEmpty() ? 0 : m_editor->wordCount());
    if (!saved || m_turnWait.isValid())
        m_statusBar->setSavedState(false);
    else if (m_writeRefused)
        m_statusBar->setSaveFailed();
    else
        m_statusBar->setSavedState(true);
}

void NoteController::saveVersionIfChanged()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty() || m_gone || m_editor->isReadOnly() || m_snapshotBaseBody.isEmpty())
        return;
    const QString body = m_editor->saveToDelta();
    if (body.isEmpty() || body == m_snapshotBaseBody)
        return;
    if (NoteBodyWriter::writeSnapshot(m_state, noteId, body))
        m_snapshotBaseBody = body;
}

void NoteController::saveSnapshot()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    const bool stored = save();
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    if (!note)
        return;
    // As it stands: what the store holds, or the editor's text when it could not
    // be stored just now.
    const QString body = stored ? note->body : m_editor->saveToDelta();
    if (!NoteBodyWriter::writeSnapshot(m_state, noteId, body)) {
        m_statusBar->showMessage(tr("The snapshot could not be saved."), StatusMessageMs);
        return;
    }
    // Leaving the note without further edits keeps no second copy.
    if (!m_snapshotBaseBody.isEmpty() && !m_editor->isReadOnly())
        m_snapshotBaseBody = m_editor->saveToDelta();
    m_statusBar->showMessage(tr("Snapshot saved"), StatusMessageMs);
}

bool NoteController::allowClose()
{
    save();
    saveVersionIfChanged();
    if (!m_writeRefused || !m_unwritten)
        return true;
    // Text the store still refuses is kept for the next start.
    const QString body = m_editor->saveToDelta();
    if (body == m_keptRefusedBody)
        return true;
    if (!UnsavedEdits::allowClose(m_window, m_state, m_editor->noteId(), body))
        return false;
    m_keptRefusedBody = body;
    return true;
}

void NoteController::stop()
{
    m_stopped = true;
    m_retryTimer.stop();
    stopAskingForTurn(true);
    // The window may wait a while to be deleted, the application state may be gone
    // by then: nothing of it reaches the controller or the header bar any more.
    disconnect(m_state, nullptr, this, nullptr);
    disconnect(m_state, nullptr, m_headerBar, nullptr);
    if (NoteRepository *notes = m_state->notes())
        disconnect(notes, nullptr, this, nullptr);
}

QString NoteController::titleOrUntitled() const
{
    const std::optional<Note> note = m_state->notes()->getById(m_editor->noteId());
    const QString title = note ? note->title() : QString();
    return title.isEmpty() ? tr("Untitled") : title;
}

void NoteController::copyAsPlainText()
{
    if (m_editor->noteId().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_editor->toPlainText(), QClipboard::Clipboard);
}

void NoteController::copyAsMarkdown()
{
    if (m_editor->noteId().isEmpty())
        return;
    save();
    NoteClipboard::copyAsMarkdown(m_state->notes(), m_state->attachments(), m_editor->noteId());
}

void NoteController::copyAsHtml()
{
    if (m_editor->noteId().isEmpty())
        return;
    save();
    NoteClipboard::copyAsHtml(m_state->notes(), m_state->attachments(), m_editor->noteId());
}

void NoteController::share()
{
    // A change of the note's shares starts a sync (the dialog sees to that).
    if (!m_editor->noteId().isEmpty())
        ShareDialogs::openForNote(m_window, m_state, m_editor->noteId());
}

void NoteController::showVersionHistory()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    // The history then lists, and Save Snapshot Now keeps, what was just typed.
    save();
    auto *dialog = new VersionHistoryDialog(m_state, noteId, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void NoteController::moveToNotebook()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    if (m_actions->chooseNotebookAndMove(noteId))
        reload();
}

void NoteController::setIncludedInTodos(bool included)
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    bool stored = false;
    {
        // The store announces it: the to-do lists and the other views of the note follow.
        const ChangeScope mine(m_state->notes()->database(), ChangeOrigin::User, this);
        stored = m_state->notes()->setIncludeInTodos(noteId, included);
    }
    if (!stored) {
        // The menu shows what is stored.
        m_headerBar->setIncludeInTodosChecked(!included);
        m_statusBar->showMessage(tr("The To-Dos setting could not be saved."), StatusMessageMs);
    }
}

void NoteController::exportNote()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    // The file holds what the editor shows, the last second's typing too.
    save();
    NoteExportCommand::run(m_window, m_state, noteId, m_statusBar);
}

void NoteController::print()
{
    if (m_editor->noteId().isEmpty()) {
        m_statusBar->showMessage(tr("No note selected"), StatusMessageMs);
        return;
    }
    // What is printed is the editor's content; the stored note follows it first.
    save();
    const QString name = titleOrUntitled();
    // A cancelled dialog says nothing; a failure has been reported by the printer.
    if (m_printer->print(m_editor, name) == NotePrinter::Outcome::Printed)
        m_statusBar->showMessage(tr("Printed %1").arg(name), StatusMessageMs);
}

void NoteController::preview()
{
    if (m_editor->noteId().isEmpty()) {
        m_statusBar->showMessage(tr("No note selected"), StatusMessageMs);
        return;
    }
    save();
    m_printer->preview(m_editor, titleOrUntitled());
}

void NoteController::askToTrash()
{
    const QString noteId = m_editor->noteId();
    if (!noteId.isEmpty() && m_actions->confirmTrash(noteId))
        emit trashRequested(noteId);
}
