// SPDX-License-Identifier: MIT
// The main window's shell: its widget tree, the layout kept between runs, focus mode and
// the sidebar toggle, the preferences it follows, the welcome page and the sign-in items.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "document/editortheme.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/database.h"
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
#include <QListWidget>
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

namespace {} // namespace

// Each slot runs between init() and cleanup(). Every test therefore starts from a new
// MainWindowFixture, and none sees a window, settings or notes left by another.
class TestMainWindowShell : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. It builds a new fixture so the window, application state
    // and stored settings of the previous test cannot carry over.
    void init();
    // Runs after every test function, whether it passed or failed.
    void cleanup();

    void firstStartLayout();
    void layoutKeptBetweenRuns();
    void sidebarCommandsWholeInTheSmallestWindow();
    void editorGivesWayInTheSmallestWindow();
    void storedSplitterSizesAreChecked_data();
    void storedSplitterSizesAreChecked();
    void reducedLayoutSizesAreNeverStored();
    void focusModeAndSidebar();
    void stenoModeTurnsTheListPaneRound();
    void editorBodySizeFollowsThePreference();
    void themeFollowsThePreference();
    void closeToTrayWithoutATray();
    void welcomePageAndSignInItems();
    void welcomePageShowsNoWordCount();
    void lastNoteShownWithoutMakingTheWelcomePage();
    void signInStateChangesReachTheWindow();
    void storedSignInShowsFromTheStart();
    void screenshot();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowShell::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
}

void TestMainWindowShell::cleanup()
{
    m_fixture.reset();
    // The body size is a static EditorTheme setting, so it outlives the fixture.
    // editorBodySizeFollowsThePreference leaves it at 19, and without this reset the next test's
    // check of 16 would fail.
    EditorTheme::setBodyPixelSize(16);
}

// With nothing stored yet, the window shows its default size, pane widths and the signed-out
// welcome page.
void TestMainWindowShell::firstStartLayout()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Zentrio Notes"));
    // 1280 × 1024 where that fits; on this smaller screen, all it leaves free.
    const QRect available = window->screen()->availableGeometry();
    // The whole frame, title bar included, must lie on the screen's free area. On failure the
    // message gives the position and size the window got.
    QVERIFY2(available.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                         .arg(window->x())
                                                                         .arg(window->y())
                                                                         .arg(window->width())
                                                                         .arg(window->height())));
    // For example, an available width of 1920 gives 1280, while an available width of 1024 gives
    // 1024 − 32 = 992.
    QCOMPARE(window->width(), std::min(1280, available.width() - 32));

    auto *splitter = m_fixture->part<QSplitter>("splitter");
    QCOMPARE(window->centralWidget(), splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    // The handle between panes is a single pixel wide.
    QCOMPARE(splitter->handleWidth(), 1);
    QCOMPARE(splitter->count(), 3);
    QCOMPARE(splitter->widget(0), m_fixture->part<QWidget>("sidebarPane"));
    QCOMPARE(splitter->widget(1), m_fixture->part<QWidget>("listPane"));
    QCOMPARE(splitter->widget(2), m_fixture->part<QWidget>("editorPane"));
    // The default widths are 200 for the sidebar and 260 for the list. The editor pane takes
    // whatever is left, but at least 100.
    const QList<int> sizes = splitter->sizes();
    QCOMPARE(sizes.at(0), 200);
    QCOMPARE(sizes.at(1), 260);
    QVERIFY(sizes.at(2) >= 100);

    auto *search = m_fixture->part<QLineEdit>("searchEdit");
    QCOMPARE(search->placeholderText(), QStringLiteral("Search..."));
    QVERIFY(search->isClearButtonEnabled());
    // The search field's row keeps an 8-pixel margin on every side.
    QCOMPARE(search->parentWidget()->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    QVERIFY(qobject_cast<StatusBar *>(window->statusBar()));

    // First run: the welcome notes are listed, no note is shown and the signed-out user
    // sees the welcome page.
    QCOMPARE(m_fixture->listedIds().size(), 3);
    QVERIFY(m_fixture->part<NoteEditor>("editor")->noteId().isEmpty());
    QCOMPARE(m_fixture->part<QStackedWidget>("editorStack")->currentWidget(),
             m_fixture->part<QWidget>("welcomeScreen"));
}

// Window size and splitter widths set in one run must come back in the next run from QSettings.
void TestMainWindowShell::layoutKeptBetweenRuns()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    window->resize(1100, 800);
    auto *splitter = m_fixture->part<QSplitter>("splitter");
    // QSplitter may spread these numbers to fit its width, so the test compares against what
    // sizes() reports afterwards, not against 240, 300 and 500.
    splitter->setSizes({240, 300, 500});
    const QList<int> dragged = splitter->sizes();
    window->close();
    // The settings are read only after the window is gone, so they reflect what closing it wrote.
    m_fixture->destroyWindow();

    QSettings settings;
    settings.beginGroup(QStringLiteral("mainWindow"));
    QVERIFY(!settings.value(QStringLiteral("geometry")).toByteArray().isEmpty());
    QVERIFY(settings.contains(QStringLiteral("windowState")));
    // The normal widths are stored as one comma-joined string, e.g. "240,300,500" if the splitter
    // kept the requested widths.
    QCOMPARE(settings.value(QStringLiteral("normalSplitterSizes")).toString(),
             QStringLiteral("%1,%2,%3").arg(dragged.at(0)).arg(dragged.at(1)).arg(dragged.at(2)));

    window = m_fixture->showWindow();
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(1100, 800));
    const QList<int> restored = m_fixture->part<QSplitter>("splitter")->sizes();
    QCOMPARE(restored.at(0), dragged.at(0));
    // Only the sidebar and list widths are compared. The editor pane's width is not checked.
    QCOMPARE(restored.at(1), dragged.at(1));
}

