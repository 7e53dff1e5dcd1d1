// SPDX-License-Identifier: MIT
#include "windows/todos/todosscreen.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "tests/support/eventloop.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "tests/windows/todosscreentestcase.h"
#include "windows/notewindow/notewindow.h"
#include "windows/notewindow/notewindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NotesTest;

/**
 * The to-do screen: the to-dos of every included note, filtered, sorted and
 * ticked through its widgets, each tick saved into its note's body by the
 * note save rule; and the checklist rewrite on its own.
 */
class TestTodosScreen : public TodosScreenTestCase
{
    Q_OBJECT

private slots:
    // Data-driven tests of the line rewrite alone, with no screen involved.
    void checklistLineState_data();
    void checklistLineState();

    void controls();
    void listsEveryKindOfTask();
    void itemTexts_data();
    void itemTexts();
    void filterAndShowCompleted_data();
    void filterAndShowCompleted();
    void sortOrders_data();
    void sortOrders();
    void notesLeftOutOfTodosAreNotListed();
    void leftOutSettingChangedElsewhereShowsOnActivation();
    void includeSettingOfANoteWindowShowsAtOnce();

    void followsChangesOnlyWhileVisible();
    void longListShowsItsFirstScreenThenTheRest();
    void manyChangesAtOnceAreReadWhole();
    void doubleClickOpensTheNote();

private:
};

void TestTodosScreen::checklistLineState_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("expected"); ///< empty: cannot be rewritten

    const QJsonObject bold{{QStringLiteral("bold"), true}};
    const QString twoItems = compact({text(QStringLiteral("Title\nMilk")), checklistEnd(false),
                                      text(QStringLiteral("Eggs")), checklistEnd(true)});
    QTest::newRow("tick an open item")
        << twoItems << 1 << true
        << compact({text(QStringLiteral("Title\nMilk")), checklistEnd(true),
                    text(QStringLiteral("Eggs")), checklistEnd(true)});
    QTest::newRow("untick a done item")
        << twoItems << 2 << false
        << compact({text(QStringLiteral("Title\nMilk")), checklistEnd(false),
                    text(QStringLiteral("Eggs")), checklistEnd(false)});
    // Only the list value flips from unchecked to checked. The indent of 1 must survive, so the
    // rewrite edits the line end's attribute object rather than replacing it.
    QTest::newRow("other attributes of the line kept")
        << compact({text(QStringLiteral("Milk")),
                    lineEnd({{QStringLiteral("list"), QStringLiteral("unchecked")},
                             {QStringLiteral("indent"), 1}})})
        << 0 << true
        << compact({text(QStringLiteral("Milk")),
                    lineEnd({{QStringLiteral("list"), QStringLiteral("checked")},
                             {QStringLiteral("indent"), 1}})});
    QTest::newRow("embeds end no line")
        << compact({imageEmbed(), text(QStringLiteral("\nMilk")), checklistEnd(false)}) << 1 << true
        << compact({imageEmbed(), text(QStringLiteral("\nMilk")), checklistEnd(true)});
    QTest::newRow("line without attributes gets them")
        << compact({text(QStringLiteral("Milk")), text(QStringLiteral("\n"))}) << 0 << true
        << compact({text(QStringLiteral("Milk")),
                    lineEnd({{QStringLiteral("list"), QStringLiteral("checked")}})});
    QTest::newRow("element that is not an object ends no line")
        << QStringLiteral("[42,{\"insert\":\"Milk\"},{\"attributes\":{\"list\":\"unchecked\"},"
                          "\"insert\":\"\\n\"}]")
        << 0 << true
        << QStringLiteral("[42,{\"insert\":\"Milk\"},{\"attributes\":{\"list\":\"checked\"},"
                          "\"insert\":\"\\n\"}]");
    // The "\n" shares one insert with "Milk", so the list attribute cannot be set on the line end
    // alone, and the result is empty.
    QTest::newRow("line feed sharing its insert with text")
        << compact(
               {QJsonObject{{QStringLiteral("insert"), QStringLiteral("Milk\n")},
                            {QStringLiteral("attributes"),
                             QJsonObject{{QStringLiteral("list"), QStringLiteral("unchecked")}}}}})
        << 0 << true << QString();
    // Attributes on the text insert before the line end do not block the rewrite. Only the line
    // end's list value changes, and the bold stays on the text.
    QTest::newRow("bold text before the line feed is no reason to refuse")
        << compact({QJsonObject{{QStringLiteral("insert"), QStringLiteral("Milk")},
                                {QStringLiteral("attributes"), bold}},
                    checklistEnd(false)})
        << 0 << true
        << compact({QJsonObject{{QStringLiteral("insert"), QStringLiteral("Milk")},
                                {QStringLiteral("attributes"), bold}},
                    checklistEnd(true)});
    QTest::newRow("beyond the last line") << twoItems << 3 << true << QString();
    QTest::newRow("negative line") << twoItems << -1 << true << QString();
    // A JSON object instead of an array, and plain text that is not JSON, are both refused with an
    // empty result.
    QTest::newRow("not an array") << QStringLiteral("{\"insert\":\"Milk\\n\"}") << 0 << true
                                  << QString();
    QTest::newRow("not JSON") << QStringLiteral("Milk\n") << 0 << true << QString();
}

