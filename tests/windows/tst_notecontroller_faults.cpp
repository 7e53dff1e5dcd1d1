// SPDX-License-Identifier: MIT
#include "windows/common/notecontroller.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/platform.h"
#include "storage/snapshotrepository.h"
#include "storage/writeturns.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/notecontrollerhost.h"
#include "tests/windows/statefixture.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/unsavededits.h"
#include "windows/history/versionhistorydialog.h"
#include "windows/todos/todosscreen.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

using NotesTest::messageBox;
using NotesTest::NoteControllerHost;
using NotesTest::StateFixture;
using NotesTest::typeAtEnd;

/**
 * The note controller under faults and rival writers: a write the store
 * refuses (said, retried, kept when the window closes, or the user asked), a
 * note deleted for good while shown, and writers that change the note right
 * after typing. Each case has its own data directory and application state;
 * the controller sits in a bare host window.
 */
class TestNoteControllerFaults : public NotesTest::NoteControllerTestCase
{
    Q_OBJECT

private slots:
    void writerRightAfterTypingChangesTheShownText_data();
    void writerRightAfterTypingChangesTheShownText();
    void deletedForGoodTurnsReadOnlyAndKeepsTheTyping_data();
    void deletedForGoodTurnsReadOnlyAndKeepsTheTyping();
    void anotherNoteAfterAGoneOneIsEditable();
    void failedSaveIsShownAndTriedAgain();
    void saveDuringASyncSliceTakesItsTurnWithoutHoldingTheWindow();
    void closingWithRefusedSaveKeepsTheText();
    void closingWhenNothingCanBeKeptAsks();
};

void TestNoteControllerFaults::writerRightAfterTypingChangesTheShownText_data()
{
    QTest::addColumn<bool>("restore"); ///< else a to-do tick
    QTest::newRow("version restore") << true;
    QTest::newRow("to-do tick") << false;
}

void TestNoteControllerFaults::writerRightAfterTypingChangesTheShownText()
{
    // Another writer changes the note less than a second after typing in the
    // window: the typing is stored first, the writer's change is made to it,
    // and the window shows the result. No note of its own is made for either.
    QFETCH(bool, restore);
    for (const Note &note : m_state->notes()->getAll())
        QVERIFY(m_state->notes()->hardDelete(note.id));
    const QString body = QStringLiteral(
        R"([{"insert":"List\nFirst"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
        R"({"insert":"Second"},{"attributes":{"list":"unchecked"},"insert":"\n"}])");
    const QString id = m_fixture->addNoteWithBody(body);
    const QString restoredBody = StateFixture::bodyOf(QStringLiteral("Older list"));
    if (restore) {
        NoteSnapshot older;
        older.id = QStringLiteral("snapshot-1");
        older.noteId = id;
        older.version = 1;
        older.body = restoredBody;
        older.createdAt = QDateTime::currentDateTimeUtc().addDays(-1);
        QVERIFY(m_state->snapshots()->insert(older));
    }
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, QStringLiteral("My "));
    const QString typed = editor->saveToDelta();
    QVERIFY(m_fixture->note(id).body != typed);

    if (restore) {
        auto *dialog = new VersionHistoryDialog(m_state, id, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->findChild<QListWidget *>()->setCurrentRow(0);
        QString confirmation;
        ModalSequence answers(
            {[](QWidget *box) { messageBox(box)->button(QMessageBox::Yes)->click(); },
             [&confirmation](QWidget *box) {
                 confirmation = messageBox(box)->text();
                 messageBox(box)->button(QMessageBox::Ok)->click();
             }});
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Restore Selected"))
                button->click();
        }
        QCOMPARE(answers.ran(), 2);
        QCOMPARE(confirmation, QStringLiteral("Snapshot restored successfully."));
        QCOMPARE(m_fixture->note(id).body, restoredBody);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Older list"));
        // The text the restore replaced, typing and all, is in the history.
        bool typedKept = false;
        for (const NoteSnapshot &snapshot : m_state->snapshots()->getByNoteId(id))
            typedKept = typedKept || snapshot.body == typed;
        QVERIFY(typedKept);
        dialog->close();
    } else {
        TodosScreen todos(m_state, m_fixture->noteWindows());
        todos.refresh();
        auto *list = todos.findChild<QListView *>();
        QModelIndex second;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString().startsWith(QLatin1String("Second")))
                second = index;
        }
        QVERIFY(second.isValid());
        list->model()->setData(second, Qt::Checked, Qt::CheckStateRole);
        const Note stored = m_fixture->note(id);
        QCOMPARE(stored.title(), QStringLiteral("My List"));
        QVERIFY(stored.body.contains(QLatin1String(R"("list":"checked")")));
        // The window shows what is stored: the typing and the tick.
        QCOMPARE(editor->saveToDelta(), stored.body);
    }
    QCOMPARE(m_state->notes()->getAll().size(), 1);
    // Nothing is left for the window to write over the change later.
    const QString stored = m_fixture->note(id).body;
    window->close();
    QCOMPARE(m_fixture->note(id).body, stored);
    QCOMPARE(m_state->notes()->getAll().size(), 1);
}

