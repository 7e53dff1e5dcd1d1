// SPDX-License-Identifier: MIT
// The main window's commands on whole notebooks: create, rename and delete, and the
// notebook rows' context menu.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>

#include <memory>

using NotesTest::MainWindowFixture;
using NotesTest::MessageBoxSeen;

// Each test slot gets a fresh fixture from init and loses it in cleanup, so notebooks, notes,
// windows and queued dialog answers never carry over between slots or data rows.
class TestMainWindowNotebooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newNotebook();
    void newNotebookCancelled();
    void rename_data();
    void rename();
    void deleteNotebook_data();
    void deleteNotebook();
    void refusedWriteIsShown_data();
    void refusedWriteIsShown();
    void contextMenu();
    void sidebarListAndEditorAgree();
    void restartShowsAListedNote_data();
    void restartShowsAListedNote();

private:
    // Looks up the sidebar by its object name on every call, so it always reaches the widget of
    // the window that is shown now.
    NotebookListWidget *sidebar() const
    {
        return m_fixture->part<NotebookListWidget>("notebookList");
    }
    /// Answers the next name dialog with `name`, or cancels it when `name` is null.
    static void answerNameDialog(const QString &name, QString *title = nullptr,
                                 QString *shownName = nullptr);
    // Gathers the text of every QLabel anywhere under the status bar, in no set order, so callers
    // check with contains rather than by position.
    QStringList statusTexts() const;
    /// Clicks the sidebar's row of that name, as the user does.
    void clickRow(const QString &name) const;
    /// The name of the sidebar's current row.
    QString currentRowName() const;
    NoteEditor *editor() const { return m_fixture->part<NoteEditor>("editor"); }

    // Owned here, created in init and destroyed in cleanup; a null pointer between the two.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowNotebooks::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    // A failed QVERIFY in init fails the slot about to run, so no test body runs against a
    // half-built state.
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowNotebooks::cleanup()
{
    // Destroys the fixture, and with it its window and store, before the next init builds new
    // ones.
    m_fixture.reset();
}

void TestMainWindowNotebooks::answerNameDialog(const QString &name, QString *title,
                                               QString *shownName)
{
    // The handler is queued before the command that opens the dialog, because that dialog is modal
    // and the command does not return until it closes. The pointers are locals of the calling
    // test, which is still inside that command while the dialog is open.
    NotesTest::onNextModal([name, title, shownName](QWidget *widget) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        auto *field = widget->findChild<QLineEdit *>();
        // A modal that is not a dialog with a line edit is left unanswered and nothing is
        // recorded.
        if (!dialog || !field)
            return;
        // Title and field are read before the field is overwritten, so shownName holds the name
        // the dialog opened with, for example "Work" when renaming.
        if (title)
            *title = dialog->windowTitle();
        if (shownName)
            *shownName = field->text();
        // Only a null string cancels. An empty but non-null string would be typed in and accepted.
        if (name.isNull()) {
            dialog->reject();
            return;
        }
        field->setText(name);
        dialog->accept();
    });
}

