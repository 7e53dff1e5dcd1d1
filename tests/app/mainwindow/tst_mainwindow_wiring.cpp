// SPDX-License-Identifier: MIT
// The main window's wiring: changes made elsewhere (stored, announced, trashed, made
// current), drops on the sidebar, the note list's and the header bar's commands.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/snapshotrepository.h"
#include "tests/support/rightclick.h"
#include "widgets/notelist/notedragformat.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/common/notecontroller.h"
#include "windows/common/notepane.h"
#include "windows/movetonotebookdialog.h"
#include "windows/notewindow/notewindow.h"
#include "windows/notewindow/notewindows.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using NotesTest::MainWindowFixture;

// Checks how the main window reacts to notes changed outside its editor, to drops on the notebook
// sidebar, and to commands from the note list and the header bar. Each slot gets a fresh
// MainWindowFixture from init, started on an empty state, and cleanup destroys it, so nothing
// carries over between slots. A slot seeds notes and notebooks through the fixture and shows one
// note. It then writes through the repositories, emits a widget's signal as that widget would, or
// sends real mouse and drag events. Dialogs and popup menus are answered by callbacks registered
// before the action that opens them.
class TestMainWindowWiring : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedChangeReloadsTheShownNote();
    void storedChangeNeverReplacesUnsavedEdits();
    void announcedChange_data();
    void announcedChange();
    void noteWindowOnTheSameNoteKeepsTheNewerText();
    void noteTrashedElsewhere();
    void noteChosenInSearchWindowIsFollowed();
    void droppedNoteMovesAndKeepsItsRow();
    void copyCommands();
    void moveShownNote_data();
    void moveShownNote();
    void noteContextMenu();
    void rightClickActsOnTheRowClicked();
    void includeInTodos();
    void notebookChipOpensTheNotebook();
    void listOpensNotesAndTheTrash();

private:
    // Each accessor looks its widget up through the fixture by object name on every call instead
    // of keeping a pointer.
    NoteEditor *editor() const { return m_fixture->part<NoteEditor>("editor"); }
    NoteListWidget *list() const { return m_fixture->part<NoteListWidget>("noteList"); }
    NoteHeaderBar *headerBar() const { return m_fixture->part<NoteHeaderBar>("headerBar"); }
    /// Replaces a note's body in storage, as a sync pull or another writer would.
    void storeBody(const QString &noteId, const QString &text);
    /// The sidebar's row of a notebook; -1 when it has none.
    int sidebarRowOf(const QString &notebookId) const;

    // Owns the window and state of one slot; built in init and reset in cleanup, so each slot
    // starts from an empty store.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowWiring::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    // If the empty state cannot start, init fails and the slot that follows is not run.
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowWiring::cleanup()
{
    m_fixture.reset();
}

void TestMainWindowWiring::storeBody(const QString &noteId, const QString &text)
{
    // Reads the stored note first, so only the body and version change and every other field is
    // written back as stored.
    Note note = m_fixture->note(noteId);
    note.body = MainWindowFixture::bodyOf({text});
    // The version goes up by one so the write reads as a newer revision; a note added at version 1
    // is stored here as version 2.
    ++note.version;
    // A failed update fails the running slot, but QVERIFY returns only from this helper, not from
    // the slot that called it.
    QVERIFY(m_fixture->state()->notes()->update(note));
}

int TestMainWindowWiring::sidebarRowOf(const QString &notebookId) const
{
    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    // Linear scan that compares each row's NotebookIdRole data with the id and returns the first
    // match. Callers require a row above zero, because row 0 is the row that stays current when no
    // notebook is chosen (see rightClickActsOnTheRowClicked).
    for (int row = 0; row < sidebar->count(); ++row) {
        if (sidebar->item(row)->data(NotebookListWidget::NotebookIdRole).toString() == notebookId)
            return row;
    }
    return -1;
}

