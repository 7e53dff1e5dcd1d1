// SPDX-License-Identifier: MIT
#include "windows/common/notelistcontroller.h"

#include "state/appstate.h"
#include "storage/backgroundlist.h"
#include "storage/backgroundsearch.h"
#include "storage/note.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "tests/widgets/notelist/notelisttesting.h"
#include "tests/windows/statefixture.h"
#include "widgets/notelist/notelistwidget.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using NotesTest::listedIds;
using NotesTest::StateFixture;

/**
 * The note-list controller: what a list shows with and without a search, searches answered
 * off the window's thread and only for the latest text, one refresh for a burst of changes,
 * the window's own save moved in place, refills that held the window read off its thread,
 * and the first screen before the whole list.
 */
class TestNoteListController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void blankText_data();
    void blankText();
    void onlyTheLatestSearchIsShown();
    void searchWithoutHitsSaysWhy();
    void burstOfChangesRefreshesOnce();
    void runOfChangesElsewhereRefillsAFewTimesASecond();
    void ownSaveMovesItsRowAtOnce();
    void slowRefillHereSendsTheNextOffTheThread();
    void firstScreenThenWholeListAfterPaint();

private:
    /// A controller over a list of its own.
    NoteListController *makeController(NoteListController::Blank blank);
    /// The stored notes' ids that a search finds, best first.
    QStringList ranked(const QString &text) const;

    std::unique_ptr<StateFixture> m_fixture;
    std::unique_ptr<NoteListWidget> m_list;
    std::unique_ptr<NoteListController> m_controller;
};

void TestNoteListController::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    // The lists hold the notes of each test alone, without the welcome notes.
    NoteRepository *notes = m_fixture->state()->notes();
    for (const Note &note : notes->getAll())
        QVERIFY(notes->hardDelete(note.id));
    m_list = std::make_unique<NoteListWidget>();
}

void TestNoteListController::cleanup()
{
    m_controller.reset();
    m_list.reset();
    m_fixture.reset();
}

NoteListController *TestNoteListController::makeController(NoteListController::Blank blank)
{
    m_controller = std::make_unique<NoteListController>(m_fixture->state(), m_list.get(), blank);
    return m_controller.get();
}

QStringList TestNoteListController::ranked(const QString &text) const
{
    QStringList ids;
    for (const Note &note : m_fixture->state()->notes()->search(text))
        ids << note.id;
    return ids;
}

void TestNoteListController::blankText_data()
{
    QTest::addColumn<bool>("showsNotebook");
    QTest::addColumn<bool>("inNotebook");
    QTest::addColumn<bool>("steno");
    QTest::addColumn<QList<int>>("listed"); // indexes of the notes made, oldest first

    QTest::newRow("all notes, newest first") << true << false << false << QList<int>{2, 1, 0};
    QTest::newRow("steno: oldest first") << true << false << true << QList<int>{0, 1, 2};
    QTest::newRow("a notebook's notes") << true << true << false << QList<int>{2, 0};
    QTest::newRow("search window: nothing") << false << false << false << QList<int>{};
}

void TestNoteListController::blankText()
{
    QFETCH(bool, showsNotebook);
    QFETCH(bool, inNotebook);
    QFETCH(bool, steno);
    QFETCH(QList<int>, listed);
    AppState *state = m_fixture->state();
    const QString notebook = m_fixture->addNotebook(QStringLiteral("Birds"));
    QStringList made;
    for (int minutesAgo : {30, 20, 10}) {
        made << m_fixture->addNoteWithBody(StateFixture::bodyOf(QStringLiteral("Note")),
                                           minutesAgo);
    }
    QVERIFY(state->notes()->moveToNotebook(made.at(0), notebook));
    QVERIFY(state->notes()->moveToNotebook(made.at(2), notebook));
    QVERIFY(state->preferences()->setBool(PreferenceKeys::StenoMode, steno));
    if (inNotebook)
        state->setCurrentNotebookId(notebook);

    NoteListController *controller =
        makeController(showsNotebook ? NoteListController::Blank::NotebookNotes
                                     : NoteListController::Blank::Nothing);
    QSignalSpy shown(controller, &NoteListController::rowsShown);
    controller->refresh();
    QStringList expected;
    for (int index : listed)
        expected << made.at(index);
    QCOMPARE(listedIds(*m_list), expected);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(1).toInt(), int(expected.size()));
    QCOMPARE(shown.at(0).at(0).toString(),
             inNotebook ? QStringLiteral("Birds") : QStringLiteral("All Notes"));
}