QStringList TestMainWindowNotebooks::statusTexts() const
{
    QStringList texts;
    for (QLabel *label : m_fixture->window()->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

void TestMainWindowNotebooks::clickRow(const QString &name) const
{
    for (int row = 0; row < sidebar()->count(); ++row) {
        QListWidgetItem *item = sidebar()->item(row);
        if (item->data(NotebookListWidget::NameRole).toString() == name) {
            // Clicks the centre of the row's rectangle on the viewport, so the click goes through
            // the list's own mouse handling just as a user's click would.
            QTest::mouseClick(sidebar()->viewport(), Qt::LeftButton, {},
                              sidebar()->visualItemRect(item).center());
            return;
        }
    }
    // QFAIL returns from this helper, not from the calling test.
    QFAIL(qPrintable(QStringLiteral("no row ") + name));
}

QString TestMainWindowNotebooks::currentRowName() const
{
    const QListWidgetItem *current = sidebar()->currentItem();
    // With no current row the result is a null string.
    return current ? current->data(NotebookListWidget::NameRole).toString() : QString();
}

void TestMainWindowNotebooks::newNotebook()
{
    // A loose note already exists, so an empty list afterwards shows that the list switched to the
    // new notebook rather than having been empty all along.
    m_fixture->addNote({QStringLiteral("Loose")});
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);

    QString title;
    // The padded answer checks trimming: "  Travel  " must be stored as "Travel".
    answerNameDialog(QStringLiteral("  Travel  "), &title);
    // Emitting the sidebar's signal runs the command synchronously, so the queued answer has
    // already been used when the checks below run.
    emit sidebar()->newNotebookRequested();
    QCOMPARE(title, QStringLiteral("New Notebook"));

    const QList<Notebook> notebooks = m_fixture->state()->notebooks()->getAll();
    QCOMPARE(notebooks.size(), 1);
    const Notebook created = notebooks.first();
    QCOMPARE(created.name, QStringLiteral("Travel"));
    // A new notebook has equal created and updated times, version 1 and Pending sync status.
    QCOMPARE(created.createdAt, created.updatedAt);
    QCOMPARE(created.version, 1);
    QCOMPARE(created.syncStatus, SyncStatus::Pending);
    // The new notebook is shown, empty, and marked in the sidebar.
    QCOMPARE(m_fixture->state()->currentNotebookId(), created.id);
    QVERIFY(m_fixture->listedIds().isEmpty());
    // The status bar reads as the name followed by the note count, here "Travel (0 notes)".
    QVERIFY(statusTexts().contains(QStringLiteral("Travel (0 notes)")));
    QCOMPARE(sidebar()->selectedNotebookId(), created.id);
}

void TestMainWindowNotebooks::newNotebookCancelled()
{
    QVERIFY(m_fixture->showWindow());
    // A null string cancels the dialog, so no notebook may be stored and none may become current.
    answerNameDialog(QString());
    emit sidebar()->newNotebookRequested();
    QVERIFY(m_fixture->state()->notebooks()->getAll().isEmpty());
    QVERIFY(m_fixture->state()->currentNotebookId().isEmpty());
}

void TestMainWindowNotebooks::rename_data()
{
    // A null answer means the dialog is cancelled.
    QTest::addColumn<QString>("answer"); ///< null: cancelled
    QTest::addColumn<bool>("written");
    QTest::newRow("new name: written") << "Office" << true;
    // Giving back the unchanged name must write nothing, in the same way as cancelling.
    QTest::newRow("same name: nothing written") << "Work" << false;
    QTest::newRow("cancelled: nothing written") << QString() << false;
}

void TestMainWindowNotebooks::rename()
{
    QFETCH(QString, answer);
    QFETCH(bool, written);
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    Notebook synced = *m_fixture->state()->notebooks()->getById(notebookId);
    // Marks the notebook as Synced, so any write can be seen by its status turning back to
    // Pending.
    synced.syncStatus = SyncStatus::Synced;
    QVERIFY(m_fixture->state()->notebooks()->update(synced));
    // Read again after that update, so the baseline version and time already include it.
    const Notebook before = *m_fixture->state()->notebooks()->getById(notebookId);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);

    QString title;
    QString shownName;
    answerNameDialog(answer, &title, &shownName);
    window->renameNotebook(notebookId);
    QCOMPARE(title, QStringLiteral("Rename Notebook"));
    // The dialog opens filled with the current name.
    QCOMPARE(shownName, QStringLiteral("Work"));

    const Notebook after = *m_fixture->state()->notebooks()->getById(notebookId);
    // No write: name, version, sync status and updated time must all be exactly what they were.
    if (!written) {
        QCOMPARE(after.name, before.name);
        QCOMPARE(after.version, before.version);
        QCOMPARE(after.syncStatus, SyncStatus::Synced);
        QCOMPARE(after.updatedAt, before.updatedAt);
        return;
    }
    QCOMPARE(after.name, answer);
    // One write adds exactly one to the version, for example 2 becomes 3.
    QCOMPARE(after.version, before.version + 1);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    // Compared with >= because two writes close together can carry the same timestamp.
    QVERIFY(after.updatedAt >= before.updatedAt);
    QCOMPARE(after.createdAt, before.createdAt);
}

