// SPDX-License-Identifier: MIT
#include "app/mainwindow/mainwindow.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/snapshotrepository.h"
#include "sync/syncengine.h"
#include "tests/app/mainwindow/mainwindowsynctestcase.h"
#include "tests/sync/support/fakesyncservice.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/common/notecontroller.h"
#include "windows/common/notepane.h"
#include "windows/history/versionhistorydialog.h"
#include "windows/notewindow/notewindow.h"
#include "windows/notewindow/notewindows.h"
#include "windows/todos/todosscreen.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <algorithm>

using NotesTest::answerNextMessageBox;
using NotesTest::MainWindowFixture;
using NotesTest::Me;
using NotesTest::onNextModal;

namespace {

// Each view types its own marker text, and each marker appears nowhere else, so counting the notes
// and versions that hold a marker shows whether that view's text was kept once, lost or stored
// twice.
const QString MainText = QStringLiteral("MAIN-A");
const QString WindowText = QStringLiteral("WIN-B");
const QString PulledText = QStringLiteral("FROM-PHONE");
// Status bar messages are matched by this prefix with startsWith, so a message that adds more
// after it still counts as the user being told.
const QString Told = QStringLiteral("This note was changed elsewhere while you typed");

/// The note: a to-do line, then the line the views type at the end of.
QString tripBody()
{
    // The body has a line "Passport" set as an unchecked list item, then a plain line "Trip".
    // Typing goes to the end, after "Trip", and the tick case looks for the to-do row that starts
    // with "Passport".
    return QStringLiteral("[{\"insert\":\"Passport\"},{\"insert\":\"\\n\",\"attributes\":"
                          "{\"list\":\"unchecked\"}},{\"insert\":\"Trip\\n\"}]");
}

} // namespace

/**
 * One note shown in the main window and in a note window, with typing in both that is not
 * stored yet, while a save, a close or a write of another view comes between: each view's
 * text is kept once, the store gains a new note only for a text that had to make way, the
 * user is told once per such note, and no view writes while the write it hears of is still
 * under way.
 */
class TestMainWindowTwoViews : public NotesTest::MainWindowSyncTestCase
{
    Q_OBJECT

private slots:
    void eachViewKeepsItsText_data();
    void eachViewKeepsItsText();

private:
    /// The note window open on the note; null when none is.
    NoteWindow *noteWindow() const;
    /// The notes (outside the trash only, when asked) and versions holding `text`.
    int notesHolding(const QString &text, bool listedOnly = false) const;
    int versionsHolding(const QString &text) const;
};

// Returns the first visible NoteWindow among the top-level widgets. A closed or hidden window is
// skipped, so after the note window closes this gives null.
NoteWindow *TestMainWindowTwoViews::noteWindow() const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<NoteWindow *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Counts notes, not occurrences: a note whose body holds the text twice still adds one. Without
// listedOnly the trashed notes from getDeleted are counted too.
int TestMainWindowTwoViews::notesHolding(const QString &text, bool listedOnly) const
{
    NoteRepository *notes = m_fixture->state()->notes();
    const QList<Note> held = listedOnly ? notes->getAll() : notes->getAll() + notes->getDeleted();
    return int(std::count_if(held.cbegin(), held.cend(),
                             [&](const Note &note) { return note.body.contains(text); }));
}

// Sums over every snapshot of every live or trashed note, so one text kept in two versions counts
// as 2.
int TestMainWindowTwoViews::versionsHolding(const QString &text) const
{
    NoteRepository *notes = m_fixture->state()->notes();
    int count = 0;
    for (const Note &note : notes->getAll() + notes->getDeleted()) {
        for (const NoteSnapshot &snapshot : m_fixture->state()->snapshots()->getByNoteId(note.id))
            count += snapshot.body.contains(text) ? 1 : 0;
    }
    return count;
}

// Each row names what happens after both views have typed, which view types first, and the counts
// the store and status bars must end with.
void TestMainWindowTwoViews::eachViewKeepsItsText_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("windowFirst");
    // Notes the store gains, and the views that say a text made way for theirs.
    QTest::addColumn<int>("newNotes");
    QTest::addColumn<int>("told");
    // The text the views held that is kept as a version rather than as a note.
    QTest::addColumn<QString>("keptAsVersion");

    // Most rows expect one new note and one message: one view's text made way for the other's and
    // was stored as a note of its own.
    QTest::newRow("typed in the main window first, each saved after its pause")
        << "pause" << false << 1 << 1 << QString();
    QTest::newRow("typed in the note window first, each saved after its pause")
        << "pause" << true << 1 << 1 << QString();
    QTest::newRow("the note window closed, the main window still typing")
        << "close window" << false << 1 << 1 << QString();
    QTest::newRow("the main window closed, the note window still typing")
        << "close main" << false << 1 << 1 << QString();
    QTest::newRow("a to-do of the note ticked in the To-Dos window")
        << "tick" << false << 1 << 1 << QString();
    // After a restore, the note window's text must live only in a single version and in no note,
    // while the store still gains one note.
    QTest::newRow("a version restored from the history")
        << "restore" << false << 1 << 1 << WindowText;
    // The pulled text made way for the first view's, which made way for the other's.
    QTest::newRow("a pull brings the text of another device")
        << "pull" << false << 2 << 2 << QString();
    // Trash and move rows go through the same signals the widgets emit, not through clicks.
    QTest::newRow("moved to the trash from the main window")
        << "trash from main" << false << 1 << 1 << QString();
    QTest::newRow("moved to the trash from the note window")
        << "trash from window" << false << 1 << 1 << QString();
    QTest::newRow("moved to another notebook from the main window")
        << "move" << false << 1 << 1 << QString();
    QTest::newRow("left out of the To-Dos from the note window")
        << "to-do setting" << false << 1 << 1 << QString();
}