void TestMainWindowWiring::storedChangeReloadsTheShownNote()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Before")});
    QVERIFY(m_fixture->showWindow(noteId));
    // The write goes straight to the repository with no edits pending in the editor, as a pull
    // would.
    storeBody(noteId, QStringLiteral("Pulled from the server"));
    // QTRY_COMPARE spins the event loop until the text matches or the timeout ends, because the
    // reload comes later than the write.
    QTRY_COMPARE(editor()->toPlainText(), QStringLiteral("Pulled from the server"));
    // The reloaded text must count as loaded, not typed; otherwise it would be saved back as an
    // edit.
    QVERIFY(!editor()->isModified());
}

// Whichever comes first, the reload check or the autosave pause, the edits are stored over
// the pulled text, which is kept as a note of its own; the editor keeps them throughout.
void TestMainWindowWiring::storedChangeNeverReplacesUnsavedEdits()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Before")});
    QVERIFY(m_fixture->showWindow(noteId));
    // Leaves the editor modified ("Before typing") before the outside write arrives.
    m_fixture->typeAtEnd(QStringLiteral(" typing"));
    storeBody(noteId, QStringLiteral("Pulled from the server"));
    // Waits until the store holds the typed text: "Before" plus " typing".
    QTRY_COMPARE(m_fixture->note(noteId).title(), QStringLiteral("Before typing"));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Before typing"));
    QCOMPARE(editor()->noteId(), noteId);
    // Collects the titles of every note the repository returns, so the pulled text can be found
    // under its own note.
    QStringList titles;
    for (const Note &note : m_fixture->state()->notes()->getAll())
        titles << note.title();
    QVERIFY(titles.contains(QStringLiteral("Pulled from the server")));
}

void TestMainWindowWiring::announcedChange_data()
{
    // fromThisWindow picks which writer tags the change; editsWaiting types " typed" before it.
    QTest::addColumn<bool>("fromThisWindow");
    QTest::addColumn<bool>("editsWaiting");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedStored");
    // Nothing pending: the editor takes the other writer's text and the store keeps it.
    QTest::newRow("from a note window: reloaded") << false << false << "Written elsewhere"
                                                  << "Written elsewhere";
    // With " typed" pending, the editor keeps "Mine typed" and that text is stored over the other
    // write.
    QTest::newRow("from a note window, edits waiting: the edits are stored, not replaced")
        << false << true << "Mine typed"
        << "Mine typed";
    // A change tagged with this window's own controller is taken as one of its saves: the editor
    // keeps "Mine" and the store keeps the other text.
    QTest::newRow("from this window: ignored") << true << false << "Mine"
                                               << "Written elsewhere";
}

void TestMainWindowWiring::announcedChange()
{
    QFETCH(bool, fromThisWindow);
    QFETCH(bool, editsWaiting);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedStored);

    const QString noteId = m_fixture->addNote({QStringLiteral("Mine")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    if (editsWaiting)
        m_fixture->typeAtEnd(QStringLiteral(" typed"));
    // Stored as the change of a note window, or as one of the window's own saves: those are
    // its note controller's.
    QObject noteWindow;
    // The pointer serves only as a tag that tells writers apart; it is cast to const void * so
    // both choices have one type.
    const void *writer =
        fromThisWindow ? static_cast<const void *>(window->notePane()->controller()) : &noteWindow;
    {
        // The scope lasts for this block only, so the change made by storeBody inside it is
        // announced with the User origin and this writer.
        const ChangeScope scope(m_fixture->state()->notes()->database(), ChangeOrigin::User,
                                writer);
        storeBody(noteId, QStringLiteral("Written elsewhere"));
    }

    // Compared at once, with no waiting: by the time the scope closes, the editor has already
    // reloaded or ignored the change.
    QCOMPARE(editor()->toPlainText(), expectedText);
    // Edits waiting are stored once the other write is over.
    QTRY_COMPARE(m_fixture->note(noteId).title(), expectedStored);
    // Checked again after the store settles, so storing the waiting edits did not reload the
    // editor over them.
    QCOMPARE(editor()->toPlainText(), expectedText);
}

void TestMainWindowWiring::noteWindowOnTheSameNoteKeepsTheNewerText()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Shared text")});
    QVERIFY(m_fixture->showWindow(noteId));
    // Opens a second view of the same note in its own window, beside the main window's editor.
    m_fixture->noteWindows()->open(noteId);
    QVERIFY(m_fixture->noteWindows()->isOpen(noteId));

    // Typed in the main window and saved by its pause.
    QSignalSpy saved(editor(), &NoteEditor::noteModified);
    m_fixture->typeAtEnd(QStringLiteral(" from the main window"));
    // The pause is a second; a busy machine may take longer to get to it.
    QVERIFY(saved.wait(20000));
    // The title is the first line, so it shows that the save reached the store.
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Shared text from the main window"));
    NoteEditor *noteWindowEditor = nullptr;
    // Finds the note window's editor among top-level widgets; if there were several note windows
    // the last one found would win, but only one is open here.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<NoteWindow *>(widget))
            noteWindowEditor = widget->findChild<NoteEditor *>();
    }
    QVERIFY(noteWindowEditor);
    // The note window's editor must already show the main window's saved text.
    QCOMPARE(noteWindowEditor->toPlainText(), QStringLiteral("Shared text from the main window"));

    // The note window heard of the save: closing it writes nothing older back.
    m_fixture->noteWindows()->closeAll();
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Shared text from the main window"));
}

