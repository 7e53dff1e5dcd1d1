// SPDX-License-Identifier: MIT
#include "windows/search/searchscreen.h"

#include "state/appstate.h"
#include "storage/backgroundsearch.h"
#include "storage/noterepository.h"
#include "tests/widgets/notelist/notelisttesting.h"
#include "tests/windows/statefixture.h"
#include "windows/common/notelistcontroller.h"
#include "windows/notewindow/notewindows.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using NotesTest::listedIds;
using NotesTest::StateFixture;

/**
 * The search screen: one full-text search per pause in typing, and the
 * chosen result handed to the main window or to a window of its own.
 */
class TestSearchScreen : public QObject
{
    Q_OBJECT

private slots:
    // Each case starts from a new state fixture and a search screen built on it but not shown;
    // cleanup tears both down in order.
    void init();
    void cleanup();

    void oneSearchAfterThePause();
    void typingReturnsBeforeTheSearchEnds();
    void queryIsTrimmedAndPrefixed_data();
    void queryIsTrimmedAndPrefixed();
    void rowsMatchTheFullSearch();
    void clearButtonEmptiesTheList();
    void noHitsSaysSo();
    void refreshSearchesAgainKeepingSelection();
    void selectingAnnouncesTheChosenNote();
    void doubleClickOpensOneWindow();
    void focusSearchSelectsText();

private:
    /// Runs `run` on the screen and waits until the list shows its answer.
    bool showSearch(void (SearchScreen::*run)());

    std::unique_ptr<StateFixture> m_fixture;
    std::unique_ptr<SearchScreen> m_screen;
    // Both point at children of m_screen and are only valid until cleanup resets it; init finds
    // them again for each case.
    QLineEdit *m_field = nullptr;
    NoteListWidget *m_list = nullptr;
};

void TestSearchScreen::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    // Built without being shown; the cases that need real mouse events or focus show it
    // themselves.
    m_screen = std::make_unique<SearchScreen>(m_fixture->state(), m_fixture->noteWindows());
    m_field = m_screen->findChild<QLineEdit *>();
    m_list = m_screen->findChild<NoteListWidget *>();
    QVERIFY(m_field);
    QVERIFY(m_list);
    QCOMPARE(m_field->placeholderText(), QStringLiteral("Search all notes..."));
    QVERIFY(m_field->isClearButtonEnabled());
}

void TestSearchScreen::cleanup()
{
    // The screen goes first, then any note windows a double click opened. Then the posted deferred
    // deletions run, so nothing built on the fixture's state outlives the fixture, which is reset
    // last.
    m_screen.reset();
    m_fixture->noteWindows()->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
}

bool TestSearchScreen::showSearch(void (SearchScreen::*run)())
{
    // Returns false if the screen has no NoteListController child, so the caller's QVERIFY fails
    // at once instead of waiting.
    auto *controller = m_screen->findChild<NoteListController *>();
    if (!controller)
        return false;
    // The spy exists before run is called, so a rowsShown emitted while run is still on the stack
    // is counted too.
    QSignalSpy shown(controller, &NoteListController::rowsShown);
    (m_screen.get()->*run)();
    // Short-circuits when rows were already shown synchronously. Otherwise QSignalSpy::wait blocks
    // for up to its default five seconds and reports whether rowsShown came.
    return !shown.isEmpty() || shown.wait();
}

void TestSearchScreen::oneSearchAfterThePause()
{
    const QString zebra = m_fixture->addNote(QStringLiteral("Zebra crossing"));
    m_fixture->addNote(QStringLiteral("Lion"));
    // The screen's first QTimer child is taken as the typing pause, and each of its timeouts
    // counts as one search.
    auto *timer = m_screen->findChild<QTimer *>();
    QVERIFY(timer);
    QSignalSpy searches(timer, &QTimer::timeout);

    QTest::keyClicks(m_field, QStringLiteral("zebr"));
    // Just typed: nothing searched yet.
    QCOMPARE(searches.count(), 0);
    QCOMPARE(m_list->count(), 0);
    // The four key clicks are followed by exactly one timeout, not one per letter.
    QTRY_COMPARE(searches.count(), 1);
    QTRY_COMPARE(listedIds(*m_list), QStringList{zebra});
    // Another 400 ms with no typing brings no second timeout: the pause fires once per burst of
    // typing.
    QTest::qWait(400);
    QCOMPARE(searches.count(), 1);
}