void TestNoteControllerFaults::deletedForGoodTurnsReadOnlyAndKeepsTheTyping_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("announced"); ///< the window hears of the purge
    QTest::newRow("typing kept") << true << true;
    QTest::newRow("nothing typed") << false << true;
    QTest::newRow("purged unheard, typing kept at the save") << true << false;
}

void TestNoteControllerFaults::deletedForGoodTurnsReadOnlyAndKeepsTheTyping()
{
    // A window open on a note in the trash, and the trash is emptied.
    QFETCH(bool, typed);
    QFETCH(bool, announced);
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Archive"));
    const QString id = m_fixture->addNote(QStringLiteral("Doomed"), notebookId);
    QVERIFY(m_state->notes()->softDelete(id));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    QVERIFY(!editor->isReadOnly());
    if (typed)
        typeAtEnd(editor, QStringLiteral(" but typed"));
    const QString shownBody = editor->saveToDelta();
    const qsizetype notesBefore = m_state->notes()->getAll().size();
    QSignalSpy gone(window->controller(), &NoteController::goneChanged);
    Database *database = m_state->notes()->database();
    const int nestedWritesBefore = database->writesWhileAnnouncing();

    if (announced) {
        QVERIFY(m_state->notes()->hardDelete(id));
    } else {
        {
            const QSignalBlocker silence(m_state->notes());
            QVERIFY(m_state->notes()->hardDelete(id));
        }
        window->controller()->save();
    }

    // What was typed is kept once the deletion is over, not inside its announcement.
    QTRY_VERIFY(editor->isReadOnly());
    QCOMPARE(database->writesWhileAnnouncing(), nestedWritesBefore);
    QCOMPARE(editor->toPlainText(),
             typed ? QStringLiteral("Doomed but typed") : QStringLiteral("Doomed"));
    QCOMPARE(gone.count(), 1);
    QCOMPARE(gone.at(0).at(0).toBool(), true);
    QString wanted =
        QStringLiteral("This note was deleted permanently, so it can no longer be changed.");
    if (typed)
        wanted += QStringLiteral(" What you typed since it was last saved is kept as a new note.");
    QCOMPARE(gone.at(0).at(1).toString(), wanted);
    QVERIFY(!window->findChild<EditorToolbar *>()->isVisible());

    const QList<Note> notes = m_state->notes()->getAll();
    QCOMPARE(notes.size(), notesBefore + (typed ? 1 : 0));
    if (typed) {
        const auto kept = std::find_if(notes.cbegin(), notes.cend(),
                                       [&](const Note &note) { return note.body == shownBody; });
        QVERIFY(kept != notes.cend());
        QVERIFY(kept->id != id);
        QCOMPARE(kept->notebookId, notebookId);
    }
    // Typing goes nowhere now, and closing writes nothing.
    QTest::keyClicks(editor, QStringLiteral("more"));
    QCOMPARE(editor->saveToDelta(), shownBody);
    window->close();
    QCOMPARE(m_state->notes()->getAll().size(), notes.size());
    QVERIFY(!m_state->notes()->getById(id));
}

// The main window shows the next note in the same editor: a note deleted for
// good before leaves it neither read-only nor saying so.
void TestNoteControllerFaults::anotherNoteAfterAGoneOneIsEditable()
{
    const QString id = m_fixture->addNote(QStringLiteral("Doomed"));
    const QString next = m_fixture->addNote(QStringLiteral("Next"));
    QVERIFY(m_state->notes()->softDelete(id));
    NoteControllerHost *window = open(id);
    QSignalSpy gone(window->controller(), &NoteController::goneChanged);
    QVERIFY(m_state->notes()->hardDelete(id));
    QVERIFY(window->controller()->isGone());

    QVERIFY(window->controller()->showNote(next));
    QVERIFY(!window->controller()->isGone());
    QCOMPARE(gone.count(), 2);
    QCOMPARE(gone.at(1).at(0).toBool(), false);
    QVERIFY(!window->editor()->isReadOnly());
    typeAtEnd(window->editor(), QStringLiteral(" typed"));
    QVERIFY(window->controller()->save());
    QCOMPARE(m_fixture->note(next).title(), QStringLiteral("Next typed"));
}

