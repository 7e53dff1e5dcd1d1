// SPDX-License-Identifier: MIT
#include "windows/notewindow/notewindows.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "state/notewindowtable.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "windows/common/unsavededits.h"
#include "windows/notewindow/notewindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>

using NotesTest::StateFixture;

namespace {

// Lists visible NoteWindow top-level widgets, so the tests see what the user sees, independent of
// what NoteWindows records. A window that has been closed but not yet deleted is left out by the
// visibility check.
QList<NoteWindow *> noteWindowsShown()
{
    QList<NoteWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<NoteWindow *>(widget); window && window->isVisible())
            windows << window;
    }
    return windows;
}

// Returns the first shown window for the id, or nullptr when none is shown.
NoteWindow *shownWindowOf(const QString &noteId)
{
    for (NoteWindow *window : noteWindowsShown()) {
        if (window->noteId() == noteId)
            return window;
    }
    return nullptr;
}

/// Types into the note's window without waiting for the save after the pause.
void typeInto(NoteWindow *window, const QString &text)
{
    // Leaves the pause-triggered save pending, so the later steps show that closing, quitting or
    // destroying the state is what saves the text.
    auto *editor = window->findChild<NoteEditor *>();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

} // namespace

/**
 * The note windows beside the main window: one window per note, new notes in
 * windows, and the windows closed (and so saved) when the program quits,
 * while the database is still open.
 */
class TestNoteWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneWindowPerNote();
    void windowComesToTheFrontInsideTheScreen();
    void nothingOpensWithoutIdOrServices();
    void newNoteInWindow();
    void newNoteThatCannotBeStored();
    void closedWindowIsForgotten();
    void closeAllSavesEveryWindow();
    void aboutToQuitClosesWindowsBeforeTheDatabaseGoes();
    void destructionClosesWindowsLeftOpen();
    void windowThatCannotSaveClosesAtTheEndWithoutAsking_data();
    void windowThatCannotSaveClosesAtTheEndWithoutAsking();
    void stateReachesTheWindowsThroughTheirTable();

private:
    // The fixture owns the data directory and the state. m_state and m_windows are taken from it
    // and reset to null whenever a test destroys the state, so later checks know whether the
    // windows still exist.
    std::unique_ptr<StateFixture> m_fixture;
    AppState *m_state = nullptr;
    NoteWindows *m_windows = nullptr;
};

void TestNoteWindows::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = m_fixture->state();
    m_windows = m_fixture->noteWindows();
    QVERIFY(m_state && m_windows);
}

void TestNoteWindows::cleanup()
{
    // Windows are closed while the state still exists. The fixture may no longer hold note windows
    // if a test destroyed the state, hence the check.
    if (m_fixture && m_fixture->noteWindows())
        m_fixture->noteWindows()->closeAll();
    // Runs pending deleteLater deletions before the fixture goes, so no closed window outlives the
    // state it refers to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
    m_state = nullptr;
    m_windows = nullptr;
}

void TestNoteWindows::oneWindowPerNote()
{
    const QString id = m_fixture->addNote(QStringLiteral("Once"));
    m_windows->open(id);
    NoteWindow *window = shownWindowOf(id);
    QVERIFY(window);
    // A parentless window is its own top-level window, not owned by the main window.
    QVERIFY(!window->parent());
    QVERIFY(m_windows->isOpen(id));

    // Opening the same id again reuses the shown window instead of building a second one.
    m_windows->open(id);
    QCOMPARE(noteWindowsShown(), QList<NoteWindow *>{window});
    QCOMPARE(m_windows->openIds(), QStringList{id});

    const QString otherId = m_fixture->addNote(QStringLiteral("Twice"));
    m_windows->open(otherId);
    // Both lists are sorted before comparing, so the check does not depend on the order openIds
    // returns.
    QStringList ids = m_windows->openIds();
    ids.sort();
    QStringList expected{id, otherId};
    expected.sort();
    QCOMPARE(ids, expected);
    QVERIFY(!m_windows->isOpen(QStringLiteral("never-opened")));
}

void TestNoteWindows::windowComesToTheFrontInsideTheScreen()
{
    // Its 960 × 760 does not fit this screen: it opens as large as fits, in front.
    const QString id = m_fixture->addNote(QStringLiteral("Seen"));
    QVERIFY(m_windows->open(id));
    NoteWindow *window = shownWindowOf(id);
    QVERIFY(window);
    const QRect available = window->screen()->availableGeometry();
    // The whole frame, title bar included, must lie inside the screen's available area.
    QVERIFY(available.contains(window->frameGeometry()));
    QTRY_COMPARE(QApplication::activeWindow(), window);

    // Asked for again after being pushed past the screen's edge: back inside, in front.
    auto *other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other));
    // Moves the window so that all but 20 pixels of it lie past the bottom-right corner of the
    // available area.
    window->move(available.right() - 20, available.bottom() - 20);
    QVERIFY(m_windows->open(id));
    QVERIFY(available.contains(window->frameGeometry()));
    QTRY_COMPARE(QApplication::activeWindow(), window);
    other->close();
}

