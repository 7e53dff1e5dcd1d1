// SPDX-License-Identifier: MIT
// The main window's menu bar and the commands that live only as menu items.
#include "app/mainwindow/mainwindow.h"

#include "app/identity/releaseconfig.h"
#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/lineformatactions.h"
#include "windows/common/notecontroller.h"
#include "windows/movetonotebookdialog.h"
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
#include <QCoreApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>

namespace {

constexpr int StatusMessageMs = 3000;

/// A menu item bound to a member function of the window.
template<typename Receiver, typename Slot>
QAction *addItem(QMenu *menu, const QString &text, const QKeySequence &shortcut, Receiver *receiver,
                 Slot slot)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

} // namespace

void MainWindow::createMenuBar()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    addItem(file, tr("New Note"), QKeySequence(tr("Ctrl+N")), this, &MainWindow::onNewNote)
        ->setShortcutContext(Qt::ApplicationShortcut);
    addItem(file, tr("New Note in Window"), QKeySequence(tr("Ctrl+Shift+N")), this,
            &MainWindow::onNewNoteInWindow)
        ->setShortcutContext(Qt::ApplicationShortcut);
    addItem(file, tr("Save Snapshot"), QKeySequence::Save, m_notes, &NoteController::saveSnapshot);
    file->addSeparator();
    // Ctrl+I is Italic.
    addItem(file, tr("Import..."), QKeySequence(tr("Ctrl+Shift+I")), this,
            &MainWindow::showImportWizard);
    addItem(file, tr("Export..."), QKeySequence(tr("Ctrl+E")), m_notes,
            &NoteController::exportNote);
    file->addSeparator();
    addItem(file, tr("Print..."), QKeySequence::Print, m_notes, &NoteController::print);
    addItem(file, tr("Print Preview..."), QKeySequence(tr("Ctrl+Shift+P")), m_notes,
            &NoteController::preview);
    file->addSeparator();
    m_archiveActions = {
        addItem(file, tr("Backup Database..."), QKeySequence(), this, &MainWindow::backupDatabase),
        addItem(file, tr("Restore Database..."), QKeySequence(), this,
                &MainWindow::restoreDatabase)};
    file->addSeparator();
    // Signing in starts from the welcome page's link.
    m_signInAction = addItem(file, tr("&Sign In..."), QKeySequence(), this,
                             [this] { m_editorStack->setCurrentWidget(welcomeScreen()); });
    m_signOutAction = addItem(file, tr("Sign &Out"), QKeySequence(), this, [this] {
        if (ZentAccount::Client *account = m_state->zentAccount())
            account->auth()->logout();
    });
    file->addSeparator();
    addItem(file, tr("Preferences…"), QKeySequence(tr("Ctrl+,")), this,
            &MainWindow::showPreferences)
        ->setShortcutContext(Qt::ApplicationShortcut);
    file->addSeparator();
    addItem(file, tr("Quit"), QKeySequence::Quit, this, &MainWindow::onQuit);

    QMenu *edit = bar->addMenu(tr("&Edit"));
    addItem(edit, tr("Undo"), QKeySequence::Undo, this, [this] { m_editor->undo(); });
    addItem(edit, tr("Redo"), QKeySequence::Redo, this, [this] { m_editor->redo(); });
    edit->addSeparator();
    addItem(edit, tr("Find in Note..."), QKeySequence::Find, this, &MainWindow::openFindBar);
    edit->addSeparator();
    addItem(edit, tr("Preferences…"), QKeySequence(), this, &MainWindow::showPreferences)
        ->setMenuRole(QAction::PreferencesRole);

    QMenu *format = bar->addMenu(tr("F&ormat"));
    NoteEditor *editor = m_editor;
    // The line formats, disabled while the caret is in a table cell.
    m_lineFormats = new LineFormatActions(editor);
    addItem(format, tr("Bold"), QKeySequence::Bold, editor, &NoteEditor::toggleBold);
    addItem(format, tr("Italic"), QKeySequence::Italic, editor, &NoteEditor::toggleItalic);
    addItem(format, tr("Underline"), QKeySequence::Underline, editor, &NoteEditor::toggleUnderline);
    addItem(format, tr("Strikethrough"), QKeySequence(tr("Ctrl+Shift+X")), editor,
            &NoteEditor::toggleStrikethrough);
    addItem(format, tr("Code"), QKeySequence(tr("Ctrl+`")), editor, &NoteEditor::toggleInlineCode);
    format->addSeparator();
    for (const int level : {1, 2, 3}) {
        m_lineFormats->add(addItem(format, tr("Heading %1").arg(level),
                                   QKeySequence(tr("Ctrl+%1").arg(level)), editor,
                                   [editor, level] { editor->setHeading(level); }));
    }
    m_lineFormats->add(addItem(format, tr("Normal Text"), QKeySequence(tr("Ctrl+0")), editor,
                               [editor] { editor->setHeading(0); }));
    format->addSeparator();
    m_lineFormats->add(addItem(format, tr("Bullet List"), QKeySequence(tr("Ctrl+Shift+8")), editor,
                               &NoteEditor::toggleBulletList));
    m_lineFormats->add(addItem(format, tr("Numbered List"), QKeySequence(tr("Ctrl+Shift+7")),
                               editor, &NoteEditor::toggleOrderedList));
    m_lineFormats->add(addItem(format, tr("Checkbox List"), QKeySequence(tr("Ctrl+Shift+9")),
                               editor, &NoteEditor::toggleCheckboxList));
    format->addSeparator();
    m_lineFormats->add(addItem(format, tr("Code Block"), QKeySequence(tr("Ctrl+Shift+`")), editor,
                               &NoteEditor::toggleCodeBlock));
    m_lineFormats->add(addItem(format, tr("Blockquote"), QKeySequence(tr("Ctrl+Shift+B")), editor,
                               &NoteEditor::toggleBlockquote));
    format->addSeparator();
    m_lineFormats->add(addItem(format, tr("Align Left"), QKeySequence(tr("Ctrl+Shift+L")), editor,
                               [editor] { editor->setBlockAlignment(Qt::AlignLeft); }));
    m_lineFormats->add(addItem(format, tr("Align Center"), QKeySequence(tr("Ctrl+Shift+E")), editor,
                               [editor] { editor->setBlockAlignment(Qt::AlignHCenter); }));
    m_lineFormats->add(addItem(format, tr("Align Right"), QKeySequence(tr("Ctrl+Shift+R")), editor,
                               [editor] { editor->setBlockAlignment(Qt::AlignRight); }));
    format->addSeparator();
    // The editor's own link dialog; it does nothing while no note can be edited.
    addItem(format, tr("Insert Link..."), QKeySequence(tr("Ctrl+K")), editor,
            &NoteEditor::promptInsertLink);
    addItem(format, tr("Insert Divider"), QKeySequence(), editor, &NoteEditor::insertDivider);
    // Tables do not nest.
    m_lineFormats->add(addItem(format, tr("Insert Table..."), QKeySequence(tr("Ctrl+T")), this,
                               &MainWindow::insertTable));

    QMenu *note = bar->addMenu(tr("&Note"));
    addItem(note, tr("Move to Notebook..."), QKeySequence(tr("Ctrl+M")), this, [this] {
        const std::optional<Note> shown = m_state->notes()->getById(m_editor->noteId());
        if (!shown)
            return;
        const QString notebookId = MoveToNotebookDialog::selectNotebook(
            this, m_state->notebooks()->getAll(), shown->notebookId);
        if (!notebookId.isEmpty())
            m_state->notes()->moveToNotebook(shown->id, notebookId);
    });
    addItem(note, tr("Version History..."), QKeySequence(tr("Ctrl+H")), m_notes,
            &NoteController::showVersionHistory);
    addItem(note, tr("Open in New Window"), QKeySequence(tr("Ctrl+Shift+O")), this, [this] {
        const QString noteId = m_editor->noteId();
        if (!noteId.isEmpty())
            m_noteWindows->open(noteId);
    });
    note->addSeparator();
    addItem(note, tr("Move to Trash…"), QKeySequence(tr("Ctrl+D")), this, [this] {
        onDeleteNote(true);
    })->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *view = bar->addMenu(tr("&View"));
    addItem(view, tr("To-Dos"), QKeySequence(tr("Ctrl+Alt+T")), this, &MainWindow::showTodosWindow);
    addItem(view, tr("Find"), QKeySequence(Qt::Key_F3), this, &MainWindow::focusSearchField);
    addItem(view, tr("Search All Notes..."), QKeySequence(tr("Ctrl+Shift+F")), this,
            &MainWindow::showSearchWindow);
    addItem(view, tr("Trash"), QKeySequence(tr("Ctrl+Alt+D")), this, &MainWindow::showTrashWindow);
    view->addSeparator();
    m_focusModeAction = addItem(view, tr("Focus Mode"), QKeySequence(tr("Ctrl+\\")), this,
                                &MainWindow::toggleFocusMode);
    m_focusModeAction->setCheckable(true);
    m_focusModeAction->setToolTip(
        tr("Hide the notebook and note lists to write without distractions"));
    m_sidebarAction = addItem(view, tr("Show Notebook Sidebar"), QKeySequence(tr("Ctrl+Alt+B")),
                              this, &MainWindow::toggleNotebookSidebar);
    m_sidebarAction->setCheckable(true);
    m_sidebarAction->setChecked(true);
    view->addSeparator();
    // Enabled while signed in (updateAuthUI).
    m_syncNowAction =
        addItem(view, tr("Sync Now"), QKeySequence(tr("Ctrl+Alt+R")), this, &MainWindow::syncNow);

    QMenu *help = bar->addMenu(tr("&Help"));
    addItem(help, tr("About Zentrio Notes"), QKeySequence(), this, &MainWindow::showAbout);
    addItem(help, tr("What's &New..."), QKeySequence(), this, &MainWindow::showWhatsNew);
    addItem(help, tr("Check for &Updates..."), QKeySequence(), this, &MainWindow::checkForUpdates);
    addItem(help, tr("Send &Feedback..."), QKeySequence(), this, &MainWindow::sendFeedback);
    if (qgetenv("NOTES_DEV") == "1") {
        help->addSeparator();
        addItem(help, tr("Load &Sample Notes"), QKeySequence(), this, &MainWindow::loadSampleNotes);
    }
    help->addSeparator();
    addItem(help, tr("About Qt"), QKeySequence(), this,
            [this] { QMessageBox::aboutQt(this, QString()); });

    // Trashes the selected note at once, but only while the note list has the
    // focus: in the editor or the search field Ctrl+Backspace deletes a word.
    auto *trashSelected = new QAction(m_noteList);
    trashSelected->setShortcut(QKeySequence(tr("Ctrl+Backspace")));
    trashSelected->setShortcutContext(Qt::WidgetShortcut);
    connect(trashSelected, &QAction::triggered, this, [this] { onDeleteNote(false); });
    m_noteList->addAction(trashSelected);
}