// A stored value is taken only when it is exactly three comma-separated non-negative numbers. Any
// other value falls back to the default widths of 200 and 260. For example, "230,330" has only two
// parts, so it gives 200 and 260.
void TestMainWindowShell::storedSplitterSizesAreChecked_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("sidebarWidth");
    QTest::addColumn<int>("listWidth");
    QTest::newRow("three widths: taken") << "230,330,900" << 230 << 330;
    QTest::newRow("a negative width: ignored") << "230,-1,900" << 200 << 260;
    QTest::newRow("two widths: ignored") << "230,330" << 200 << 260;
    QTest::newRow("not numbers: ignored") << "a,b,c" << 200 << 260;
    QTest::newRow("an empty part: ignored") << "230,,900" << 200 << 260;
}

// Each data row writes a stored value, starts a window, and checks which sidebar and list widths
// it shows.
void TestMainWindowShell::storedSplitterSizesAreChecked()
{
    QFETCH(QString, stored);
    QFETCH(int, sidebarWidth);
    QFETCH(int, listWidth);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("mainWindow/normalSplitterSizes"), stored);
        // Geometry the window cannot read: the default size.
        settings.setValue(QStringLiteral("mainWindow/geometry"), QByteArray("garbage"));
    }
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    // Even with unreadable geometry, the window must land inside the screen's free area.
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    const QList<int> sizes = m_fixture->part<QSplitter>("splitter")->sizes();
    QCOMPARE(sizes.at(0), sidebarWidth);
    QCOMPARE(sizes.at(1), listWidth);
}

// Focus mode shrinks the sidebar and list to nothing. Those zero widths must never replace the
// stored normal ones, or the next normal start would open with empty panes.
void TestMainWindowShell::reducedLayoutSizesAreNeverStored()
{
    QSettings().setValue(QStringLiteral("mainWindow/normalSplitterSizes"),
                         QStringLiteral("210,280,790"));
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    // The window enters focus mode and is closed while still in it.
    window->setFocusMode(true);
    window->close();
    QSettings settings;
    // Focus mode at quit: the last normal widths are written again, not the reduced ones.
    QCOMPARE(settings.value(QStringLiteral("mainWindow/normalSplitterSizes")).toString(),
             QStringLiteral("210,280,790"));
    // The focus mode flag itself is stored, so the next start reopens in focus mode.
    QCOMPARE(settings.value(QStringLiteral("mainWindow/focusMode")).toBool(), true);
}