void TestNoteWindows::nothingOpensWithoutIdOrServices()
{
    // An empty id shows no window.
    m_windows->open(QString());
    QVERIFY(noteWindowsShown().isEmpty());

    // A default-constructed AppState gives NoteWindows nothing to load notes from, so open returns
    // false, openNew returns null, and nothing is recorded.
    AppState uninitialised;
    NoteWindows windows(&uninitialised);
    QVERIFY(!windows.open(m_fixture->addNote(QStringLiteral("Anything"))));
    QVERIFY(!windows.openNew());
    QVERIFY(noteWindowsShown().isEmpty());
    QVERIFY(windows.openIds().isEmpty());
}

void TestNoteWindows::newNoteInWindow()
{
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Ideas"));
    // The new note is expected to land in the current notebook.
    m_state->setCurrentNotebookId(notebookId);
    QSignalSpy changed(m_state, &AppState::notesChanged);

    NoteWindow *window = m_windows->openNew();
    QVERIFY(window);
    // Typing goes into the new note at once.
    QVERIFY(qobject_cast<NoteEditor *>(window->focusWidget()));
    // Creating the note emits notesChanged exactly once.
    QCOMPARE(changed.count(), 1);
    QVERIFY(window->isVisible());
    QCOMPARE(m_windows->openIds(), QStringList{window->noteId()});

    const Note note = m_fixture->note(window->noteId());
    QCOMPARE(note.notebookId, notebookId);
    // A new note's body is a delta holding only the closing newline.
    QCOMPARE(note.body, QStringLiteral("[{\"insert\":\"\\n\"}]"));
    QVERIFY(note.createdAt.isValid());
    // All three timestamps are equal at creation, and the new note is pending sync at version 1.
    QCOMPARE(note.updatedAt, note.createdAt);
    QCOMPARE(note.modifiedAt, note.createdAt);
    QCOMPARE(note.version, 1);
    QCOMPARE(note.syncStatus, SyncStatus::Pending);
    QVERIFY(!note.isDeleted());
}