void TestMainWindowNotebooks::deleteNotebook_data()
{
    QTest::addColumn<int>("answer");
    // The answers are stored as int because that is the type of the data column.
    QTest::newRow("No changes nothing") << int(QMessageBox::No);
    QTest::newRow("Yes deletes") << int(QMessageBox::Yes);
}

void TestMainWindowNotebooks::deleteNotebook()
{
    QFETCH(int, answer);
    const bool deleting = answer == QMessageBox::Yes;
    // A name that reads as markup is shown as the text it is.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("<i>Old</i> stuff"));
    const QStringList kept{m_fixture->addNote({QStringLiteral("One")}, notebookId),
                           m_fixture->addNote({QStringLiteral("Two")}, notebookId),
                           m_fixture->addNote({QStringLiteral("Three")}, notebookId)};
    const QString trashed = m_fixture->addNote({QStringLiteral("Trashed")}, notebookId);
    // The fourth note is put in the trash first, so the test can check that deleting leaves
    // trashed notes where they were.
    QVERIFY(m_fixture->state()->notes()->softDelete(trashed));
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    // The notebook being deleted is the one shown, so a Yes answer has to switch the view
    // somewhere else.
    window->switchNotebook(notebookId);

    // The spy is created after setup, so it counts only the signals sent by the delete.
    QSignalSpy notesChanged(m_fixture->state(), &AppState::notesChanged);
    MessageBoxSeen seen;
    // Records the title, text and text format of the next message box and answers it with the
    // row's button.
    NotesTest::answerNextMessageBox(answer, &seen);
    window->deleteNotebook(notebookId);
    QCOMPARE(seen.title, QStringLiteral("Delete Notebook"));
    QCOMPARE(seen.text,
             QStringLiteral("Delete \"<i>Old</i> stuff\"? Its notes will move to All Notes."));
    QCOMPARE(seen.format, Qt::PlainText);

    const std::optional<Notebook> notebook = m_fixture->state()->notebooks()->getById(notebookId);
    // The notebook can still be read after a Yes answer and is only marked deleted, so the
    // dereference holds in both rows.
    QCOMPARE(notebook->isDeleted(), deleting);
    for (const QString &noteId : kept)
        QCOMPARE(m_fixture->note(noteId).notebookId, deleting ? QString() : notebookId);
    // A trashed note keeps the notebook it was in.
    QCOMPARE(m_fixture->note(trashed).notebookId, notebookId);
    if (!deleting) {
        QCOMPARE(m_fixture->state()->currentNotebookId(), notebookId);
        return;
    }
    // All Notes is shown, with the notes that were in the notebook.
    QVERIFY(m_fixture->state()->currentNotebookId().isEmpty());
    for (const QString &noteId : kept) {
        QVERIFY(m_fixture->listedIds().contains(noteId));
        // Each moved note is marked Pending, since its notebook field changed.
        QCOMPARE(m_fixture->note(noteId).syncStatus, SyncStatus::Pending);
    }
    // The moves are announced once, not once per note.
    QCOMPARE(notesChanged.count(), 1);
    // The deleted notebook has no row left in the sidebar.
    for (int row = 0; row < sidebar()->count(); ++row)
        QVERIFY(sidebar()->item(row)->data(NotebookListWidget::NotebookIdRole).toString() !=
                notebookId);
}

void TestMainWindowNotebooks::refusedWriteIsShown_data()
{
    QTest::addColumn<QString>("command");
    // The SQLite trigger event clause, such as "UPDATE ON notes", that the refusing trigger is
    // attached to.
    QTest::addColumn<QString>("refused"); ///< the writes a full disk refuses
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notesMoved");
    QTest::newRow("new") << "new"
                         << "INSERT ON notebooks"
                         << "Notebook Not Created"
                         << "The notebook \"Travel\" could not be created." << false;
    QTest::newRow("rename") << "rename"
                            << "UPDATE ON notebooks"
                            << "Notebook Not Renamed"
                            << "The notebook could not be renamed. It keeps its name." << false;
    // For delete, which write is refused decides what happened to the notes. If the notes update
    // fails, the notes stay. If only the notebook update fails, the notes have already moved. So
    // the notes move before the notebook is marked.
    QTest::newRow("delete: its notes refused")
        << "delete"
        << "UPDATE ON notes"
        << "Notebook Not Deleted"
        << "The notebook could not be deleted. It keeps its notes." << false;
    QTest::newRow("delete: the notebook refused")
        << "delete"
        << "UPDATE ON notebooks"
        << "Notebook Not Deleted"
        << "The notebook could not be deleted. Its notes moved to All Notes." << true;
}