// Focus mode and the sidebar flag are two separate settings, reached through the View menu, the
// window's methods and the header bar.
void TestMainWindowShell::focusModeAndSidebar()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    auto *sidebar = m_fixture->part<QWidget>("sidebarPane");
    auto *list = m_fixture->part<QWidget>("listPane");
    auto *splitter = m_fixture->part<QSplitter>("splitter");
    QAction *focusAction =
        m_fixture->menuAction(QStringLiteral("&View"), QStringLiteral("Focus Mode"));
    QAction *sidebarAction =
        m_fixture->menuAction(QStringLiteral("&View"), QStringLiteral("Show Notebook Sidebar"));
    QVERIFY(focusAction && sidebarAction);
    QVERIFY(focusAction->isCheckable());
    QVERIFY(!focusAction->isChecked());
    // The sidebar is shown by default.
    QVERIFY(sidebarAction->isChecked());

    // Focus mode: only the editor pane, which gets the whole width.
    focusAction->trigger();
    QVERIFY(focusAction->isChecked());
    QVERIFY(sidebar->isHidden());
    QVERIFY(list->isHidden());
    QCOMPARE(splitter->sizes().at(0), 0);
    QCOMPARE(splitter->sizes().at(1), 0);
    // The editor pane must get at least the splitter's full width minus both handles.
    QVERIFY(splitter->sizes().at(2) >= splitter->width() - 2 * splitter->handleWidth());
    // Entering focus mode writes the setting at once, not only at quit.
    QCOMPARE(QSettings().value(QStringLiteral("mainWindow/focusMode")).toBool(), true);

    // The sidebar flag changed meanwhile: leaving focus mode brings only the list back.
    window->setNotebookSidebarVisible(false);
    QVERIFY(!sidebarAction->isChecked());
    QVERIFY(list->isHidden());
    window->toggleFocusMode();
    QVERIFY(!focusAction->isChecked());
    QVERIFY(sidebar->isHidden());
    QVERIFY(!list->isHidden());
    // The list comes back at its default width of 260.
    QCOMPARE(splitter->sizes().at(1), 260);
    QCOMPARE(QSettings().value(QStringLiteral("mainWindow/notebookSidebarVisible")).toBool(),
             false);

    // Turning the sidebar back on restores its default width of 200.
    sidebarAction->trigger();
    QVERIFY(!sidebar->isHidden());
    QCOMPARE(splitter->sizes().at(0), 200);

    // The header bar's toggle does the same as the menu item.
    m_fixture->part<NoteHeaderBar>("headerBar")->focusToggleClicked();
    QVERIFY(focusAction->isChecked());
    QVERIFY(list->isHidden());

    // Both flags are read back at the next start.
    window->close();
    m_fixture->destroyWindow();
    QVERIFY(m_fixture->showWindow());
    QVERIFY(m_fixture->part<QWidget>("listPane")->isHidden());
    QVERIFY(
        m_fixture->menuAction(QStringLiteral("&View"), QStringLiteral("Focus Mode"))->isChecked());
}

// Steno mode puts the note list above the search row and lists notes oldest first. A search keeps
// its own ranking either way.
void TestMainWindowShell::stenoModeTurnsTheListPaneRound()
{
    QVERIFY(m_fixture->startState());
    const QString older = m_fixture->addNote({QStringLiteral("Older kiwi")}, QString(), 120);
    const QString newer = m_fixture->addNote({QStringLiteral("Newer kiwi")}, QString(), 10);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    auto *layout = m_fixture->part<QWidget>("listPane")->layout();
    QWidget *searchRow = m_fixture->part<QWidget>("searchRow");
    QWidget *list = m_fixture->part<QWidget>("noteList");
    QCOMPARE(layout->indexOf(searchRow), 0);
    QCOMPARE(layout->indexOf(list), 1);
    // Without steno mode, the newer note is listed before the older one.
    QCOMPARE(m_fixture->listedIds().indexOf(newer) < m_fixture->listedIds().indexOf(older), true);

    // Changing the preference takes effect at once, with no restart and no explicit refresh.
    m_fixture->state()->preferences()->setBool(QStringLiteral("steno_mode"), true);
    QCOMPARE(layout->indexOf(list), 0);
    QCOMPARE(layout->indexOf(searchRow), 1);
    // Oldest first, as written.
    QVERIFY(m_fixture->listedIds().indexOf(older) < m_fixture->listedIds().indexOf(newer));

    // A search keeps its ranking: the same order whether or not steno mode is on.
    auto *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("kiwi"));
    // The list is refreshed so that it applies the search text before the results are read.
    window->refreshNoteList();
    const QStringList stenoResults = m_fixture->listedIds();
    m_fixture->state()->preferences()->setBool(QStringLiteral("steno_mode"), false);
    // Turning steno mode off must not reorder the search results.
    QCOMPARE(m_fixture->listedIds(), stenoResults);
    QCOMPARE(layout->indexOf(searchRow), 0);
}