void TestTodosScreen::checklistLineState()
{
    QFETCH(QString, body);
    QFETCH(int, line);
    QFETCH(bool, done);
    QFETCH(QString, expected);
    QCOMPARE(setChecklistLineState(body, line, done), expected);
}

// Checks the controls as the screen builds them. The sort box lists Note Updated then
// Alphabetical, with the data "updated" and "alpha", and starts on the first. Show Completed
// starts unticked. The filter has a placeholder, a clear button and a width capped at 200.
void TestTodosScreen::controls()
{
    QStringList sortItems;
    QStringList sortData;
    for (int i = 0; i < m_sortBox->count(); ++i) {
        sortItems << m_sortBox->itemText(i);
        sortData << m_sortBox->itemData(i).toString();
    }
    QCOMPARE(sortItems, (QStringList{"Note Updated", "Alphabetical"}));
    QCOMPARE(sortData, (QStringList{"updated", "alpha"}));
    QCOMPARE(m_sortBox->currentIndex(), 0);
    QCOMPARE(m_showCompleted->text(), QStringLiteral("Show Completed"));
    QVERIFY(!m_showCompleted->isChecked());
    QCOMPARE(m_filter->placeholderText(), QStringLiteral("Filter tasks..."));
    QVERIFY(m_filter->isClearButtonEnabled());
    QCOMPARE(m_filter->maximumWidth(), 200);
}

void TestTodosScreen::listsEveryKindOfTask()
{
    QJsonArray ops{text(QStringLiteral("Mixed\n")),
                   text(QStringLiteral("Open item")),
                   checklistEnd(false),
                   text(QStringLiteral("Done item")),
                   checklistEnd(true),
                   text(QStringLiteral("- [ ] box open\n- [x] box done\nTODO: call back\n"))};
    const QString noteId = m_fixture->addNoteWithBody(compact(ops));
    // Ticked before the refresh, so the done items are listed too.
    m_showCompleted->setChecked(true);
    m_screen->refresh();

    // One expected row: the task text without its marker, its line index in the body, its source
    // kind, whether it is done, and whether the row offers a user check box.
    struct Expected
    {
        QString text;
        int line;
        int source;
        bool done;
        bool tickable;
    };
    const QList<Expected> expected{{QStringLiteral("Open item"), 1, 0, false, true},
                                   {QStringLiteral("Done item"), 2, 0, true, true},
                                   {QStringLiteral("box open"), 3, 1, false, false},
                                   {QStringLiteral("box done"), 4, 1, true, false},
                                   {QStringLiteral("call back"), 5, 2, false, false}};
    QCOMPARE(rowCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QModelIndex item = row(i);
        const Expected &want = expected.at(i);
        // Each display text is the task, two spaces, an em dash and the note's title.
        QCOMPARE(item.data().toString(), want.text + QStringLiteral("  — Mixed"));
        QCOMPARE(item.data(TodosScreen::NoteIdRole).toString(), noteId);
        QCOMPARE(item.data(TodosScreen::LineIndexRole).toInt(), want.line);
        QCOMPARE(item.data(TodosScreen::SourceRole).toInt(), want.source);
        QCOMPARE(item.data(Qt::CheckStateRole).toInt(), want.done ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(bool(item.flags() & Qt::ItemIsUserCheckable), want.tickable);
        // Done items are struck out and in the muted text colour.
        QCOMPARE(item.data(Qt::FontRole).value<QFont>().strikeOut(), want.done);
        if (want.done)
            QCOMPARE(item.data(Qt::ForegroundRole).value<QColor>(),
                     QApplication::palette().color(QPalette::PlaceholderText));
    }
}

void TestTodosScreen::itemTexts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    // Each row builds a one-item checklist under the given title. An empty title drops the whole
    // suffix. Angle brackets and ampersands in a title are shown as they are written.
    QTest::newRow("title after a dash") << "Groceries"
                                        << "Milk  — Groceries";
    QTest::newRow("empty title: no suffix") << ""
                                            << "Milk";
    QTest::newRow("markup in a title is text") << "<b>Bold</b> & <i>co</i>"
                                               << "Milk  — <b>Bold</b> & <i>co</i>";
}