void TestNoteListController::onlyTheLatestSearchIsShown()
{
    m_fixture->addNote(QStringLiteral("Otter\nby the river, an otter and another otter"));
    m_fixture->addNote(QStringLiteral("River walk\nwe saw one otter"));
    m_fixture->addNote(QStringLiteral("Ottoman empire"));
    m_fixture->addNote(QStringLiteral("Beaver"));
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    QSignalSpy shown(controller, &NoteListController::rowsShown);

    // Typing: each text starts its search, and the pause shows the last one's rows alone.
    controller->setSearchText(QStringLiteral("ot"));
    controller->setSearchText(QStringLiteral("  otter "));
    controller->refresh();
    QCOMPARE(shown.count(), 0);
    QVERIFY(shown.wait());
    QCOMPARE(listedIds(*m_list), ranked(QStringLiteral("otter")));
    QCOMPARE(m_list->count(), 2);
    // A search answered before the pause is over waits for it, and shows at once then.
    auto *search = controller->findChild<BackgroundSearch *>();
    QVERIFY(search);
    QSignalSpy answered(search, &BackgroundSearch::finished);
    controller->setSearchText(QStringLiteral("ott"));
    QVERIFY(answered.wait());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(listedIds(*m_list), ranked(QStringLiteral("otter")));
    controller->refresh();
    QCOMPARE(shown.count(), 2);
    QCOMPARE(listedIds(*m_list), ranked(QStringLiteral("ott")));
    QCOMPARE(m_list->count(), 3);
}

void TestNoteListController::searchWithoutHitsSaysWhy()
{
    m_fixture->addNote(QStringLiteral("Lion"));
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    QSignalSpy shown(controller, &NoteListController::rowsShown);
    controller->setSearchText(QStringLiteral("zebra"));
    controller->refresh();
    QVERIFY(shown.wait());
    const QString why = QStringLiteral("No notes match \u201Czebra\u201D");
    QCOMPARE(m_list->count(), 0);
    QCOMPARE(m_list->emptyText(), why);
    QCOMPARE(shown.at(0).at(0).toString(), why);
    QCOMPARE(shown.at(0).at(1).toInt(), -1);
    // Without the search the list is full again, with nothing to say.
    controller->setSearchText(QString());
    controller->refresh();
    QCOMPARE(m_list->count(), 1);
    QVERIFY(m_list->emptyText().isEmpty());
}