void TestSearchScreen::typingReturnsBeforeTheSearchEnds()
{
    // A broad search over many notes froze the window while it ranked them: the ranking
    // runs off the window's thread, and the rows come back through the event loop.
    m_fixture->addNote(QStringLiteral("Otter\nby the river, an otter and another otter"));
    m_fixture->addNote(QStringLiteral("River walk\nwe saw one otter"));
    m_fixture->addNote(QStringLiteral("Otters of the world"));
    auto *search = m_screen->findChild<BackgroundSearch *>();
    QVERIFY(search);
    QSignalSpy answered(search, &BackgroundSearch::finished);

    // onSearch is called directly, so no pause is waited for; only the background ranking stands
    // between the call and the rows.
    m_field->setText(QStringLiteral("otter"));
    m_screen->onSearch();
    // Back from the pause's search before any row is there.
    QCOMPARE(m_list->count(), 0);
    // finished may already have been delivered; otherwise wait for it, then require that it came
    // exactly once.
    QVERIFY(answered.count() == 1 || answered.wait());
    QCOMPARE(answered.count(), 1);
    QTRY_COMPARE(m_list->count(), 3);
    // The expected order comes from the repository's own search, so the test checks that the
    // screen keeps the ranking without fixing what the ranking is.
    QStringList ranked;
    for (const Note &note : m_fixture->state()->notes()->search(QStringLiteral("otter")))
        ranked << note.id;
    QCOMPARE(listedIds(*m_list), ranked);
}

void TestSearchScreen::queryIsTrimmedAndPrefixed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::newRow("prefix of a word") << QStringLiteral("quokk") << true;
    QTest::newRow("spaces around") << QStringLiteral("   quokka  ") << true;
    // A query of only spaces trims to nothing and must list no note rather than all of them.
    QTest::newRow("only spaces: nothing, not every note") << QStringLiteral("    ") << false;
    QTest::newRow("unbalanced quote: searched word by word") << QStringLiteral("\"quokka") << true;
}

void TestSearchScreen::queryIsTrimmedAndPrefixed()
{
    QFETCH(QString, typed);
    QFETCH(bool, found);
    const QString id = m_fixture->addNote(QStringLiteral("Quokka sightings"));
    // setText rather than typing, then onSearch through showSearch, so the result does not wait on
    // the pause.
    m_field->setText(typed);
    QVERIFY(showSearch(&SearchScreen::onSearch));
    QCOMPARE(listedIds(*m_list), found ? QStringList{id} : QStringList());
}

void TestSearchScreen::rowsMatchTheFullSearch()
{
    // The screen lists summaries: the same notes, order, titles and previews
    // as the search over whole notes gives, and like the main list, each note's
    // notebook.
    const QString rivers = m_fixture->addNotebook(QStringLiteral("Rivers"));
    m_fixture->addNote(QStringLiteral("Otter\nby the river, an otter and another otter"));
    // Only this note is in a notebook, so every other row must show an empty notebook name.
    m_fixture->addNote(QStringLiteral("River walk\nwe saw one otter"), rivers);
    m_fixture->addNote(QStringLiteral("Otters of the world"));
    m_fixture->addNote(QStringLiteral("Beaver"));
    m_field->setText(QStringLiteral("otter"));
    QVERIFY(showSearch(&SearchScreen::onSearch));

    // The reference is the repository's search over whole notes; three of the four notes mention
    // otter, and Beaver does not.
    const QList<Note> notes = m_fixture->state()->notes()->search(QStringLiteral("otter"));
    QCOMPARE(notes.size(), 3);
    QCOMPARE(m_list->count(), notes.size());
    for (int row = 0; row < notes.size(); ++row) {
        QCOMPARE(m_list->noteIdAt(row), notes.at(row).id);
        QCOMPARE(NotesTest::rowData(*m_list, row, NoteListWidget::TitleRole).toString(),
                 notes.at(row).title());
        QCOMPARE(NotesTest::rowData(*m_list, row, NoteListWidget::PreviewRole).toString(),
                 notes.at(row).preview());
        QCOMPARE(NotesTest::rowData(*m_list, row, NoteListWidget::NotebookNameRole).toString(),
                 notes.at(row).notebookId == rivers ? QStringLiteral("Rivers") : QString());
    }
}