// Changing the editor's body size rebuilds the shown note in the new size. Unsaved typing is saved
// first, and the editor is reloaded from that save.
void TestMainWindowShell::editorBodySizeFollowsThePreference()
{
    QVERIFY(m_fixture->startState());
    const QString noteId = m_fixture->addNote({QStringLiteral("Sized")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    auto *editor = m_fixture->part<NoteEditor>("editor");
    QCOMPARE(editor->noteId(), noteId);
    // 16 is the default body pixel size, and cleanup() resets it for each test.
    QCOMPARE(EditorTheme::bodyPixelSize(), 16);

    // Typed a moment ago, not saved yet: the size change stores it before rebuilding, once
    // the preference's write is over.
    m_fixture->typeAtEnd(QStringLiteral(" and typed"));
    QVERIFY(editor->isModified());
    // The note's stored version and the database's write counter are taken before the change, so
    // the checks below can show exactly one save made outside the preference's write.
    const int versionBefore = m_fixture->note(noteId).version;
    Database *database = m_fixture->state()->notes()->database();
    const int nestedWritesBefore = database->writesWhileAnnouncing();

    m_fixture->state()->preferences()->setInt(QStringLiteral("editor_body_pt"), 14);
    // Setting 14 in the preference gives a body pixel size of 19, in the editor's font and in the
    // rebuilt document's first block alike.
    QCOMPARE(EditorTheme::bodyPixelSize(), 19);
    QCOMPARE(editor->font().pixelSize(), 19);
    // The save may come after the preference call returns, so the check retries. The stored
    // version must then be exactly one higher, which means one save.
    QTRY_COMPARE(m_fixture->note(noteId).version, versionBefore + 1);
    // An unchanged count means no note write ran while the preference's change was still being
    // announced.
    QCOMPARE(database->writesWhileAnnouncing(), nestedWritesBefore);
    QVERIFY(m_fixture->note(noteId).title().contains(QLatin1String("Sized and typed")));
    // Rebuilt from the stored body: nothing left unsaved, the text kept.
    QVERIFY(!editor->isModified());
    QVERIFY(editor->toPlainText().startsWith(QLatin1String("Sized and typed")));
    QCOMPARE(editor->document()->firstBlock().charFormat().font().pixelSize(), 19);
}

// The shown note's document takes the new theme's colours (a table's header row among
// them), its typing stored first, once the preference's write is over.
void TestMainWindowShell::themeFollowsThePreference()
{
    // A 2×2 table is inserted at the end with the text "Head", so the first cell's background can
    // show which theme's colours the document uses.
    QVERIFY(m_fixture->startState());
    const QString noteId = m_fixture->addNote({QStringLiteral("Grid")});
    QVERIFY(m_fixture->showWindow(noteId));
    auto *editor = m_fixture->part<NoteEditor>("editor");
    QCOMPARE(editor->noteId(), noteId);
    editor->moveCursor(QTextCursor::End);
    editor->insertTable(2, 2, true);
    editor->insertPlainText(QStringLiteral("Head"));
    const auto headerBackground = [editor] {
        return NotesTest::firstTableCellBackground(editor->document());
    };
    Database *database = m_fixture->state()->notes()->database();
    const int nestedWritesBefore = database->writesWhileAnnouncing();

    // The loop switches to dark and then back to light, testing both directions and leaving the
    // light theme for the next tests.
    for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        m_fixture->state()->preferences()->set(QStringLiteral("theme_mode"), theme);
        QCOMPARE(Style::Color::isDark(), theme == QLatin1String("dark"));
        // The colours are re-applied after the preference call, so the check retries until the
        // cell matches the palette's AlternateBase colour.
        QTRY_COMPARE(headerBackground(),
                     QApplication::palette().color(QPalette::Active, QPalette::AlternateBase));
        // The typed "Head" must survive each switch, both in the stored body and in the editor.
        QVERIFY(m_fixture->note(noteId).body.contains(QStringLiteral("Head")));
        QVERIFY(editor->toPlainText().contains(QStringLiteral("Head")));
    }
    // Across both switches, no note write ran while a preference change was being announced.
    QCOMPARE(database->writesWhileAnnouncing(), nestedWritesBefore);
}

void TestMainWindowShell::closeToTrayWithoutATray()
{
    QVERIFY(m_fixture->startState());
    m_fixture->state()->preferences()->setBool(QStringLiteral("close_to_tray"), true);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    // The offscreen platform has no tray: closing must really close, or the window
    // could never be found again.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(window->findChildren<QSystemTrayIcon *>().isEmpty());
    // close() returns true only when the close is accepted, so the window must really close and
    // not merely hide.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
}

// Signed out, the window shows the welcome page. The File menu offers Sign In only, and the editor
// page takes over once the page is dismissed or a note is made.
void TestMainWindowShell::welcomePageAndSignInItems()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    auto *stack = m_fixture->part<QStackedWidget>("editorStack");
    auto *welcome = m_fixture->part<WelcomeScreen>("welcomeScreen");
    QWidget *editorPage = m_fixture->part<QWidget>("editorPage");
    QAction *signIn = m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("&Sign In..."));
    QAction *signOut = m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Sign &Out"));
    QVERIFY(signIn && signOut);
    QVERIFY(signIn->isVisible());
    QVERIFY(!signOut->isVisible());
    QCOMPARE(stack->currentWidget(), welcome);

    // "Continue Without an Account" shows the editor page; Sign In brings the welcome back.
    emit welcome->dismissRequested();
    QCOMPARE(stack->currentWidget(), editorPage);
    signIn->trigger();
    QCOMPARE(stack->currentWidget(), welcome);

    // A note shown: the editor page, whatever the sign-in state.
    window->onNewNote();
    QCOMPARE(stack->currentWidget(), editorPage);
}