void TestMainWindowWiring::noteTrashedElsewhere()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Going")});
    QVERIFY(m_fixture->showWindow(noteId));
    // The typing is still unsaved when the note is soft-deleted.
    m_fixture->typeAtEnd(QStringLiteral(" away"));
    // softDelete marks the note as deleted and leaves it in the store, which is why note() can
    // still read it below.
    QVERIFY(m_fixture->state()->notes()->softDelete(noteId));
    // Let go once the move is over.
    QTRY_VERIFY(editor()->noteId().isEmpty());
    // The header bar's first push button is the notebook chip, whose text other slots compare with
    // the notebook name; it is disabled once no note is shown.
    QVERIFY(!headerBar()->findChild<QPushButton *>()->isEnabled());
    // What was typed went into the trashed note.
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Going away"));
    QVERIFY(m_fixture->note(noteId).isDeleted());
}

void TestMainWindowWiring::noteChosenInSearchWindowIsFollowed()
{
    // The third argument of addNote is passed as 10 and 20 here and in the context-menu slots so
    // the notes differ in it.
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    QVERIFY(m_fixture->showWindow(first));
    // Leaves an unsaved edit on the first note before switching away.
    m_fixture->typeAtEnd(QStringLiteral(" changed"));

    // Choosing in the search window must move editor, current note and list selection to the
    // second note together.
    QVERIFY(m_fixture->chooseInSearchWindow(QStringLiteral("Second"), second));
    QCOMPARE(editor()->noteId(), second);
    QCOMPARE(m_fixture->state()->currentNoteId(), second);
    QCOMPARE(list()->selectedNoteId(), second);
    // Leaving the first note stored its pending edit: "First" plus " changed".
    QCOMPARE(m_fixture->note(first).title(), QStringLiteral("First changed"));
    // The switch away also left exactly one snapshot of the first note.
    QCOMPARE(m_fixture->state()->snapshots()->getByNoteId(first).size(), 1);
}

void TestMainWindowWiring::droppedNoteMovesAndKeepsItsRow()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString noteId = m_fixture->addNote({QStringLiteral("Drag me")});
    m_fixture->addNote({QStringLiteral("Stay")});
    QVERIFY(m_fixture->showWindow(noteId));
    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    // The row is looked up by id rather than assumed, since the sidebar order comes from the
    // widget.
    const int workRow = sidebarRowOf(work);
    QVERIFY(workRow > 0);

    // What a drag from the list carries, dropped on the notebook's row.
    QMimeData data;
    // The payload is the note id as UTF-8 under the list's drag MIME type, the same data the list
    // puts on a real drag.
    data.setData(QLatin1String(NoteDragFormat::MimeType), noteId.toUtf8());
    // Centre of the notebook's row, so all three events land on that row.
    const QPoint position = sidebar->visualItemRect(sidebar->item(workRow)).center();
    // Enter, move and drop are sent to the viewport in this order, as a real drag arrives there.
    QDragEnterEvent enter(position, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &enter);
    QDragMoveEvent move(position, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &move);
    QDropEvent drop(QPointF(position), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar->viewport(), &drop);

    // Read at once after the drop event, so the move is stored before sendEvent returns.
    QCOMPARE(m_fixture->note(noteId).notebookId, work);
    // All Notes still lists it, selected; only its notebook changed.
    QVERIFY(m_fixture->listedIds().contains(noteId));
    QCOMPARE(list()->selectedNoteId(), noteId);
    QCOMPARE(editor()->noteId(), noteId);
    // Polled because the chip's text follows the change later.
    QTRY_COMPARE(headerBar()->findChild<QPushButton *>()->text(), QStringLiteral("Work"));
}

