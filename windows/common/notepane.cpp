// SPDX-License-Identifier: MIT
#include "windows/common/notepane.h"

#include "document/editortheme.h"
#include "editor/editortoolbar.h"
#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "sync/syncengine.h"
#include "theme/style.h"
#include "theme/thememanager.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/lineformatactions.h"
#include "windows/common/menuitems.h"
#include "windows/common/notecontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

/// An action of the pane with its text, keys and command.
template<typename Receiver, typename Slot>
QAction *newCommand(QObject *owner, const QString &text, const QKeySequence &keys,
                    Receiver *receiver, Slot slot)
{
    // The action is parented to owner, so it is destroyed with it; its shortcut only acts once the
    // caller adds the action to a widget or menu.
    auto *action = new QAction(text, owner);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

} // namespace

// The widgets are built first, then the controller that drives them, then the commands that call
// into that controller; m_builtDark is taken last, as the palette the editor's document was first
// built under.
NotePane::NotePane(AppState *state, StatusBar *statusBar, QWidget *parent)
    : QWidget(parent), m_state(state), m_statusBar(statusBar)
{
    setObjectName(QStringLiteral("notePane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_headerBar = new NoteHeaderBar(this);
    m_headerBar->setObjectName(QStringLiteral("headerBar"));
    m_toolbar = new EditorToolbar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_findBar = new FindBar(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    // Plain text keeps a notice from being read as markup; the notice stays hidden until
    // onGoneChanged() shows it.
    m_goneNotice = new QLabel(this);
    m_goneNotice->setObjectName(QStringLiteral("noteGoneNotice"));
    m_goneNotice->setWordWrap(true);
    m_goneNotice->setTextFormat(Qt::PlainText);
    m_goneNotice->setContentsMargins(12, 8, 12, 8);
    m_goneNotice->hide();
    m_editor = new NoteEditor(this);
    m_editor->setObjectName(QStringLiteral("editor"));
    // The repository is handed over before the controller exists, so any note it shows can already
    // draw its attachments.
    m_editor->setAttachmentRepository(m_state->attachments());
    m_toolbar->connectEditor(m_editor);
    m_findBar->setEditor(m_editor);
    // An attachment that could not be added or saved is said over the window.
    connect(m_editor, &NoteEditor::attachmentFailed, this,
            [this](const QString &title, const QString &message) {
                PlainMessageBox::show(window(), QMessageBox::Warning, title, message);
            });
    connect(m_editor, &NoteEditor::imagePasteRefused, this, [this] {
        PlainMessageBox::show(window(), QMessageBox::Information, tr("Paste Image"),
                              tr("Images are added to a note as attachments: drop the image "
                                 "file on the note, or choose it with the paperclip button "
                                 "(Insert Attachment, Ctrl+Shift+A)."));
    });
    // The order of these calls is the order top to bottom: header, toolbar, find bar, notice, then
    // the editor.
    layout->addWidget(m_headerBar);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_goneNotice);
    layout->addWidget(m_editor);

    // The controller keeps the editor, header bar, toolbar and status bar it is given, and fills
    // them when a note is shown.
    m_controller = new NoteController(m_state, this, {m_editor, m_headerBar, m_toolbar, statusBar});
    connect(m_controller, &NoteController::goneChanged, this, &NotePane::onGoneChanged);
    connect(m_controller, &NoteController::trashRequested, this, &NotePane::trashRequested);
    connect(m_controller, &NoteController::noteShown, this, &NotePane::noteShown);
    connect(m_headerBar, &NoteHeaderBar::focusToggleClicked, this, &NotePane::focusToggleClicked);
    connect(m_headerBar, &NoteHeaderBar::notebookChipClicked, this, &NotePane::notebookChipClicked);
    // The stored text had moved on under the user's typing (another device, another
    // window): both are kept, and the user is told where the other text went.
    connect(m_controller, &NoteController::storedTextKept, this, [this] {
        m_statusBar->showMessage(tr("This note was changed elsewhere while you typed: that text "
                                    "is kept as a new note, and yours is saved here."));
    });
    // Changes of the stored note made elsewhere (a sync pull, a move, another view)
    // reach the editor straight from the store.
    connect(m_state, &AppState::notesChanged, this, [this](const StoreChange &change) {
        // detach() disconnects only the sync engine and the theme manager, so this connection to
        // the state lives on and the flag is what stops a detached pane from following the store.
        if (!m_detached)
            m_controller->followStoredNote(change);
    });
    // Without a sync engine there is nothing to connect, and attachments are only redrawn through
    // rebuilds made elsewhere.
    if (SyncEngine *engine = m_state->syncEngine())
        connect(engine, &SyncEngine::attachmentsChanged, this, &NotePane::redrawAttachments);
    // A theme chosen while the note shows: built again at once, before the palette has
    // reached every widget.
    if (ThemeManager *themes = m_state->themeManager())
        connect(themes, &ThemeManager::themeChanged, this, &NotePane::followTheme);
    // createCommands() binds actions to m_controller and m_editor, so it has to come after both
    // are made.
    createCommands();
    m_builtDark = Style::Color::isDark();
}

NotePane::~NotePane() = default;

NoteActions *NotePane::actions() const
{
    return m_controller->actions();
}

void NotePane::createCommands()
{
    NoteController *notes = m_controller;
    // Each command calls the controller or the editor directly; the pane only owns the actions,
    // through newCommand().
    m_commands.saveSnapshot = newCommand(this, tr("Save Snapshot"), QKeySequence::Save, notes,
                                         &NoteController::saveSnapshot);
    m_commands.exportNote = newCommand(this, tr("Export..."), QKeySequence(tr("Ctrl+E")), notes,
                                       &NoteController::exportNote);
    m_commands.print =
        newCommand(this, tr("Print..."), QKeySequence::Print, notes, &NoteController::print);
    m_commands.printPreview =
        newCommand(this, tr("Print Preview..."), QKeySequence(tr("Ctrl+Shift+P")), notes,
                   &NoteController::preview);
    // Undo and redo go to the editor's own history, not through the controller.
    m_commands.undo = newCommand(this, tr("Undo"), QKeySequence::Undo, m_editor, &NoteEditor::undo);
    m_commands.redo = newCommand(this, tr("Redo"), QKeySequence::Redo, m_editor, &NoteEditor::redo);
    m_commands.findInNote =
        newCommand(this, tr("Find in Note..."), QKeySequence::Find, this, &NotePane::openFindBar);
    m_commands.moveToNotebook =
        newCommand(this, tr("Move to Notebook..."), QKeySequence(tr("Ctrl+M")), notes,
                   &NoteController::moveToNotebook);
    m_commands.versionHistory =
        newCommand(this, tr("Version History..."), QKeySequence(tr("Ctrl+H")), notes,
                   &NoteController::showVersionHistory);
    // Asks first, as the header bar's Move to Trash does.
    m_commands.moveToTrash = newCommand(this, tr("Move to Trash…"), QKeySequence(tr("Ctrl+D")),
                                        notes, &NoteController::askToTrash);
    // An empty key sequence gives this action no shortcut.
    m_commands.about =
        newCommand(this, tr("About Zentrio Notes"), QKeySequence(), this, &NotePane::showAbout);
}

void NotePane::addFormatMenu(QMenuBar *bar)
{
    // The ampersand makes O the menu's mnemonic letter.
    QMenu *format = bar->addMenu(tr("F&ormat"));
    NoteEditor *editor = m_editor;
    // The line formats, disabled while the caret is in a table cell.
    auto *lineFormats = new LineFormatActions(editor);
    MenuItems::add(format, tr("Bold"), QKeySequence::Bold, editor, &NoteEditor::toggleBold);
    MenuItems::add(format, tr("Italic"), QKeySequence::Italic, editor, &NoteEditor::toggleItalic);
    MenuItems::add(format, tr("Underline"), QKeySequence::Underline, editor,
                   &NoteEditor::toggleUnderline);
    MenuItems::add(format, tr("Strikethrough"), QKeySequence(tr("Ctrl+Shift+X")), editor,
                   &NoteEditor::toggleStrikethrough);
    MenuItems::add(format, tr("Code"), QKeySequence(tr("Ctrl+`")), editor,
                   &NoteEditor::toggleInlineCode);
    format->addSeparator();
    // For level 2 this adds "Heading 2" on Ctrl+2, calling setHeading(2); the lambda captures the
    // level by value, so each item keeps its own.
    for (const int level : {1, 2, 3}) {
        lineFormats->add(MenuItems::add(format, tr("Heading %1").arg(level),
                                        QKeySequence(tr("Ctrl+%1").arg(level)), editor,
                                        [editor, level] { editor->setHeading(level); }));
    }
    // Heading level 0 turns the line back into normal text.
    lineFormats->add(MenuItems::add(format, tr("Normal Text"), QKeySequence(tr("Ctrl+0")), editor,
                                    [editor] { editor->setHeading(0); }));
    format->addSeparator();
    lineFormats->add(MenuItems::add(format, tr("Bullet List"), QKeySequence(tr("Ctrl+Shift+8")),
                                    editor, &NoteEditor::toggleBulletList));
    lineFormats->add(MenuItems::add(format, tr("Numbered List"), QKeySequence(tr("Ctrl+Shift+7")),
                                    editor, &NoteEditor::toggleOrderedList));
    lineFormats->add(MenuItems::add(format, tr("Checkbox List"), QKeySequence(tr("Ctrl+Shift+9")),
                                    editor, &NoteEditor::toggleCheckboxList));
    format->addSeparator();
    lineFormats->add(MenuItems::add(format, tr("Code Block"), QKeySequence(tr("Ctrl+Shift+`")),
                                    editor, &NoteEditor::toggleCodeBlock));
    lineFormats->add(MenuItems::add(format, tr("Blockquote"), QKeySequence(tr("Ctrl+Shift+B")),
                                    editor, &NoteEditor::toggleBlockquote));
    format->addSeparator();
    lineFormats->add(MenuItems::add(format, tr("Align Left"), QKeySequence(tr("Ctrl+Shift+L")),
                                    editor,
                                    [editor] { editor->setBlockAlignment(Qt::AlignLeft); }));
    lineFormats->add(MenuItems::add(format, tr("Align Center"), QKeySequence(tr("Ctrl+Shift+E")),
                                    editor,
                                    [editor] { editor->setBlockAlignment(Qt::AlignHCenter); }));
    lineFormats->add(MenuItems::add(format, tr("Align Right"), QKeySequence(tr("Ctrl+Shift+R")),
                                    editor,
                                    [editor] { editor->setBlockAlignment(Qt::AlignRight); }));
    format->addSeparator();
    // The editor's own link dialog; it does nothing while no note can be edited.
    MenuItems::add(format, tr("Insert Link..."), QKeySequence(tr("Ctrl+K")), editor,
                   &NoteEditor::promptInsertLink);
    MenuItems::add(format, tr("Insert Divider"), QKeySequence(), editor,
                   &NoteEditor::insertDivider);
    // Tables do not nest.
    QAction *table = format->addAction(tr("Insert Table..."));
    // The table item goes through insertTable() so it can be refused on a read-only note before
    // any dialog opens.
    table->setShortcut(QKeySequence(tr("Ctrl+T")));
    connect(table, &QAction::triggered, this, &NotePane::insertTable);
    // As a line format it is disabled inside a table cell, and that is how one table is kept out
    // of another.
    lineFormats->add(table);
}

void NotePane::openFindBar()
{
    // A pane without a note has nothing to search.
    if (!m_editor->noteId().isEmpty())
        m_findBar->openBar();
}

void NotePane::insertTable()
{
    // Checked before the prompt, so a read-only note never shows the table dialog.
    if (m_editor->isReadOnly())
        return;
    // When the prompt gives no spec, nothing is inserted.
    if (const std::optional<NoteEditor::TableSpec> spec = NoteEditor::promptForTableSpec(window()))
        m_editor->insertTable(spec->rows, spec->columns, spec->headerRow);
}

void NotePane::showAbout()
{
    // The version is whatever the application set with QCoreApplication::setApplicationVersion(),
    // empty if it never did.
    QMessageBox::about(window(), tr("About Zentrio Notes"),
                       tr("Zentrio Notes %1\n\nSearch-first, zero-friction note-taking.")
                           .arg(QCoreApplication::applicationVersion()));
}

QString NotePane::noteId() const
{
    return m_controller->noteId();
}

bool NotePane::showNote(const QString &noteId, bool force)
{
    return m_controller->showNote(noteId, force);
}

bool NotePane::isWriteRefused() const
{
    return m_controller->isWriteRefused();
}

bool NotePane::isOwnChange(const StoreChange &change) const
{
    return m_controller->isOwnChange(change);
}

bool NotePane::saveNote()
{
    // Once detached, the pane reports success without saving anything, so callers go on as if the
    // note were stored.
    return m_detached || m_controller->save();
}

void NotePane::saveVersionIfChanged()
{
    if (!m_detached)
        m_controller->saveVersionIfChanged();
}

QString NotePane::snapshotBaseBody() const
{
    return m_controller->snapshotBaseBody();
}

bool NotePane::release()
{
    // Unlike saveNote() and finishEditing(), this reaches the controller even after detach().
    return m_controller->release();
}

bool NotePane::finishEditing()
{
    // A detached pane never holds up a close; otherwise the controller decides, which may mean a
    // save or a question to the user.
    return m_detached || m_controller->allowClose();
}

void NotePane::detach()
{
    // A second detach() does nothing, so the controller is stopped only once.
    if (m_detached)
        return;
    m_detached = true;
    m_controller->stop();
    // The pane's connections to the sync engine and theme manager go; palette changes and store
    // changes still arrive but are ignored through m_detached.
    if (SyncEngine *engine = m_state->syncEngine())
        disconnect(engine, nullptr, this, nullptr);
    if (ThemeManager *themes = m_state->themeManager())
        disconnect(themes, nullptr, this, nullptr);
}

void NotePane::applyBodySize()
{
    // The font is set before the rebuild, so the rebuilt document is laid out at the new body
    // size.
    m_editor->setFont(EditorTheme::bodyFont());
    m_controller->rebuild();
}

void NotePane::focusEditor()
{
    m_editor->setFocus(Qt::OtherFocusReason);
}

void NotePane::refreshMeta()
{
    m_headerBar->refreshMeta();
}

void NotePane::setFocusMode(bool on)
{
    m_headerBar->setFocusMode(on);
}

void NotePane::setFocusToggleVisible(bool visible)
{
    m_headerBar->setFocusToggleVisible(visible);
}

void NotePane::print()
{
    m_controller->print();
}

void NotePane::printPreview()
{
    m_controller->preview();
}

void NotePane::showVersionHistory()
{
    m_controller->showVersionHistory();
}

void NotePane::moveToNotebook()
{
    m_controller->moveToNotebook();
}

void NotePane::redrawAttachments()
{
    // A detached pane leaves its editor as it is.
    if (m_detached)
        return;
    // Drawn again at once, with the files that arrived.
    m_editor->invalidateAttachmentCache();
    // The cache is emptied first, so the rebuild reads the attachment files that have arrived, not
    // the images kept from before.
    m_controller->rebuild();
}

void NotePane::onGoneChanged(bool gone, const QString &notice)
{
    // The text is set even when the notice is hidden, so an empty notice can go with gone being
    // false.
    m_goneNotice->setText(notice);
    m_goneNotice->setVisible(gone);
}

void NotePane::followTheme()
{
    // The document's formats take their colours (code, quotes, table headers)
    // when they are built: a theme chosen while the note shows builds it again,
    // once what was typed is stored.
    if (m_detached || m_builtDark == Style::Color::isDark())
        return;
    m_controller->rebuild();
    // With unsaved edits m_builtDark is left as it was, so the next palette change or theme signal
    // rebuilds again; a light-to-dark switch during typing thus keeps retrying until the text is
    // stored.
    if (!m_controller->hasUnsavedEdits())
        m_builtDark = Style::Color::isDark();
}

void NotePane::changeEvent(QEvent *event)
{
    // The theme is followed before the base class handles the event; other event types pass
    // straight through to it.
    if (event->type() == QEvent::PaletteChange)
        followTheme();
    QWidget::changeEvent(event);
}