// The status bar's word count is that of the note in the editor: the welcome page, shown
// over it, has none.
void TestMainWindowShell::welcomePageShowsNoWordCount()
{
    QVERIFY(m_fixture->startState());
    const QString id = m_fixture->addNote({QStringLiteral("Five words in this note")});
    MainWindow *window = m_fixture->showWindow(id);
    QVERIFY(window);
    auto *stack = m_fixture->part<QStackedWidget>("editorStack");
    auto *words = m_fixture->part<QLabel>("wordsLabel");
    // isVisibleTo() judges the label relative to the window, so the check does not depend on the
    // window being on screen.
    QVERIFY(words->isVisibleTo(window));
    // "Five words in this note" has five words.
    QCOMPARE(words->text(), QStringLiteral("Words: 5"));

    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("&Sign In..."))->trigger();
    auto *welcome = m_fixture->part<WelcomeScreen>("welcomeScreen");
    QCOMPARE(stack->currentWidget(), welcome);
    // While the welcome page is shown, the word count is hidden, not set to zero.
    QVERIFY(!words->isVisibleTo(window));

    emit welcome->dismissRequested();
    QVERIFY(words->isVisibleTo(window));
    // Returning to the editor page shows the same note's count again.
    QCOMPARE(words->text(), QStringLiteral("Words: 5"));
}

