// SPDX-License-Identifier: MIT
// The main window while the store refuses its writes: the edits stay shown and selected
// whatever the user does next, the window says so and tries again, and closing keeps them.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/writeturns.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/common/unsavededits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>

#include <memory>

using NotesTest::MainWindowFixture;

class TestMainWindowSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closingWithRefusedWriteKeepsTheText();
    void databaseHeldByAnotherProgram();
    void refusedWriteKeepsTheEdits_data();
    void refusedWriteKeepsTheEdits();
    void refusedMoveOrTrashIsReported_data();
    void refusedMoveOrTrashIsReported();

private:
    NoteEditor *editor() const { return m_fixture->part<NoteEditor>("editor"); }
    NoteListWidget *list() const { return m_fixture->part<NoteListWidget>("noteList"); }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowSaveFaults::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowSaveFaults::cleanup()
{
    m_fixture.reset();
}

// Closing the window while the store refuses the write keeps the text for the
// next start, where it is the note's body again.
void TestMainWindowSaveFaults::closingWithRefusedWriteKeepsTheText()
{
    const QString id = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    MainWindow *window = m_fixture->showWindow(id);
    QVERIFY(window);
    QSqlQuery refuse(m_fixture->state()->notes()->database()->db());
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bodies BEFORE UPDATE OF body "
                                       "ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());

    QVERIFY(window->close());
    QCOMPARE(QDir(UnsavedEdits::folder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("First"));

    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_bodies")));
    QCOMPARE(UnsavedEdits::restoreAll(m_fixture->state()), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("First typed"));
    QVERIFY(QDir(UnsavedEdits::folder()).entryList(QDir::Files).isEmpty());
}

// Another program holding the database's write lock: a save fails at once instead of
// holding the window for SQLite's whole wait, says so, keeps the edits, and is tried again
// until the lock is gone.
void TestMainWindowSaveFaults::databaseHeldByAnotherProgram()
{
    const QString id = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    MainWindow *window = m_fixture->showWindow(id);
    QVERIFY(window);
    Database otherProgram;
    QVERIFY(otherProgram.open(Platform::databasePath()));
    QSqlQuery hold(otherProgram.db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));

    // The window's connection waits only a moment for the lock, not the wait of the start,
    // and the wait is known to the writers that pause for such a one.
    QSqlQuery write(m_fixture->state()->notes()->database()->db());
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!write.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY2(waited.elapsed() < Database::StartUpBusyTimeoutMs / 2,
             qPrintable(QString::number(waited.elapsed())));
    QVERIFY(WriteTurns::lockWaitedForWithin(Database::StartUpBusyTimeoutMs));
    write.finish();

    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("First"));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("First typed"));
    const auto saveFailedShown = [window] {
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
            if (label->text().endsWith(QLatin1String("Save failed")))
                return true;
        }
        return false;
    };
    QVERIFY(saveFailedShown());

    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    QTRY_COMPARE(m_fixture->note(id).title(), QStringLiteral("First typed"));
    QTRY_VERIFY(!saveFailedShown());
}

void TestMainWindowSaveFaults::refusedWriteKeepsTheEdits_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("another note chosen in the list") << "select";
    QTest::newRow("another note clicked in the list") << "click";
    QTest::newRow("a new note asked for") << "new";
    QTest::newRow("the note trashed from its header bar") << "trash";
    QTest::newRow("the note trashed in another window") << "trashed elsewhere";
    QTest::newRow("another note chosen in the Search window") << "chosen in search";
}