// A notebook command whose write the store refuses says so, and the notebooks stay as
// they are stored.
void TestMainWindowNotebooks::refusedWriteIsShown()
{
    QFETCH(QString, command);
    QFETCH(QString, refused);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, notesMoved);
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString noteId = m_fixture->addNote({QStringLiteral("One")}, notebookId);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    window->switchNotebook(notebookId);
    // Uses the repository's own connection, because a TEMP trigger exists only on the connection
    // that created it.
    QSqlQuery refuse(m_fixture->state()->notes()->database()->db());
    // Fills %1 with the row's clause, giving for example "BEFORE INSERT ON notebooks".
    // RAISE(ABORT) then makes each matching statement fail with the message 'disk full'.
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE %1 BEGIN "
                                       "SELECT RAISE(ABORT, 'disk full'); END")
                            .arg(refused)));

    MessageBoxSeen seen;
    if (command == QLatin1String("delete")) {
        // The question first, then the failure.
        NotesTest::onNextModal([&seen](QWidget *widget) {
            NotesTest::answerNextMessageBox(QMessageBox::Ok, &seen);
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                box->button(QMessageBox::Yes)->click();
        });
        window->deleteNotebook(notebookId);
    } else {
        // For new and rename, "Travel" is typed into the name dialog. The failure box that follows
        // is answered with Ok.
        NotesTest::onNextModal([&seen](QWidget *widget) {
            NotesTest::answerNextMessageBox(QMessageBox::Ok, &seen);
            widget->findChild<QLineEdit *>()->setText(QStringLiteral("Travel"));
            qobject_cast<QDialog *>(widget)->accept();
        });
        if (command == QLatin1String("new"))
            emit sidebar()->newNotebookRequested();
        else
            window->renameNotebook(notebookId);
    }
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);

    // Drops the trigger so the checks below and the teardown run against a store that accepts
    // writes again.
    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse")));
    const QList<Notebook> notebooks = m_fixture->state()->notebooks()->getAll();
    QCOMPARE(notebooks.size(), 1);
    QCOMPARE(notebooks.first().name, QStringLiteral("Work"));
    QVERIFY(!notebooks.first().isDeleted());
    // Only in the row where the notebook update is refused are the notes already out of the
    // notebook.
    QCOMPARE(m_fixture->note(noteId).notebookId, notesMoved ? QString() : notebookId);
    // In every row the refused notebook stays current.
    QCOMPARE(m_fixture->state()->currentNotebookId(), notebookId);
}

void TestMainWindowNotebooks::contextMenu()
{
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    QVERIFY(m_fixture->showWindow());

    QStringList items;
    // Records the menu's entries in order, with each separator written as "---". Then it picks
    // Rename, whose dialog is cancelled by the answer queued below.
    NotesTest::onNextPopup([&items](QMenu *menu) {
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("---") : action->text());
        NotesTest::triggerMenuItem(menu, QStringLiteral("Rename Notebook…"));
    });
    // Cancel the rename the menu opens.
    answerNameDialog(QString());
    // The popup handler is called synchronously while the menu is open, so items is filled once
    // this emit returns.
    emit sidebar()->notebookContextMenuRequested(notebookId, QPoint(20, 20));
    // No sharing entry: sharing a notebook is not offered yet.
    QCOMPARE(items, (QStringList{"Rename Notebook…", "---", "Delete Notebook"}));

    NotesTest::onNextPopup(
        [](QMenu *menu) { NotesTest::triggerMenuItem(menu, QStringLiteral("Delete Notebook")); });
    // The Yes answer is queued before the menu triggers Delete, because the confirmation box opens
    // during that trigger.
    NotesTest::answerNextMessageBox(QMessageBox::Yes);
    emit sidebar()->notebookContextMenuRequested(notebookId, QPoint(20, 20));
    // The context-menu delete goes through the same confirmation and marks the notebook deleted.
    QVERIFY(m_fixture->state()->notebooks()->getById(notebookId)->isDeleted());
}