void TestMainWindowWiring::copyCommands()
{
    // Two lines: "Heading" and "Text". Typing at the end adds to the second.
    const QString noteId = m_fixture->addNote({QStringLiteral("Heading"), QStringLiteral("Text")});
    QVERIFY(m_fixture->showWindow(noteId));
    QClipboard *clipboard = QGuiApplication::clipboard();

    m_fixture->typeAtEnd(QStringLiteral(" more"));
    emit headerBar()->copyAsPlainTextRequested();
    // Plain text joins the lines with one line feed and adds none at the end: "Heading\nText
    // more".
    QCOMPARE(clipboard->text(), QStringLiteral("Heading\nText more"));
    // Plain text copies the editor's text without saving.
    QVERIFY(editor()->isModified());
    // Still version 1: the note was added at 1 and nothing has saved it yet.
    QCOMPARE(m_fixture->note(noteId).version, 1);

    // Markdown saves first, so the copy has what was just typed.
    emit headerBar()->copyAsMarkdownRequested();
    QVERIFY(clipboard->text().contains(QLatin1String("Text more")));
    // One save, so the version rises from 1 to 2.
    QCOMPARE(m_fixture->note(noteId).version, 2);

    emit headerBar()->copyAsHtmlRequested();
    // Read right after the command, so the clipboard was filled before the emit returned.
    const QMimeData *copied = clipboard->mimeData();
    QVERIFY(copied->hasHtml());
    QVERIFY(copied->html().contains(QLatin1String("Text more")));
    // A '<' proves the HTML part holds markup and not the plain text.
    QVERIFY(copied->html().contains(QLatin1Char('<')));
    // The plain part is the Markdown.
    QCOMPARE(copied->text(), QStringLiteral("Heading\n\nText more\n"));
}

void TestMainWindowWiring::moveShownNote_data()
{
    // choose false cancels the dialog; true picks the Work notebook and accepts.
    QTest::addColumn<bool>("choose");
    QTest::newRow("cancelled: stays") << false;
    QTest::newRow("another notebook chosen: moved") << true;
}

void TestMainWindowWiring::moveShownNote()
{
    QFETCH(bool, choose);
    const QString home = m_fixture->addNotebook(QStringLiteral("Home"));
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    // The note starts in Home, so a cancelled dialog must leave Home in place.
    const QString noteId = m_fixture->addNote({QStringLiteral("Movable")}, home);
    QVERIFY(m_fixture->showWindow(noteId));

    // Registered before the emit, because the modal dialog runs its own loop and only the callback
    // can act while it is open.
    NotesTest::onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<MoveToNotebookDialog *>(modal);
        QVERIFY(dialog);
        // Returns without choosing or accepting, so this row takes the cancelled path.
        if (!choose)
            return;
        auto *rows = dialog->findChild<QListWidget *>();
        for (int row = 0; row < rows->count(); ++row) {
            // Rows hold notebook ids under Qt::UserRole; the loop goes on after a match, but only
            // one row carries Work's id.
            if (rows->item(row)->data(Qt::UserRole).toString() == work)
                rows->setCurrentRow(row);
        }
        dialog->accept();
    });
    // The dialog runs and closes while this emit runs, so the note is read at once afterward.
    emit headerBar()->moveToNotebookRequested();
    QCOMPARE(m_fixture->note(noteId).notebookId, choose ? work : home);
    // Polled because the chip text is refreshed later than the store.
    QTRY_COMPARE(headerBar()->findChild<QPushButton *>()->text(),
                 choose ? QStringLiteral("Work") : QStringLiteral("Home"));
}

