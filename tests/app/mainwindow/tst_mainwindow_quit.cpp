// SPDX-License-Identifier: MIT
// The main window's secondary windows, quitting and closing: what is kept, what
// is remembered for the next run, and the edits saved on the way out.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "document/editortheme.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/preferencesrepository.h"
#include "storage/snapshotrepository.h"
#include "tests/support/firsttablecell.h"
#include "theme/style.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistdelegate.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/notewindow/notewindows.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/client.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using NotesTest::MainWindowFixture;

namespace {

/// The application's top-level window with that title; null when there is none.
QWidget *topLevelTitled(const QString &title)
{
    // Returns the first top-level widget whose title matches exactly, so it serves for windows
    // that the tests below expect to exist only once.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

// Shared by the To-Dos tests, which find that window only by this exact title.
const QString TodosTitle = QStringLiteral("To-Dos — Zentrio Notes");

} // namespace

// Each test gets a new fixture in init; the tests that need notes start a state before showing the
// window, and the others call showWindow directly.
class TestMainWindowQuit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondaryWindowsAreKept();
    void todosWindowIsKeptAndReadAgainWhenShown();
    void quitRemembersTheOpenNoteWindows();
    void quitRemembersTheTodosWindow_data();
    void quitRemembersTheTodosWindow();
    void closingSavesTheNoteAndTakesASnapshot();
    void quittingWithoutClosingKeepsTheLastEdits();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowQuit::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
}

void TestMainWindowQuit::cleanup()
{
    m_fixture.reset();
    // The body size is set through a static call, so it is put back to 16 after every test and the
    // next test starts from that size.
    EditorTheme::setBodyPixelSize(16);
}

void TestMainWindowQuit::secondaryWindowsAreKept()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    window->showTrashWindow();
    const auto topLevels = QApplication::topLevelWidgets();
    QWidget *trashWindow = nullptr;
    // This loop keeps the last widget with the title, not the first; the count further down shows
    // that there is only one anyway.
    for (QWidget *widget : topLevels) {
        if (widget->windowTitle() == QStringLiteral("Trash — Zentrio Notes"))
            trashWindow = widget;
    }
    QVERIFY(trashWindow);
    QVERIFY(trashWindow->isVisible());
    QCOMPARE(trashWindow->size(), QSize(500, 400));

    // Shown again: the same window, raised, keeping the size the user gave it.
    trashWindow->resize(700, 450);
    window->showTrashWindow();
    int trashWindows = 0;
    // Adding the bool comparison counts each match as 1, so a second Trash window would push the
    // count to 2.
    for (QWidget *widget : QApplication::topLevelWidgets())
        trashWindows += widget->windowTitle() == QStringLiteral("Trash — Zentrio Notes");
    QCOMPARE(trashWindows, 1);
    QCOMPARE(trashWindow->size(), QSize(700, 450));
    // Hidden, it gets its size again when shown.
    trashWindow->hide();
    // Once the window has been hidden, showing it gives it its 500 by 400 size again instead of
    // the 700 by 450 it had.
    window->showTrashWindow();
    QCOMPARE(trashWindow->size(), QSize(500, 400));

    window->showSearchWindow();
    QWidget *searchWindow = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("Search — Zentrio Notes"))
            searchWindow = widget;
    }
    QVERIFY(searchWindow);
    QCOMPARE(searchWindow->size(), QSize(600, 500));

    // The screens go with the main window.
    const QPointer<QWidget> trashGuard(trashWindow);
    const QPointer<QWidget> searchGuard(searchWindow);
    // A QPointer turns null when its widget is deleted, so the two checks after this prove that
    // destroying the main window deleted both secondary windows.
    m_fixture->destroyWindow();
    QVERIFY(!trashGuard);
    QVERIFY(!searchGuard);
}