void TestMainWindowNotebooks::sidebarListAndEditorAgree()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString report = m_fixture->addNote({QStringLiteral("Report")}, work, 10);
    const QString loose = m_fixture->addNote({QStringLiteral("Loose")}, QString(), 20);
    // The window opens with the loose note shown, so the sidebar starts on All Notes.
    QVERIFY(m_fixture->showWindow(loose));
    QCOMPARE(editor()->noteId(), loose);
    QCOMPARE(currentRowName(), QStringLiteral("All Notes"));

    // The trash opens in its own window: the sidebar keeps marking the list shown.
    clickRow(QStringLiteral("Trash"));
    QWidget *trash = nullptr;
    // Finds the trash window by its title; if several windows match, the last one found is kept.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("Trash — Zentrio Notes"))
            trash = widget;
    }
    QVERIFY(trash && trash->isVisible());
    QCOMPARE(currentRowName(), QStringLiteral("All Notes"));
    // Hidden so the trash window does not stay on top for the clicks that follow.
    trash->hide();

    // A notebook that does not hold the note shown: its own first note is shown.
    clickRow(QStringLiteral("Work"));
    QCOMPARE(currentRowName(), QStringLiteral("Work"));
    // The loose note is not in Work, so Work's own note is shown in the editor and selected in the
    // list.
    QCOMPARE(editor()->noteId(), report);
    QCOMPARE(m_fixture->part<NoteListWidget>("noteList")->selectedNoteId(), report);

    // A name asked for and not given: still Work.
    answerNameDialog(QString());
    // The New Notebook… row acts as a command: clicking it opens the name dialog and does not move
    // the current row.
    clickRow(QStringLiteral("New Notebook…"));
    QCOMPARE(currentRowName(), QStringLiteral("Work"));

    // A new, empty notebook: no note of another notebook beside its empty list.
    answerNameDialog(QStringLiteral("Travel"));
    clickRow(QStringLiteral("New Notebook…"));
    QCOMPARE(currentRowName(), QStringLiteral("Travel"));
    QVERIFY(m_fixture->listedIds().isEmpty());
    // The editor, the note list and the app state must all agree that no note is shown.
    QVERIFY(editor()->noteId().isEmpty());
    QVERIFY(m_fixture->state()->currentNoteId().isEmpty());
}

void TestMainWindowNotebooks::restartShowsAListedNote_data()
{
    QTest::addColumn<bool>("noteInNotebook");
    QTest::newRow("the last note, in the last notebook") << true;
    QTest::newRow("the last note, since moved elsewhere") << false;
}

void TestMainWindowNotebooks::restartShowsAListedNote()
{
    QFETCH(bool, noteInNotebook);
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString first = m_fixture->addNote({QStringLiteral("First")}, work, 10);
    const QString last = m_fixture->addNote({QStringLiteral("Last")}, work, 20);
    // Many notes, so that the first screen of the list is not the whole list.
    for (int i = 0; i < 80; ++i)
        m_fixture->addNote({QStringLiteral("Other %1").arg(i)}, work, 30 + i);
    // Makes Work the current notebook before the window opens, the way it would have been left by
    // an earlier run.
    m_fixture->state()->setCurrentNotebookId(work);
    if (!noteInNotebook)
        QVERIFY(m_fixture->state()->notes()->moveToNotebook(last, QString()));
    QVERIFY(m_fixture->showWindow(last));

    // When Last is no longer in Work, the note shown and selected must be First, a note of the
    // listed notebook.
    const QString shown = noteInNotebook ? last : first;
    QCOMPARE(editor()->noteId(), shown);
    auto *list = m_fixture->part<NoteListWidget>("noteList");
    QCOMPARE(list->selectedNoteId(), shown);
    QCOMPARE(currentRowName(), QStringLiteral("Work"));
    // Still so once the whole list has been read.
    QTRY_COMPARE(int(list->noteRowIds().size()), noteInNotebook ? 82 : 81);
    QCOMPARE(list->selectedNoteId(), shown);
}

QTEST_MAIN(TestMainWindowNotebooks)
#include "tst_mainwindow_notebooks.moc"