void TestSearchScreen::clearButtonEmptiesTheList()
{
    m_fixture->addNote(QStringLiteral("Walrus"));
    m_field->setText(QStringLiteral("walrus"));
    QTRY_COMPARE(m_list->count(), 1);
    m_field->clear();
    // Right after clearing, the old row is still listed: the empty query also goes through the
    // pause before the list empties.
    QCOMPARE(m_list->count(), 1);
    QTRY_COMPARE(m_list->count(), 0);
}

void TestSearchScreen::noHitsSaysSo()
{
    m_fixture->addNote(QStringLiteral("Lion"));
    m_field->setText(QStringLiteral("zebra"));
    QVERIFY(showSearch(&SearchScreen::refresh));
    QCOMPARE(m_list->count(), 0);
    // The message quotes the query between curly quotation marks.
    QCOMPARE(m_list->emptyText(), QStringLiteral("No notes match \u201Czebra\u201D"));
    // An empty field is no search: nothing to say.
    m_field->clear();
    QVERIFY(showSearch(&SearchScreen::refresh));
    QVERIFY(m_list->emptyText().isEmpty());
    m_field->setText(QStringLiteral("lion"));
    QVERIFY(showSearch(&SearchScreen::refresh));
    QCOMPARE(m_list->count(), 1);
    QVERIFY(m_list->emptyText().isEmpty());
}

void TestSearchScreen::refreshSearchesAgainKeepingSelection()
{
    const QString first = m_fixture->addNote(QStringLiteral("Heron one"));
    m_field->setText(QStringLiteral("heron"));
    QVERIFY(showSearch(&SearchScreen::refresh));
    m_list->selectNote(first);
    const QString second = m_fixture->addNote(QStringLiteral("Heron two"));
    // The spy starts after the manual selection, so it counts only selection signals that the
    // refresh itself causes.
    QSignalSpy selected(m_list, &NoteListWidget::noteSelected);

    QVERIFY(showSearch(&SearchScreen::refresh));
    QCOMPARE(m_list->count(), 2);
    QVERIFY(listedIds(*m_list).contains(second));
    // The first note stays selected across the new search, and keeping it selected emits no
    // noteSelected.
    QCOMPARE(m_list->selectedNoteId(), first);
    QCOMPARE(selected.count(), 0);
}

void TestSearchScreen::selectingAnnouncesTheChosenNote()
{
    const QString id = m_fixture->addNote(QStringLiteral("Pelican"));
    m_field->setText(QStringLiteral("pelican"));
    QVERIFY(showSearch(&SearchScreen::onSearch));
    QSignalSpy chosen(m_screen.get(), &SearchScreen::noteChosen);
    // Changing the current row emits noteChosen synchronously, once, carrying the note's id.
    m_list->setCurrentRow(0);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), id);
}

void TestSearchScreen::doubleClickOpensOneWindow()
{
    const QString id = m_fixture->addNote(QStringLiteral("Albatross"));
    m_field->setText(QStringLiteral("albatross"));
    QVERIFY(showSearch(&SearchScreen::onSearch));
    // Shown and exposed, so the row rectangles and the mouse events are real.
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));

    const QPoint centre = m_list->rowRect(0).center();
    // Two rounds of a click then a double click on the same row must still leave exactly one
    // window for the note.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    QVERIFY(m_fixture->noteWindows()->isOpen(id));
    QCOMPARE(m_fixture->noteWindows()->openIds(), QStringList{id});
}

void TestSearchScreen::focusSearchSelectsText()
{
    m_field->setText(QStringLiteral("old query"));
    m_screen->show();
    // Activated first, because keyboard focus only lands in an active window.
    m_screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
    m_screen->focusSearch();
    QTRY_VERIFY(m_field->hasFocus());
    // The whole old query is selected, so typing replaces it.
    QCOMPARE(m_field->selectedText(), QStringLiteral("old query"));
}

QTEST_MAIN(TestSearchScreen)
#include "tst_searchscreen.moc"