void MainWindow::showPreferences()
{
    auto *dialog = new SettingsDialog(m_state, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::insertTable()
{
    if (m_editor->isReadOnly())
        return;
    if (const std::optional<NoteEditor::TableSpec> spec = NoteEditor::promptForTableSpec(this))
        m_editor->insertTable(spec->rows, spec->columns, spec->headerRow);
}

void MainWindow::focusSearchField()
{
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
    m_searchEdit->selectAll();
}

void MainWindow::showAbout()
{
    QMessageBox::about(this, tr("About Zentrio Notes"),
                       tr("Zentrio Notes %1\n\nSearch-first, zero-friction note-taking.")
                           .arg(QCoreApplication::applicationVersion()));
}

namespace {

/// Progress and brief messages of the update library in the window's status bar.
ZentUpdate::StatusHandler statusHandlerFor(StatusBar *statusBar)
{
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
    const ZentFeedback::Config config = ReleaseConfig::feedback();
    if (!ZentFeedback::openFeedback(config, this)) {
        PlainMessageBox::showAddress(
            this, tr("Send Feedback"),
            tr("No web browser could be opened. To send feedback, open this address in a "
               "browser:"),
            ZentFeedback::buildFeedbackUrl(config));
    }
}

void MainWindow::loadSampleNotes()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Load Sample Notes"),
        tr("Insert 7 sample notes into this database?\n\nThey'll appear in the unorganized "
           "pool with staggered dates from today to 28 days ago. Existing notes are not "
           "modified."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const int inserted = SampleNotesLoader::loadSampleNotes(m_state->store());
    m_statusBar->showMessage(tr("Loaded %n sample note(s).", nullptr, inserted), StatusMessageMs);
}

void MainWindow::openFindBar()
{
    if (m_editor->noteId().isEmpty())
        return;
    m_findBar->openBar();
}