void TestMainWindowQuit::todosWindowIsKeptAndReadAgainWhenShown()
{
    // The empty state means the only to-do comes from the one note added here, so the list must
    // hold exactly 1 row.
    QVERIFY(m_fixture->startEmptyState());
    m_fixture->addNote({QStringLiteral("Chores"), QStringLiteral("TODO: water the plants")});
    QVERIFY(m_fixture->showWindow());
    QAction *todosItem = m_fixture->menuAction(QStringLiteral("&View"), QStringLiteral("To-Dos"));
    QVERIFY(todosItem);

    todosItem->trigger();
    QWidget *todos = topLevelTitled(TodosTitle);
    QVERIFY(todos);
    QVERIFY(todos->isVisible());
    QVERIFY(todos->isWindow());
    QCOMPARE(todos->size(), QSize(600, 500));
    auto *list = todos->findChild<QListView *>();
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 1);

    // Closing only hides it; while hidden it waits, and showing it reads the notes again.
    todos->close();
    QVERIFY(!todos->isVisible());
    m_fixture->addNote({QStringLiteral("More"), QStringLiteral("TODO: call the plumber")});
    // Pending events are processed so that any refresh would already have happened; the row count
    // staying at 1 shows that a hidden window does not read the notes.
    QCoreApplication::processEvents();
    QCOMPARE(list->model()->rowCount(), 1);
    todosItem->trigger();
    // Getting back the same pointer proves that the window was kept and raised, not built again.
    QCOMPARE(topLevelTitled(TodosTitle), todos);
    QVERIFY(todos->isVisible());
    QCOMPARE(list->model()->rowCount(), 2);

    // It goes with the main window.
    const QPointer<QWidget> guard(todos);
    m_fixture->destroyWindow();
    QVERIFY(!guard);
}

void TestMainWindowQuit::quitRemembersTheOpenNoteWindows()
{
    QVERIFY(m_fixture->startState());
    const QString first = m_fixture->addNote({QStringLiteral("First")});
    const QString second = m_fixture->addNote({QStringLiteral("Second")});
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    AppState *state = m_fixture->state();
    NoteWindows *noteWindows = m_fixture->noteWindows();
    noteWindows->open(first);
    noteWindows->open(second);
    QCOMPARE(noteWindows->openIds().size(), 2);

    // onQuit stores the open note ids joined by commas in no fixed order, so both lists are sorted
    // before they are compared.
    window->onQuit();
    QStringList stored = state->preferences()
                             ->get(QStringLiteral("restore_note_windows"), QString())
                             .split(QLatin1Char(','));
    stored.sort();
    QStringList expected{first, second};
    expected.sort();
    QCOMPARE(stored, expected);
    // Every window was closed (and so saved).
    QTRY_COMPARE(noteWindows->openIds().size(), 0);
    QVERIFY(!window->isVisible());
}

void TestMainWindowQuit::quitRemembersTheTodosWindow_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("closedAgain");
    QTest::addColumn<QString>("stored");
    // Only a To-Dos window still open at quit stores "1"; one that was opened and then closed
    // stores "0", just like one never opened.
    QTest::newRow("open at quit") << true << false << "1";
    QTest::newRow("opened, then closed") << true << true << "0";
    QTest::newRow("never opened") << false << false << "0";
}

void TestMainWindowQuit::quitRemembersTheTodosWindow()
{
    QFETCH(bool, opened);
    QFETCH(bool, closedAgain);
    QFETCH(QString, stored);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    if (opened)
        window->showTodosWindow();
    if (closedAgain)
        topLevelTitled(TodosTitle)->close();

    window->onQuit();
    QCOMPARE(
        m_fixture->state()->preferences()->get(QStringLiteral("restore_todos_window"), QString()),
        stored);
    // When the window was never opened the lookup returns null and the check is skipped.
    if (QWidget *todos = topLevelTitled(TodosTitle))
        QVERIFY(!todos->isVisible());
}

void TestMainWindowQuit::closingSavesTheNoteAndTakesASnapshot()
{
    QVERIFY(m_fixture->startState());
    const QString noteId = m_fixture->addNote({QStringLiteral("Draft")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    // The typed text goes at the end of the body, so the saved title must start with "Draft
    // finished".
    m_fixture->typeAtEnd(QStringLiteral(" finished"));

    window->close();
    QVERIFY(m_fixture->note(noteId).title().startsWith(QLatin1String("Draft finished")));
    const QList<NoteSnapshot> snapshots = m_fixture->state()->snapshots()->getByNoteId(noteId);
    // Closing must have written exactly one snapshot, and its body and version match the note as
    // saved.
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.at(0).body, m_fixture->note(noteId).body);
    QCOMPARE(snapshots.at(0).version, m_fixture->note(noteId).version);

    // Closed again without changes: no second snapshot.
    window->show();
    // Closing a second time with no new edits must not add a snapshot, so the count stays at 1.
    window->close();
    QCOMPARE(m_fixture->state()->snapshots()->getByNoteId(noteId).size(), 1);
}

void TestMainWindowQuit::quittingWithoutClosingKeepsTheLastEdits()
{
    QVERIFY(m_fixture->startState());
    const QString noteId = m_fixture->addNote({QStringLiteral("Typed")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    m_fixture->typeAtEnd(QStringLiteral(" just now"));

    // The tray's Quit ends the event loop without closing the window.
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Typed just now"));
}

QTEST_MAIN(TestMainWindowQuit)

#include "tst_mainwindow_quit.moc"