// A write the store refuses (a full disk, a database locked by another program, a file
// made read-only) leaves the edits in the editor and says so; whatever the user does next,
// nothing replaces them, and once the store takes writes again they are stored.
void TestMainWindowSaveFaults::refusedWriteKeepsTheEdits()
{
    QFETCH(QString, then);
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    MainWindow *window = m_fixture->showWindow(first);
    QVERIFY(window);
    const QString storedBody = m_fixture->note(first).body;
    QSqlQuery refuse(m_fixture->state()->notes()->database()->db());
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bodies BEFORE UPDATE OF body "
                                       "ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    const auto wordsText = [window] {
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Words:")))
                return label->text();
        }
        return QString();
    };

    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());
    QCOMPARE(m_fixture->note(first).body, storedBody);
    QCOMPARE(wordsText(), QStringLiteral("Words: 2 \u00B7 Save failed"));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("The note could not be saved. Trying again..."));

    const auto highlighted = [this] {
        QStringList ids;
        for (const QModelIndex &index : list()->selectionModel()->selectedRows())
            ids << index.data(NoteListWidget::NoteIdRole).toString();
        return ids;
    };
    if (then == QLatin1String("select")) {
        list()->selectNote(second);
        QCOMPARE(list()->selectedNoteId(), first);
    } else if (then == QLatin1String("click")) {
        const int row = int(m_fixture->listedIds().indexOf(second));
        QVERIFY(row >= 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(row).center());
    } else if (then == QLatin1String("new")) {
        window->onNewNote();
        QCOMPARE(m_fixture->state()->notes()->getAll().size(), 2);
    } else if (then == QLatin1String("trash")) {
        NotesTest::answerNextMessageBox(QMessageBox::Yes);
        emit m_fixture->part<NoteHeaderBar>("headerBar")->deleteRequested();
        QVERIFY(!m_fixture->note(first).isDeleted());
    } else if (then == QLatin1String("trashed elsewhere")) {
        QVERIFY(m_fixture->state()->notes()->softDelete(first));
        // The window lets the note go once the move is over, and cannot: its edits are
        // refused.
        QCoreApplication::processEvents();
    } else {
        QVERIFY(m_fixture->chooseInSearchWindow(QStringLiteral("Second"), second));
    }
    QCOMPARE(editor()->noteId(), first);
    QCOMPARE(editor()->toPlainText(), QStringLiteral("First typed"));
    QVERIFY(wordsText().endsWith(QLatin1String("Save failed")));
    // The list highlights the note the editor shows, wherever it is still listed.
    if (then != QLatin1String("trashed elsewhere")) {
        QTRY_COMPARE(highlighted(), QStringList{first});
        QCOMPARE(list()->selectedNoteId(), first);
    }

    // The store takes writes again: the next try stores the edits.
    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_bodies")));
    QTRY_COMPARE(m_fixture->note(first).title(), QStringLiteral("First typed"));
    QTRY_COMPARE(wordsText(), QStringLiteral("Words: 2 \u00B7 Saved"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(editor()->noteId(), first);
    if (then == QLatin1String("select")) {
        list()->selectNote(second);
        QCOMPARE(editor()->noteId(), second);
    }
}

void TestMainWindowSaveFaults::refusedMoveOrTrashIsReported_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    const QString notMoved =
        QStringLiteral("The note could not be moved to \"Work\". It stays where it was.");
    QTest::newRow("dropped on the sidebar") << "drop" << notMoved;
    QTest::newRow("list's menu, move") << "menu move" << notMoved;
    QTest::newRow("list's menu, trash")
        << "menu trash" << QStringLiteral("The note could not be moved to the trash.");
}

// A note moved or trashed while another program holds the database stays where it was,
// and the user is told so, however the move was asked for.
void TestMainWindowSaveFaults::refusedMoveOrTrashIsReported()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString other = m_fixture->addNote({QStringLiteral("Other")}, QString(), 20);
    QVERIFY(m_fixture->showWindow(other));
    Database otherProgram;
    QVERIFY(otherProgram.open(Platform::databasePath()));
    QSqlQuery hold(otherProgram.db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));

    NotesTest::MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(QMessageBox::Ok, &seen);
    if (how == QLatin1String("drop")) {
        emit m_fixture->part<NotebookListWidget>("notebookList")->noteDroppedOnNotebook(id, work);
    } else {
        NotesTest::onNextPopup([how](QMenu *menu) {
            if (how == QLatin1String("menu move"))
                menu->actions().at(1)->menu()->actions().first()->trigger();
            else
                NotesTest::triggerMenuItem(menu, QStringLiteral("Move to Trash"));
            menu->close();
        });
        emit list()->noteContextMenuRequested(id, QPoint(10, 10));
    }
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(m_fixture->note(id).notebookId, QString());
    QVERIFY(!m_fixture->note(id).isDeleted());
}

QTEST_MAIN(TestMainWindowSaveFaults)
#include "tst_mainwindow_savefaults.moc"