// The steps are: seed the note, open both views, type in both without waiting for the save pause,
// run the chosen event, wait until both views have stored what they held, then check the counts.
void TestMainWindowTwoViews::eachViewKeepsItsText()
{
    QFETCH(QString, then);
    QFETCH(bool, windowFirst);
    QFETCH(int, newNotes);
    QFETCH(int, told);
    QFETCH(QString, keptAsVersion);

    // For a pull the note must already be on the service so that its copy there can be changed.
    // The other rows start signed out, so no sync gets in between.
    const bool pull = then == QLatin1String("pull");
    const QString noteId =
        pull ? startSynced(QStringLiteral("Trip")) : startWithNote(false, QStringLiteral("Trip"));
    QVERIFY(!noteId.isEmpty());
    AppState *state = m_fixture->state();
    Database *database = state->notes()->database();
    {
        // The body is written straight to the repository before any view opens, so both views load
        // the to-do text.
        Note note = m_fixture->note(noteId);
        note.body = tripBody();
        QVERIFY(state->notes()->update(note));
    }
    // Syncing once puts the to-do body on the service, and the later pull then only changes the
    // text after "Trip".
    if (pull)
        QVERIFY(syncOnce());
    // The notebook is added in every row but is only used by the move row.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Travel"));
    const int notesBefore = int(state->notes()->getAll().size());
    // Version 1 holds the to-do body, so the history dialog has a row to restore and the restored
    // body equals tripBody.
    QVERIFY(state->snapshots()->insert(
        {QStringLiteral("s-1"), noteId, 1, tripBody(), QDateTime::currentDateTimeUtc()}));

    MainWindow *main = m_fixture->window();
    // A QPointer becomes null if the note window is deleted on close, which settled relies on.
    QPointer<NoteWindow> window;
    m_fixture->noteWindows()->open(noteId);
    window = noteWindow();
    QVERIFY(window);
    // Waits until the window is exposed so that the key clicks reach its editor.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    NoteEditor *mainEditor = main->notePane()->editor();
    NoteEditor *windowEditor = window->notePane()->editor();
    QCOMPARE(windowEditor->noteId(), noteId);

    // Every announcement of a write: none inside another, and no write made inside one.
    int deepest = 0;
    // Taken as a baseline: a write made while a change is being announced must not raise this
    // count during the test.
    const int nestedWritesBefore = database->writesWhileAnnouncing();
    QObject watching;
    // On each announcement, the depth is recorded. The final check against 1 fails both on a
    // nested announcement and when no change was announced at all.
    connect(state->notes(), &NoteRepository::changed, &watching,
            [&] { deepest = std::max(deepest, database->announcementDepth()); });
    int toldTimes = 0;
    const auto countTold = [&](const QString &message) {
        toldTimes += message.startsWith(Told) ? 1 : 0;
    };
    // A message in either window's status bar counts, so a note told about in both views counts
    // twice.
    connect(main->statusBar(), &QStatusBar::messageChanged, &watching, countTold);
    connect(window->statusBar(), &QStatusBar::messageChanged, &watching, countTold);

    // Each click is an unsaved edit. The save pause has not passed yet when the event below runs.
    const auto typeInMain = [&] {
        mainEditor->moveCursor(QTextCursor::End);
        QTest::keyClicks(mainEditor, QLatin1Char(' ') + MainText);
    };
    const auto typeInWindow = [&] {
        windowEditor->moveCursor(QTextCursor::End);
        QTest::keyClicks(windowEditor, QLatin1Char(' ') + WindowText);
    };
    if (windowFirst) {
        typeInWindow();
        typeInMain();
    } else {
        typeInMain();
        typeInWindow();
    }

    if (then == QLatin1String("close window")) {
        window->close();
    } else if (then == QLatin1String("close main")) {
        main->close();
    } else if (then == QLatin1String("tick")) {
        // Ticking through the model's CheckStateRole writes the note at once, as the check of
        // "checked" in the body shows.
        TodosScreen todos(state, m_fixture->noteWindows());
        todos.show();
        QVERIFY(QTest::qWaitForWindowExposed(&todos));
        todos.refresh();
        auto *list = todos.findChild<QListView *>();
        QAbstractItemModel *model = list->model();
        QTRY_VERIFY(model->rowCount() > 0);
        QModelIndex passport;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString().startsWith(QLatin1String("Passport")))
                passport = model->index(row, 0);
        }
        QVERIFY(passport.isValid());
        model->setData(passport, Qt::Checked, Qt::CheckStateRole);
        QVERIFY(m_fixture->note(noteId).body.contains(QLatin1String("\"checked\"")));
    } else if (then == QLatin1String("restore")) {
        VersionHistoryDialog history(state, noteId, main);
        history.show();
        auto *versions = history.findChild<QListWidget *>();
        QVERIFY(versions && versions->count() > 0);
        versions->setCurrentRow(0);
        // The handler arms an Ok answer for the box that comes after this one, then clicks Yes on
        // the confirmation question that opens now.
        onNextModal([](QWidget *box) {
            answerNextMessageBox(QMessageBox::Ok);
            if (auto *question = qobject_cast<QMessageBox *>(box))
                question->button(QMessageBox::Yes)->click();
        });
        for (QPushButton *button : history.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Restore Selected"))
                button->click();
        }
        QCOMPARE(m_fixture->note(noteId).body, tripBody());
    } else if (pull) {
        // The service copy gets a new body and a higher version, so the next pull sees it as newer
        // while both views still hold unsaved text.
        SyncFake::StoredNote changed = *service()->note(Me, noteId);
        changed.body = MainWindowFixture::bodyOf({QStringLiteral("Trip ") + PulledText});
        ++changed.version;
        service()->putNote(Me, changed);
        QVERIFY(syncOnce());
    } else if (then == QLatin1String("trash from main")) {
        emit m_fixture->part<NoteListWidget>("noteList")->noteDeleteRequested(noteId);
        QVERIFY(m_fixture->note(noteId).isDeleted());
    } else if (then == QLatin1String("trash from window")) {
        // Deleting from the note window asks first, so the answer is set up before the signal.
        answerNextMessageBox(QMessageBox::Yes);
        emit window->notePane()->findChild<NoteHeaderBar *>()->deleteRequested();
        QVERIFY(m_fixture->note(noteId).isDeleted());
    } else if (then == QLatin1String("move")) {
        emit m_fixture->part<NotebookListWidget>("notebookList")
            ->noteDroppedOnNotebook(noteId, notebookId);
        QCOMPARE(m_fixture->note(noteId).notebookId, notebookId);
    } else if (then == QLatin1String("to-do setting")) {
        emit window->notePane()->findChild<NoteHeaderBar *>()->includeInTodosToggled(false);
        QVERIFY(!state->notes()->includeInTodos(noteId));
    }

    // Until every view that is still open has stored what it held, and a while after.
    const auto settled = [&] {
        const bool mainDone = !main->isVisible() || mainEditor->noteId().isEmpty() ||
                              !main->notePane()->controller()->hasUnsavedEdits();
        const bool windowDone =
            !window || !window->isVisible() || !window->notePane()->controller()->hasUnsavedEdits();
        return mainDone && windowDone;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    // The extra wait lets writes that come just after the last save land before counting. For a
    // pull, waitForQuiet also lets any sync started by those saves finish.
    QTest::qWait(500);
    if (pull)
        QVERIFY(waitForQuiet());

    QCOMPARE(deepest, 1);
    QCOMPARE(database->writesWhileAnnouncing(), nestedWritesBefore);
    // Trashed notes are included, so a trashed note that still holds a view's text is counted.
    const int notesAfter =
        int(state->notes()->getAll().size() + state->notes()->getDeleted().size());
    QCOMPARE(notesAfter, notesBefore + newNotes);
    QCOMPARE(toldTimes, told);
    // Each marker must end up in exactly one note, unless the row keeps it as a version instead.
    for (const QString &text : {MainText, WindowText}) {
        if (text == keptAsVersion) {
            QCOMPARE(notesHolding(text), 0);
            QCOMPARE(versionsHolding(text), 1);
        } else {
            QCOMPARE(notesHolding(text), 1);
        }
    }
    // The text from the other device must survive as well, in exactly one note.
    if (pull)
        QCOMPARE(notesHolding(PulledText), 1);
    // Every text of a note moved to the trash stays in the trash.
    if (then.startsWith(QLatin1String("trash"))) {
        // Only the listed notes are counted here, so any note holding a marker must be in the
        // trash.
        QCOMPARE(notesHolding(MainText, true), 0);
        QCOMPARE(notesHolding(WindowText, true), 0);
    }
}

// QTEST_MAIN builds the QApplication the views need and runs each data row in turn.
QTEST_MAIN(TestMainWindowTwoViews)
#include "tst_mainwindow_twoviews.moc"