void TestNoteListController::burstOfChangesRefreshesOnce()
{
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    controller->refresh();
    QSignalSpy shown(controller, &NoteListController::rowsShown);
    QSignalSpy due(controller, &NoteListController::refreshDue);
    QStringList added;
    for (int i = 0; i < 20; ++i) {
        added.prepend(
            m_fixture->addNoteWithBody(StateFixture::bodyOf(QStringLiteral("Note")), 100 - i));
        controller->notesChanged();
    }
    // Nothing until the event loop turns, then one refill for them all.
    QCOMPARE(m_list->count(), 0);
    QVERIFY(due.wait());
    QCOMPARE(due.count(), 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(listedIds(*m_list), added);
}

// A run of changes made elsewhere (a sync's pull, slice after slice) refills the list a few
// times a second at most, however quick each refill is, and the list ends with all of them.
void TestNoteListController::runOfChangesElsewhereRefillsAFewTimesASecond()
{
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    controller->refresh();
    QSignalSpy due(controller, &NoteListController::refreshDue);
    QElapsedTimer run;
    run.start();
    int added = 0;
    while (run.elapsed() < 1000) {
        m_fixture->addNoteWithBody(StateFixture::bodyOf(QStringLiteral("Note")), 1000 - added);
        ++added;
        controller->notesChanged();
        QTest::qWait(10);
    }
    QTRY_COMPARE(m_list->count(), added);
    const qint64 ranMs = run.elapsed();
    QVERIFY(due.count() >= 2);
    // The first at once, then one a quarter of a second at most.
    QVERIFY2(due.count() <= ranMs / 250 + 1,
             qPrintable(QStringLiteral("%1 refills in %2 ms").arg(due.count()).arg(ranMs)));
}

void TestNoteListController::ownSaveMovesItsRowAtOnce()
{
    NoteRepository *notes = m_fixture->state()->notes();
    QStringList made;
    for (int minutesAgo : {30, 20, 10}) {
        made << m_fixture->addNoteWithBody(StateFixture::bodyOf(QStringLiteral("Note")),
                                           minutesAgo);
    }
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    controller->refresh();
    QCOMPARE(listedIds(*m_list), (QStringList{made.at(2), made.at(1), made.at(0)}));

    // The oldest note saved now goes to the top, without the list being read again.
    Note saved = m_fixture->note(made.at(0));
    saved.body = StateFixture::bodyOf(QStringLiteral("Edited"));
    saved.updatedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(notes->update(saved));
    QSignalSpy due(controller, &NoteListController::refreshDue);
    controller->followOwnSave(saved);
    QCOMPARE(listedIds(*m_list), (QStringList{made.at(0), made.at(2), made.at(1)}));

    // A note dated ahead stays above it.
    Note ahead = m_fixture->note(made.at(1));
    ahead.updatedAt = QDateTime::currentDateTimeUtc().addDays(1);
    QVERIFY(notes->update(ahead));
    controller->notesChanged();
    QVERIFY(due.wait());
    Note savedAgain = m_fixture->note(made.at(2));
    savedAgain.updatedAt = QDateTime::currentDateTimeUtc().addSecs(1);
    QVERIFY(notes->update(savedAgain));
    controller->followOwnSave(savedAgain);
    QCOMPARE(listedIds(*m_list), (QStringList{made.at(1), made.at(2), made.at(0)}));
}

void TestNoteListController::slowRefillHereSendsTheNextOffTheThread()
{
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    // A limit that no read of so short a list comes near, however busy the machine.
    controller->setReadHereAtMostMs(100);
    controller->refresh();
    // The window reads the sidebar beside a refill made here: a slow one stands for a large
    // store's, although the list itself is read in no time.
    bool sidebarIsSlow = true;
    QObject context;
    connect(controller, &NoteListController::refreshDue, &context, [&sidebarIsSlow] {
        if (sidebarIsSlow)
            QThread::msleep(250);
    });
    QSignalSpy due(controller, &NoteListController::refreshDue);
    QSignalSpy shown(controller, &NoteListController::rowsShown);
    const auto changeElsewhere = [&] {
        m_fixture->addNoteWithBody(StateFixture::bodyOf(QStringLiteral("Note")), 1);
        controller->notesChanged();
        return due.wait();
    };

    // Read here: the rows are there as the refill is announced.
    QVERIFY(changeElsewhere());
    QCOMPARE(m_list->count(), 1);

    // That refill held the window: the next is read off the thread, and shown when it comes.
    sidebarIsSlow = false;
    QVERIFY(changeElsewhere());
    QCOMPARE(m_list->count(), 1);
    QVERIFY(controller->findChild<BackgroundList *>()->isRunning());
    QVERIFY(shown.wait());
    QCOMPARE(m_list->count(), 2);

    // Reads that quick come back to the window's thread.
    QVERIFY(changeElsewhere());
    QCOMPARE(m_list->count(), 3);
}

void TestNoteListController::firstScreenThenWholeListAfterPaint()
{
    QList<Note> many;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 150; ++i) {
        Note note;
        note.id = QStringLiteral("note-%1").arg(i, 3, 10, QLatin1Char('0'));
        note.body = StateFixture::bodyOf(QStringLiteral("Note %1").arg(i));
        note.createdAt = now.addSecs(-1000 + i);
        note.updatedAt = note.createdAt;
        note.modifiedAt = note.createdAt;
        many << note;
    }
    QVERIFY(!m_fixture->state()->notes()->insertAll(many).contains(false));
    NoteListController *controller = makeController(NoteListController::Blank::NotebookNotes);
    QSignalSpy shown(controller, &NoteListController::rowsShown);

    QVERIFY(controller->showFirstScreen(QString()));
    const int firstScreen = m_list->count();
    QVERIFY(firstScreen > 0 && firstScreen < many.size());
    QCOMPARE(m_list->noteRowIds().size(), size_t(firstScreen));
    QCOMPARE(listedIds(*m_list).first(), QStringLiteral("note-149"));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(1).toInt(), -1);

    // Its first paint brings the whole list and its count.
    m_list->show();
    QVERIFY(shown.wait());
    QCOMPARE(m_list->count(), many.size());
    QCOMPARE(shown.at(1).at(1).toInt(), many.size());

    // A note shown last that the first screen does not hold brings the whole list at once.
    m_list->hide();
    NoteListWidget other;
    NoteListController whole(m_fixture->state(), &other, NoteListController::Blank::NotebookNotes);
    QVERIFY(!whole.showFirstScreen(QStringLiteral("note-000")));
    QCOMPARE(other.count(), many.size());
}

QTEST_MAIN(TestNoteListController)
#include "tst_notelistcontroller.moc"