// Signed out, with the last note to show: the welcome page is not made for the moment
// before the note is loaded, which would only slow the start.
void TestMainWindowShell::lastNoteShownWithoutMakingTheWelcomePage()
{
    QVERIFY(m_fixture->startState());
    const QString id = m_fixture->addNote({QStringLiteral("Shown at the start")});
    MainWindow *window = m_fixture->showWindow(id);
    QVERIFY(window);
    QCOMPARE(m_fixture->part<NoteEditor>("editor")->noteId(), id);
    // findChild() returns null here, which proves no WelcomeScreen was ever made, not merely that
    // none is hidden.
    QVERIFY(!window->findChild<WelcomeScreen *>());
}

void TestMainWindowShell::signInStateChangesReachTheWindow()
{
    // The state starts signed in, as the isAuthenticated check below confirms.
    QVERIFY(m_fixture->startState(true));
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    auto *stack = m_fixture->part<QStackedWidget>("editorStack");
    QAction *signIn = m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("&Sign In..."));
    QAction *signOut = m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Sign &Out"));
    QVERIFY(m_fixture->state()->zentAccount()->isAuthenticated());
    QVERIFY(!signIn->isVisible());
    QVERIFY(signOut->isVisible());
    // Signed in, the editor page shows even without a note.
    QCOMPARE(stack->currentWidget(), m_fixture->part<QWidget>("editorPage"));
    // The welcome page is made only when it is to show: a start does not wait for it.
    QVERIFY(!window->findChild<WelcomeScreen *>());

    signOut->trigger();
    // Signing out may finish after trigger() returns, so the check retries.
    QTRY_VERIFY(!m_fixture->state()->zentAccount()->isAuthenticated());
    QVERIFY(signIn->isVisible());
    QVERIFY(!signOut->isVisible());
    // The welcome page is made now because it is to be shown.
    QCOMPARE(stack->currentWidget(), m_fixture->part<QWidget>("welcomeScreen"));
    const auto labels = window->statusBar()->findChildren<QLabel *>();
    // Any label of the status bar may carry the text, so every label is searched.
    const bool saysSignedOut = std::any_of(labels.cbegin(), labels.cend(), [](QLabel *label) {
        return label->text() == QLatin1String("Not signed in");
    });
    QVERIFY(saysSignedOut);
}

// A sign-in kept from the last run is taken up before the window exists: its status bar
// says so from the start, as its menus do.
void TestMainWindowShell::storedSignInShowsFromTheStart()
{
    // The sign-in exists before the window is made, so the window must show it without waiting for
    // a sign-in change.
    QVERIFY(m_fixture->startState(true));
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    QVERIFY(
        m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Sign &Out"))->isVisible());
    QStringList texts;
    for (const QLabel *label : window->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    // Signed in, the status bar shows the sync engine's state, which the sign-in has set
    // going at once, or the progress of that sync.
    const QStringList signedInTexts{QStringLiteral("Signed in"),
                                    QStringLiteral("Syncing..."),
                                    QStringLiteral("Synced"),
                                    QStringLiteral("Sync error"),
                                    QStringLiteral("Offline"),
                                    QStringLiteral("Uploading notes"),
                                    QStringLiteral("Downloading notes"),
                                    QStringLiteral("Downloading notebooks"),
                                    QStringLiteral("Checking attachments")};
    const bool saysSignedIn = std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
        return signedInTexts.contains(text);
    });
    // On failure, the message lists every status bar text that was found.
    QVERIFY2(saysSignedIn, qPrintable(texts.join(", ")));
    QVERIFY(!texts.contains(QStringLiteral("Not signed in")));
}