void TestTodosScreen::itemTexts()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    m_fixture->addNoteWithBody(checklistBody(title, {QStringLiteral("Milk")}));
    m_screen->refresh();
    QCOMPARE(shownTexts(), QStringList{shown});
    // A row is one line: its tool tip shows the whole text when the row cannot.
    QCOMPARE(row(0).data(Qt::ToolTipRole).toString(), shown);
}

void TestTodosScreen::filterAndShowCompleted_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("showCompleted");
    QTest::addColumn<QStringList>("shown");
    // Both notes are built in filterAndShowCompleted. The first holds open "Buy MILK" and "Call
    // Bob" and done "Buy milk powder", whose leading + marks it done, as these rows show. The
    // older note holds done "CAFÉ noir", which therefore lists last under the default sort.
    QTest::newRow("open only") << "" << false << QStringList{"Buy MILK", "Call Bob"};
    QTest::newRow("completed too")
        << "" << true << QStringList{"Buy MILK", "Call Bob", "Buy milk powder", "CAFÉ noir"};
    QTest::newRow("lower-case filter finds capitals") << "milk" << false << QStringList{"Buy MILK"};
    QTest::newRow("filter and completed")
        << "milk" << true << QStringList{"Buy MILK", "Buy milk powder"};
    // A filter of spaces alone shows what no filter shows.
    QTest::newRow("filter of spaces keeps everything")
        << "   " << false << QStringList{"Buy MILK", "Call Bob"};
    QTest::newRow("filter matches no title") << "list" << false << QStringList();
    // Case folding reaches accented letters: "café" finds "CAFÉ noir".
    QTest::newRow("accented capitals") << "café" << true << QStringList{"CAFÉ noir"};
}

void TestTodosScreen::filterAndShowCompleted()
{
    QFETCH(QString, filter);
    QFETCH(bool, showCompleted);
    QFETCH(QStringList, shown);
    m_fixture->addNoteWithBody(
        checklistBody(QString(), {QStringLiteral("Buy MILK"), QStringLiteral("Call Bob"),
                                  QStringLiteral("+Buy milk powder")}));
    // Under the Note Updated order a larger second argument lists later (see sortOrders), so this
    // note counts as older than the first.
    m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("+CAFÉ noir")}), 90);
    m_screen->refresh();
    // Through the widgets, as the user does: each change shows at once.
    m_showCompleted->setChecked(showCompleted);
    // Each character goes as a key event carrying its text with Key_unknown. The line edit inserts
    // it as typing would, and the list is checked only after the last one.
    for (const QChar typed : filter)
        QTest::sendKeyEvent(QTest::Click, m_filter, Qt::Key_unknown, QString(typed),
                            Qt::NoModifier);
    QCOMPARE(shownTexts(), shown);
}

void TestTodosScreen::sortOrders_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("shown");
    // By the expected order, the note given 5 is newer than the one given 60, so banana and Apple
    // lead in their line order. Alphabetical ignores case.
    QTest::newRow("note updated: newest note first, lines in order")
        << "Note Updated" << QStringList{"banana", "Apple", "cherry", "apricot"};
    QTest::newRow("alphabetical, case does not matter")
        << "Alphabetical" << QStringList{"Apple", "apricot", "banana", "cherry"};
}

void TestTodosScreen::sortOrders()
{
    QFETCH(QString, sort);
    QFETCH(QStringList, shown);
    m_fixture->addNoteWithBody(
        checklistBody(QString(), {QStringLiteral("cherry"), QStringLiteral("apricot")}), 60);
    m_fixture->addNoteWithBody(
        checklistBody(QString(), {QStringLiteral("banana"), QStringLiteral("Apple")}), 5);
    m_screen->refresh();
    // findText picks the entry by its label, and the list re-sorts on the index change with no
    // further refresh.
    m_sortBox->setCurrentIndex(m_sortBox->findText(sort));
    QCOMPARE(shownTexts(), shown);
}