void TestMainWindowWiring::noteContextMenu()
{
    // The '&' in the name tests how the menu shows it.
    const QString work = m_fixture->addNotebook(QStringLiteral("Work & Play"));
    const QString shown = m_fixture->addNote({QStringLiteral("Shown")}, QString(), 10);
    // The other note sits in the only notebook, so the move submenu's one entry is that notebook.
    const QString other = m_fixture->addNote({QStringLiteral("Other")}, work, 20);
    QVERIFY(m_fixture->showWindow(shown));

    QStringList items;
    QStringList notebookItems;
    bool checked = false;
    // Registered before the request; the callback reads the menu while it is open.
    NotesTest::onNextPopup([&](QMenu *menu) {
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("---") : action->text());
        // Index 1 is the Move to Notebook action, as the expected list of items shows.
        QMenu *moveMenu = menu->actions().at(1)->menu();
        QVERIFY(moveMenu);
        for (QAction *action : moveMenu->actions()) {
            notebookItems << action->text();
            // Overwritten for each action, so it holds the check state of the last one, here the
            // only notebook, which holds this note.
            checked = action->isChecked();
        }
        // Trashing a note that is not shown leaves the editor alone.
        NotesTest::triggerMenuItem(menu, QStringLiteral("Move to Trash"));
    });
    // The point only places the menu; the note id chooses which note the menu acts on.
    emit list()->noteContextMenuRequested(other, QPoint(10, 10));
    QCOMPARE(items,
             (QStringList{"Open in New Window", "Move to Notebook", "---", "Move to Trash"}));
    // A notebook name is shown as it is, its '&' no shortcut.
    QCOMPARE(notebookItems, QStringList{"Work && Play"});
    // The note's own notebook is the one shown checked.
    QVERIFY(checked);
    QVERIFY(m_fixture->note(other).isDeleted());
    QCOMPARE(editor()->noteId(), shown);

    // Choosing a notebook in the submenu moves the note there.
    NotesTest::onNextPopup([&](QMenu *menu) {
        QMenu *moveMenu = menu->actions().at(1)->menu();
        // The first and only submenu entry is "Work & Play".
        moveMenu->actions().first()->trigger();
        // Closes the menu itself, since the triggered entry is in the submenu.
        menu->close();
    });
    emit list()->noteContextMenuRequested(shown, QPoint(10, 10));
    QCOMPARE(m_fixture->note(shown).notebookId, work);

    // Open in New Window.
    NotesTest::onNextPopup([](QMenu *menu) {
        NotesTest::triggerMenuItem(menu, QStringLiteral("Open in New Window"));
    });
    emit list()->noteContextMenuRequested(shown, QPoint(10, 10));
    QVERIFY(m_fixture->noteWindows()->isOpen(shown));
}