void TestNoteWindows::newNoteThatCannotBeStored()
{
    QSqlQuery query(m_state->notes()->database()->db());
    QVERIFY(query.exec(QStringLiteral("PRAGMA query_only = ON")));
    // The user is told, and no window opens.
    QString reported;
    ModalDriver driver([&reported](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        reported = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The failure is reported to the user, and openNew returns null rather than a window for a
    // note that does not exist.
    QVERIFY(!m_windows->openNew());
    QCOMPARE(reported, QStringLiteral("The new note could not be stored."));
    QVERIFY(noteWindowsShown().isEmpty());
    QVERIFY(m_windows->openIds().isEmpty());
}

void TestNoteWindows::closedWindowIsForgotten()
{
    const QString id = m_fixture->addNote(QStringLiteral("Closing"));
    m_windows->open(id);
    QPointer<NoteWindow> first = shownWindowOf(id);
    QVERIFY(first);
    // The table forgets the id as soon as the window closes; deleting the object happens later,
    // hence QTRY on the QPointer.
    first->close();
    QVERIFY(!m_windows->isOpen(id));
    QVERIFY(m_windows->openIds().isEmpty());
    QTRY_VERIFY(first.isNull());

    // The next open builds a new window.
    m_windows->open(id);
    QVERIFY(shownWindowOf(id));
    QVERIFY(m_windows->isOpen(id));
}

void TestNoteWindows::closeAllSavesEveryWindow()
{
    const QString first = m_fixture->addNote(QStringLiteral("First"));
    const QString second = m_fixture->addNote(QStringLiteral("Second"));
    m_windows->open(first);
    m_windows->open(second);
    typeInto(shownWindowOf(first), QStringLiteral(" edited"));
    typeInto(shownWindowOf(second), QStringLiteral(" edited"));

    // closeAll saves the pending typing, which is why each stored title includes " edited".
    m_windows->closeAll();
    QVERIFY(noteWindowsShown().isEmpty());
    QVERIFY(m_windows->openIds().isEmpty());
    QCOMPARE(m_fixture->note(first).title(), QStringLiteral("First edited"));
    QCOMPARE(m_fixture->note(second).title(), QStringLiteral("Second edited"));
}

void TestNoteWindows::aboutToQuitClosesWindowsBeforeTheDatabaseGoes()
{
    const QString id = m_fixture->addNote(QStringLiteral("Quitting"));
    m_windows->open(id);
    typeInto(shownWindowOf(id), QStringLiteral(" now"));

    // The exit is queued before exec starts, so the loop runs and ends at once. Leaving exec this
    // way emits aboutToQuit, as a real quit does.
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(noteWindowsShown().isEmpty());
    QVERIFY(m_windows->openIds().isEmpty());
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Quitting now"));
}

void TestNoteWindows::destructionClosesWindowsLeftOpen()
{
    const QString id = m_fixture->addNote(QStringLiteral("Left open"));
    m_windows->open(id);
    typeInto(shownWindowOf(id), QStringLiteral(" and saved"));

    // Destroying the state must close the windows first, saving their text while the database is
    // still open.
    m_fixture->destroyState();
    m_state = nullptr;
    m_windows = nullptr;
    QVERIFY(noteWindowsShown().isEmpty());

    // A fresh Database on the same path shows that the text reached the stored file, not only
    // memory.
    Database database;
    QVERIFY(database.open(Platform::databasePath()));
    NoteRepository notes(&database);
    // value_or(Note()) gives an empty title for a missing note, so the comparison fails instead of
    // dereferencing nothing.
    QCOMPARE(notes.getById(id).value_or(Note()).title(), QStringLiteral("Left open and saved"));
}

void TestNoteWindows::windowThatCannotSaveClosesAtTheEndWithoutAsking_data()
{
    QTest::addColumn<bool>("quit");
    // Both ends of the program are covered: an event loop that quits, and a state destroyed
    // without quitting.
    QTest::newRow("the event loop quits") << true;
    QTest::newRow("the state goes without quitting") << false;
}

// At the program's end the state says so before the windows close: a window whose text
// can be neither stored nor kept closes, losing it, instead of asking a user who is gone.
void TestNoteWindows::windowThatCannotSaveClosesAtTheEndWithoutAsking()
{
    QFETCH(bool, quit);
    const QString id = m_fixture->addNote(QStringLiteral("Held"));
    m_windows->open(id);
    QPointer<NoteWindow> window = shownWindowOf(id);
    QVERIFY(window);
    // From here on, every save to the database fails.
    QVERIFY(m_fixture->refuseWrites());
    // A file where the kept text's folder belongs: the text cannot be kept either.
    QFile blocker(UnsavedEdits::folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    typeInto(window, QStringLiteral(" typed"));

    // Any message box is cancelled. The check below requires that none was raised at all.
    ModalDriver driver([](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            box->button(QMessageBox::Cancel)->click();
    });
    // A window that asked stays open, and would ask again when the test cleans up.
    const auto discard = qScopeGuard([&window] { delete window.data(); });
    if (quit) {
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
    } else {
        m_fixture->destroyState();
        m_state = nullptr;
        m_windows = nullptr;
    }
    // Neither ending raised a dialog, and the window is gone even though its text could not be
    // saved.
    QVERIFY(!driver.ran());
    QVERIFY(noteWindowsShown().isEmpty());
    // In the row that destroyed the state, m_windows is null and there is no table left to check.
    if (m_windows)
        QVERIFY(m_windows->openIds().isEmpty());
}

// The application state, below the windows, opens and closes them through the table
// that the windows installed.
void TestNoteWindows::stateReachesTheWindowsThroughTheirTable()
{
    // The NoteWindows object itself is the table that the state holds.
    QCOMPARE(m_state->noteWindowTable(), static_cast<NoteWindowTable *>(m_windows));
    const QString id = m_fixture->addNote(QStringLiteral("Opened by the state"));
    QVERIFY(m_state->openNoteInWindow(id));
    NoteWindow *window = shownWindowOf(id);
    QVERIFY(window);
    // An unknown id opens nothing and reports false.
    QVERIFY(!m_state->openNoteInWindow(QStringLiteral("no-such-note")));

    auto *created = qobject_cast<NoteWindow *>(m_state->openNewNoteWindow());
    QVERIFY(created);
    // The ids come back in the order the windows were opened.
    QCOMPARE(m_state->openNoteWindowIds(), QStringList({id, created->noteId()}));

    // A window the user closes leaves the table.
    created->close();
    QCOMPARE(m_state->openNoteWindowIds(), QStringList{id});
    QVERIFY(m_state->closeAllNoteWindows());
    QVERIFY(m_state->openNoteWindowIds().isEmpty());
    QVERIFY(noteWindowsShown().isEmpty());

    // The table forgets a window the state is told of.
    QVERIFY(m_state->openNoteInWindow(id));
    // Only the table forgets the id: the window itself stays shown, so it is closed by hand before
    // cleanup.
    m_state->onNoteWindowClosed(id);
    QVERIFY(!m_windows->isOpen(id));
    shownWindowOf(id)->close();
}

QTEST_MAIN(TestNoteWindows)
#include "tst_notewindows.moc"