void TestTodosScreen::notesLeftOutOfTodosAreNotListed()
{
    const QString kept = m_fixture->addNoteWithBody(checklistBody(QString(), {"Kept"}));
    const QString leftOut = m_fixture->addNoteWithBody(checklistBody(QString(), {"Left out"}));
    NoteRepository *notes = m_fixture->state()->notes();
    QVERIFY(notes->setIncludeInTodos(leftOut, false));
    QVERIFY(notes->setIncludeInTodos(kept, true));
    // The screen is hidden here, so each change of the setting shows only after a refresh.
    m_screen->refresh();
    QCOMPARE(shownTexts(), QStringList{"Kept"});

    QVERIFY(notes->setIncludeInTodos(leftOut, true));
    m_screen->refresh();
    QCOMPARE(shownTexts().size(), 2);
}

void TestTodosScreen::leftOutSettingChangedElsewhereShowsOnActivation()
{
    const QString noteId = m_fixture->addNoteWithBody(checklistBody(QString(), {"Elsewhere"}));
    // Shown and made active first, so the list is live before another window takes focus.
    m_screen->show();
    m_screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
    m_screen->refresh();
    QCOMPARE(shownTexts(), QStringList{"Elsewhere"});

    // A note window switches the note off while another window is active: the
    // list shows it when it becomes active, at the latest.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(m_fixture->state()->notes()->setIncludeInTodos(noteId, false));
    // Straight after the change, with no event processed, the row is still listed. The test only
    // requires it gone once the screen is active again, which QTRY_COMPARE waits for while
    // processing events.
    QCOMPARE(rowCount(), 1);
    m_screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
    QTRY_COMPARE(rowCount(), 0);
}

// The note window's header bar switches the note out of the to-dos and back: the open
// list follows each change, with no other window becoming active meanwhile.
void TestTodosScreen::includeSettingOfANoteWindowShowsAtOnce()
{
    const QString noteId = m_fixture->addNoteWithBody(checklistBody(QString(), {"From a window"}));
    m_fixture->addNoteWithBody(checklistBody(QString(), {"Elsewhere"}));
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QCOMPARE(rowCount(), 2);

    QPointer<NoteWindow> window = new NoteWindow(m_fixture->state(), noteId);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAction *include = nullptr;
    // Finds the header action by its label; if several carry it, the last one found is used.
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == QLatin1String("Include in To-Dos"))
            include = action;
    }
    QVERIFY(include);
    QVERIFY(include->isChecked());

    // Triggering flips the checkable action. The stored flag has changed by the time trigger
    // returns, as the next line checks without waiting, while the open list follows later, hence
    // QTRY.
    include->trigger();
    QVERIFY(!m_fixture->state()->notes()->includeInTodos(noteId));
    QTRY_COMPARE(shownTexts(), QStringList{"Elsewhere"});
    include->trigger();
    QTRY_COMPARE(rowCount(), 2);
    window->close();
}

void TestTodosScreen::followsChangesOnlyWhileVisible()
{
    m_screen->refresh();
    QCOMPARE(rowCount(), 0);

    // Hidden: changes wait for the next refresh.
    QSignalSpy changed(m_fixture->state(), &AppState::notesChanged);
    m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("While hidden")}));
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(NotesTest::eventLoopPassed());
    QCOMPARE(rowCount(), 0);
    m_screen->refresh();
    QCOMPARE(shownTexts(), QStringList{"While hidden"});

    // Shown: every change of the notes shows.
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    const QString noteId =
        m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("While shown")}));
    QTRY_COMPARE(rowCount(), 2);
    QVERIFY(m_fixture->state()->notes()->softDelete(noteId));
    QTRY_COMPARE(shownTexts(), QStringList{"While hidden"});

    // A filter typed after a change while hidden reads the notes again.
    m_screen->hide();
    m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("While hidden too")}));
    // Both "While hidden" and "While hidden too" contain "hidden". The two rows show that the
    // filter change read the notes again, including the one added while hidden.
    m_filter->setText(QStringLiteral("hidden"));
    QCOMPARE(rowCount(), 2);
}