void TestNoteControllerFaults::failedSaveIsShownAndTriedAgain()
{
    // A write the store refuses is never reported as saved: the window says
    // so and tries again until it goes through.
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteControllerHost *window = open(id);
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const auto wordsLabel = [window] {
        return window->wordsText();
    };
    typeAtEnd(window->editor(), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("The note could not be saved. Trying again..."), 3000);
    QCOMPARE(wordsLabel(), QStringLiteral("Words: 2 · Save failed"));
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked"));

    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->note(id).title(), QStringLiteral("Locked out"), 5000);
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(wordsLabel(), QStringLiteral("Words: 2 · Saved"));
}

// A pause in typing while a slice of the sync holds the write lock: the save asks for its
// turn and hands the window back at once, the sync gives the lock once its slice is
// committed, and the text is stored. Waiting for the turn is no failure, and is not said as one.
void TestNoteControllerFaults::saveDuringASyncSliceTakesItsTurnWithoutHoldingTheWindow()
{
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteControllerHost *window = open(id);
    QSignalSpy messages(window->statusBar(), &QStatusBar::messageChanged);

    QSemaphore holding;
    bool held = false;
    std::atomic<bool> askedWhileHeld{false};
    std::atomic<bool> turnGiven{false};
    std::unique_ptr<QThread> sync(QThread::create([&] {
        Database database;
        database.open(Platform::databasePath());
        database.setBackgroundWriter(true);
        held = database.transaction();
        holding.release();
        if (!held)
            return;
        // The slice lasts until the window asks for a turn: a window that waited for the
        // lock instead would never ask, and would hold its thread for the whole slice.
        QElapsedTimer clock;
        clock.start();
        while (!WriteTurns::turnRequested() && clock.elapsed() < 6000)
            QThread::msleep(1);
        askedWhileHeld = WriteTurns::turnRequested();
        database.commit();
        // Between two slices the sync waits while the turn is asked for.
        while (WriteTurns::turnRequested() && clock.elapsed() < 12000)
            QThread::msleep(1);
        turnGiven = !WriteTurns::turnRequested();
    }));
    sync->start();
    QVERIFY(holding.tryAcquire(1, 10000));
    QVERIFY(held);

    typeAtEnd(window->editor(), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->note(id).title(), QStringLiteral("Locked out"), 10000);
    QVERIFY(sync->wait(15000));
    QVERIFY(askedWhileHeld);
    QVERIFY(turnGiven);
    QCOMPARE(window->wordsText(), QStringLiteral("Words: 2 · Saved"));
    for (const QList<QVariant> &message : std::as_const(messages))
        QVERIFY2(!message.at(0).toString().contains(QLatin1String("could not be saved")),
                 qPrintable(message.at(0).toString()));
}

// Closing a window while the store refuses its save loses nothing: the text is
// kept and is the note's body again at the next start.
void TestNoteControllerFaults::closingWithRefusedSaveKeepsTheText()
{
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteControllerHost *window = open(id);
    QSignalSpy closed(window, &NoteControllerHost::closed);
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    typeAtEnd(window->editor(), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("The note could not be saved. Trying again..."), 3000);

    QVERIFY(window->close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(QDir(UnsavedEdits::folder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked"));

    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked out"));
}

// When even the kept copy cannot be written, the user decides: Cancel keeps
// the window and its text, "Close Without Saving" closes it.
void TestNoteControllerFaults::closingWhenNothingCanBeKeptAsks()
{
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteControllerHost *window = open(id);
    QSignalSpy closed(window, &NoteControllerHost::closed);
    // A file where the folder of kept texts would go.
    QFile blocker(UnsavedEdits::folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    typeAtEnd(window->editor(), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("The note could not be saved. Trying again..."), 3000);

    QString question;
    {
        ModalDriver driver([&](QWidget *dialog) {
            QMessageBox *box = messageBox(dialog);
            question = box->text();
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
            box->button(QMessageBox::Cancel)->click();
        });
        QVERIFY(!window->close());
        QVERIFY(driver.ran());
    }
    QCOMPARE(question, QStringLiteral("Your changes to this note could not be saved."));
    QCOMPARE(closed.count(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(window->editor()->toPlainText(), QStringLiteral("Locked out"));

    ModalDriver driver([&](QWidget *dialog) {
        QMessageBox *box = messageBox(dialog);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Close Without Saving"))
                button->click();
        }
    });
    QVERIFY(window->close());
    QVERIFY(driver.ran());
    QCOMPARE(closed.count(), 1);
    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
}

QTEST_MAIN(TestNoteControllerFaults)
#include "tst_notecontroller_faults.moc"