// At the smallest window size, the sidebar's command rows keep their names whole.
void TestMainWindowShell::sidebarCommandsWholeInTheSmallestWindow()
{
    QVERIFY(m_fixture->startState());
    m_fixture->addNotebook(QStringLiteral("Work"));
    const QString shown = m_fixture->addNote({QStringLiteral("Shopping list")});
    MainWindow *window = m_fixture->showWindow(shown);
    QVERIFY(window);
    // 800 × 600 is the size this test and the next one treat as the smallest window. Processing
    // events lets the new size reach the layouts before anything is measured.
    window->resize(800, 600);
    QCoreApplication::processEvents();

    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    QStringList commands;
    for (int row = 0; row < sidebar->count(); ++row) {
        QListWidgetItem *item = sidebar->item(row);
        // Notebook rows are skipped. Only the command rows are checked.
        if (item->data(NotebookListWidget::RowKindRole).toInt() == NotebookListWidget::Notebook)
            continue;
        const QModelIndex index = sidebar->model()->index(row, 0);
        // layoutRow() lays out the row in the rect it actually has on screen. The names it gives
        // back must be the full command names.
        const SidebarRowLayout layout =
            NotebookListDelegate::layoutRow(sidebar->visualItemRect(item), index, false);
        commands << layout.name;
    }
    QCOMPARE(commands, (QStringList{QStringLiteral("All Notes"), QStringLiteral("Trash"),
                                    QStringLiteral("New Notebook…")}));
}

// Opening a note with a long header must not widen the window or the list. Only the editor's side
// gives up room.
void TestMainWindowShell::editorGivesWayInTheSmallestWindow()
{
    // A long notebook name and a long meta text: the widest header the bar shows.
    QVERIFY(m_fixture->startState());
    const QString notebook =
        m_fixture->addNotebook(QStringLiteral("Quarterly planning and budgets for the team"));
    const QString shown = m_fixture->addNote(
        {QStringLiteral("Shopping list for the long weekend at the lake house")}, notebook);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    window->resize(800, 600);
    QCoreApplication::processEvents();
    auto *list = m_fixture->part<QWidget>("listPane");
    const int listWidth = list->width();
    // The list's width is recorded before any note opens, and it must be at least 250.
    QVERIFY2(listWidth >= 250, qPrintable(QString::number(listWidth)));

    // Opening a note leaves the list as wide as it was: the editor's side gives way.
    m_fixture->part<NoteListWidget>("noteList")->selectNote(shown);
    // Selecting a note loads it after the call returns, so the check retries until the editor
    // holds it.
    QTRY_COMPARE(m_fixture->part<NoteEditor>("editor")->noteId(), shown);
    QCoreApplication::processEvents();
    QCOMPARE(window->width(), 800);
    QCOMPARE(list->width(), listWidth);
    auto *editorPane = m_fixture->part<QWidget>("editorPane");
    auto *header = m_fixture->part<NoteHeaderBar>("headerBar");
    QVERIFY(header->isVisible());
    // The header bar must fit inside the editor pane. On failure the message gives both widths.
    QVERIFY2(header->width() <= editorPane->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(header->width()).arg(editorPane->width())));
    // The search field keeps at least 200 pixels.
    QVERIFY(m_fixture->part<QLineEdit>("searchEdit")->width() >= 200);
}

// A full window with notebooks and notes is rendered at 1280 × 800.
void TestMainWindowShell::screenshot()
{
    QVERIFY(m_fixture->startState());
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    m_fixture->addNotebook(QStringLiteral("Recipes"));
    m_fixture->addNote({QStringLiteral("Quarterly planning"), QStringLiteral("Goals for the team")},
                       work, 30);
    const QString shown = m_fixture->addNote(
        {QStringLiteral("Shopping list"), QStringLiteral("Apples, pears and bread")}, QString(), 5);
    MainWindow *window = m_fixture->showWindow(shown);
    QVERIFY(window);
    window->resize(1280, 800);
    QCoreApplication::processEvents();

    const QPixmap picture = window->grab();
    QVERIFY(!picture.isNull());
    // grab() measures in device pixels. For example, a 1280 × 800 window at a ratio of 2 gives a
    // 2560 × 1600 picture.
    QCOMPARE(picture.size(), window->size() * picture.devicePixelRatio());
    // Set NOTES_SCREENSHOT_DIR to keep the picture for a look at the layout.
    const QString folder = qEnvironmentVariable("NOTES_SCREENSHOT_DIR");
    // With the variable unset or empty, nothing is written.
    if (!folder.isEmpty())
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("mainwindow.png"))));
}

QTEST_MAIN(TestMainWindowShell)
#include "tst_mainwindow_shell.moc"