// A list longer than its first screen shows that screen at once and the rest once it is
// read off the window's thread; what changed meanwhile shows too.
void TestTodosScreen::longListShowsItsFirstScreenThenTheRest()
{
    QList<Note> notes;
    // The loop builds notes n000 to n149 with tasks Task 000 to Task 149. Padding to three digits
    // (i = 7 gives "Task 007") makes alphabetical order match numeric order. updatedAt rises one
    // second per i, so n149 is the newest.
    for (int i = 0; i < 150; ++i) {
        Note note;
        note.id = QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
        note.body = checklistBody(QStringLiteral("Note %1").arg(i),
                                  {QStringLiteral("Task %1").arg(i, 3, 10, QLatin1Char('0'))});
        note.createdAt = QDateTime::currentDateTimeUtc().addDays(-1);
        note.updatedAt = note.modifiedAt = note.createdAt.addSecs(i);
        notes << note;
    }
    // insertAll answers one flag per note, and any false means that note was not stored.
    QVERIFY(!m_fixture->state()->notes()->insertAll(notes).contains(false));
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));

    m_screen->refresh();
    // The first screen: the latest notes' to-dos, the newest first.
    QVERIFY(m_screen->isFilling());
    // Right after the refresh only a first screen is listed: more than 20 rows yet fewer than all
    // 150, with the newest note's task on top.
    QVERIFY(rowCount() > 20 && rowCount() < 150);
    QVERIFY(shownTexts().first().startsWith(QStringLiteral("Task 149")));
    // Added while the rest is still being read, and the final list must still hold it.
    const QString changed = m_fixture->addNoteWithBody(
        checklistBody(QStringLiteral("Latest"), {QStringLiteral("Task new")}), 0);

    QTRY_VERIFY(!m_screen->isFilling());
    // The 150 notes plus the one just added make 151 rows, and the added note leads as the newest.
    QTRY_COMPARE(rowCount(), 151);
    const QStringList texts = shownTexts();
    QVERIFY(texts.first().startsWith(QStringLiteral("Task new")));
    QVERIFY(texts.at(1).startsWith(QStringLiteral("Task 149")));
    QVERIFY(texts.last().startsWith(QStringLiteral("Task 000")));
    // Filtered and sorted alike, from what was read.
    m_sortBox->setCurrentIndex(m_sortBox->findText(QStringLiteral("Alphabetical")));
    QVERIFY(shownTexts().first().startsWith(QStringLiteral("Task 000")));
    // "task 14" matches only Task 140 to Task 149, ignoring case; "Task 014" holds no such run.
    // That gives 10 rows.
    QTest::keyClicks(m_filter, QStringLiteral("task 14"));
    QCOMPARE(rowCount(), 10);
    // The deleted note never matched the filter, so the count stays 10, and clearing the filter
    // then shows the 150 notes left.
    QVERIFY(m_fixture->state()->notes()->softDelete(changed));
    QTRY_COMPARE(rowCount(), 10);
    m_filter->clear();
    QTRY_COMPARE(rowCount(), 150);
}

// A batch of many notes (an import, a sync) is read again whole, off the window's thread.
void TestTodosScreen::manyChangesAtOnceAreReadWhole()
{
    m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("Before")}));
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QCOMPARE(shownTexts(), QStringList{"Before"});

    QList<Note> batch;
    for (int i = 0; i < 300; ++i) {
        Note note;
        note.id = QStringLiteral("batch%1").arg(i);
        note.body = compact({text(QStringLiteral("Imported\nTODO: item %1\n").arg(i))});
        note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
        batch << note;
    }
    QVERIFY(!m_fixture->state()->notes()->insertAll(batch).contains(false));
    QTRY_COMPARE(rowCount(), 301);
    QVERIFY(!m_screen->isFilling());
}

void TestTodosScreen::doubleClickOpensTheNote()
{
    const QString noteId =
        m_fixture->addNoteWithBody(checklistBody(QStringLiteral("Trip"), {QStringLiteral("Pack")}));
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    // visualRect is in viewport coordinates, which is where the mouse events are sent.
    const QRect rect = m_list->visualRect(row(0));
    // On the text, away from the check box.
    const QPoint onText(rect.center().x(), rect.center().y());
    // Two double-clicks on the same row. The single open id shows the second one opened no further
    // window for the note.
    for (int i = 0; i < 2; ++i)
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, onText);
    QVERIFY(m_fixture->noteWindows()->isOpen(noteId));
    QCOMPARE(m_fixture->noteWindows()->openIds(), QStringList{noteId});
    // Not ticked by the double-click.
    QCOMPARE(listAttributeOfLine(m_fixture->note(noteId).body, 1), QStringLiteral("unchecked"));
}

QTEST_MAIN(TestTodosScreen)
#include "tst_todosscreen.moc"