// A right click neither shows the note under the cursor nor switches to the notebook under
// it; the menu that opens acts on that row all the same.
void TestMainWindowWiring::rightClickActsOnTheRowClicked()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString shown = m_fixture->addNote({QStringLiteral("Shown")}, QString(), 10);
    const QString other = m_fixture->addNote({QStringLiteral("Other")}, QString(), 20);
    QVERIFY(m_fixture->showWindow(shown));
    // listedIds is in list order, so row 1 is the other note.
    QCOMPARE(m_fixture->listedIds(), (QStringList{shown, other}));

    NotesTest::onNextPopup(
        [](QMenu *menu) { NotesTest::triggerMenuItem(menu, QStringLiteral("Move to Trash")); });
    // A real right click at row 1's centre, with the shown note still open.
    NotesTest::rightClick(list()->viewport(), list()->rowRect(1).center());
    QVERIFY(m_fixture->note(other).isDeleted());
    QCOMPARE(editor()->noteId(), shown);
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Shown"));
    QCOMPARE(m_fixture->state()->currentNoteId(), shown);
    // Polled because the list drops the trashed note later.
    QTRY_COMPARE(m_fixture->listedIds(), QStringList{shown});

    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    const int workRow = sidebarRowOf(work);
    QVERIFY(workRow > 0);
    QStringList items;
    NotesTest::onNextPopup([&items](QMenu *menu) {
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("---") : action->text());
        menu->close();
    });
    // A real right click on the Work row of the sidebar.
    NotesTest::rightClick(sidebar->viewport(),
                          sidebar->visualItemRect(sidebar->item(workRow)).center());
    QCOMPARE(items, (QStringList{"Rename Notebook…", "---", "Delete Notebook"}));
    // The current row and notebook are unchanged; row 0 has an empty notebook id.
    QCOMPARE(sidebar->currentRow(), 0);
    QCOMPARE(m_fixture->state()->currentNotebookId(), QString());
    QCOMPARE(m_fixture->listedIds(), QStringList{shown});
}

void TestMainWindowWiring::includeInTodos()
{
    const QString noteId =
        m_fixture->addNote({QStringLiteral("Tasks"), QStringLiteral("TODO: sort the mail")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    // Opens the to-do window as a top-level window, found below by its title.
    window->showTodosWindow();
    QListView *todos = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("To-Dos — Zentrio Notes"))
            todos = widget->findChild<QListView *>();
    }
    QVERIFY(todos);
    QCOMPARE(todos->model()->rowCount(), 1);

    // The store announces the setting; the open to-do window follows it.
    QVERIFY(m_fixture->state()->notes()->includeInTodos(noteId));
    // Emitting the toggle as the header bar would writes the setting to the store at once, as the
    // next check shows.
    emit headerBar()->includeInTodosToggled(false);
    QVERIFY(!m_fixture->state()->notes()->includeInTodos(noteId));
    // Polled because the to-do window follows the store's announcement later.
    QTRY_COMPARE(todos->model()->rowCount(), 0);
    emit headerBar()->includeInTodosToggled(true);
    QTRY_COMPARE(todos->model()->rowCount(), 1);
}

void TestMainWindowWiring::notebookChipOpensTheNotebook()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString noteId = m_fixture->addNote({QStringLiteral("In work")}, work);
    // A note in no notebook, so All Notes lists two.
    m_fixture->addNote({QStringLiteral("Elsewhere")});
    QVERIFY(m_fixture->showWindow(noteId));
    QCOMPARE(m_fixture->listedIds().size(), 2);

    emit headerBar()->notebookChipClicked();
    // The chip makes the note's notebook current and selects it in the sidebar.
    QCOMPARE(m_fixture->state()->currentNotebookId(), work);
    QCOMPARE(m_fixture->listedIds(), QStringList{noteId});
    QCOMPARE(m_fixture->part<NotebookListWidget>("notebookList")->selectedNotebookId(), work);
}

void TestMainWindowWiring::listOpensNotesAndTheTrash()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Double")});
    QVERIFY(m_fixture->showWindow(noteId));
    // A double click opens the note in its own window.
    emit list()->noteDoubleClicked(noteId);
    QVERIFY(m_fixture->noteWindows()->isOpen(noteId));

    // Return on a row gives the editor the keyboard focus.
    m_fixture->window()->activateWindow();
    list()->setFocus();
    // Activation here stands for Return pressed on the row.
    emit list()->noteActivated(noteId);
    QTRY_VERIFY(editor()->hasFocus());

    // Emitted as the sidebar would when its Trash row is chosen.
    emit m_fixture->part<NotebookListWidget>("notebookList")->trashSelected();
    bool trashShown = false;
    for (QWidget *widget : QApplication::topLevelWidgets())
        trashShown |=
            widget->isVisible() && widget->windowTitle() == QStringLiteral("Trash — Zentrio Notes");
    QVERIFY(trashShown);
}

// QTEST_MAIN builds the application object the widgets need and runs every private slot in order.
QTEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindow_wiring.moc"
