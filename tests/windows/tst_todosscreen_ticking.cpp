// SPDX-License-Identifier: MIT
// Ticking a task in the todos screen: the line written back into its note, and
// the ticks that cannot be written said and set back.
#include "windows/todos/todosscreen.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "tests/support/eventloop.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "tests/windows/todosscreentestcase.h"
#include "windows/notewindow/notewindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NotesTest;

/**
 * Ticks in the to-do screen, each saved into its note's body by the note save
 * rule, and the ticks that cannot be written set back.
 */
class TestTodosScreenTicking : public TodosScreenTestCase
{
    Q_OBJECT

private slots:
    void tickingSavesTheLine_data();
    void tickingSavesTheLine();
    void tickedItemLeavesAndListKeepsItsPlace();
    void tickAfterAnEmbedRewritesTheRightLine();
    void tasksThatCannotBeTickedAreSetBack_data();
    void tasksThatCannotBeTickedAreSetBack();
    void tickThatCannotBeRewrittenIsSaid();
    void refusedSaveIsSaidAndShowsTheStoredState();
    void tickOfAMovedLineWritesNothing();

private:
    /// The item whose text starts with `prefix`; null when there is none.
    QListWidgetItem *itemStartingWith(const QString &prefix) const;
    /// Clicks the check box of the item, as the user does.
    void clickCheckBox(QListWidgetItem *item);
};

QListWidgetItem *TestTodosScreenTicking::itemStartingWith(const QString &prefix) const
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->text().startsWith(prefix))
            return m_list->item(row);
    }
    return nullptr;
}

void TestTodosScreenTicking::clickCheckBox(QListWidgetItem *item)
{
    // The check box sits at the left of the row, vertically centred.
    const QRect rect = m_list->visualItemRect(item);
    const QPoint box(rect.left() + 10, rect.center().y());
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, box);
}

void TestTodosScreenTicking::tickingSavesTheLine_data()
{
    QTest::addColumn<bool>("startsDone");
    QTest::newRow("tick an open item") << false;
    QTest::newRow("untick a done item") << true;
}

void TestTodosScreenTicking::tickingSavesTheLine()
{
    QFETCH(bool, startsDone);
    const QString noteId = m_fixture->addNoteWithBody(
        checklistBody(QStringLiteral("List"), {QStringLiteral("First"),
                                               startsDone ? QStringLiteral("+Second") : "Second"}));
    QVERIFY(m_fixture->state()->notes()->markSynced(noteId, 3));
    const Note before = m_fixture->note(noteId);
    m_showCompleted->setChecked(true);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QSignalSpy announced(m_fixture->state(), &AppState::notesChanged);

    clickCheckBox(itemStartingWith(QStringLiteral("Second")));

    const Note after = m_fixture->note(noteId);
    const QString wanted = startsDone ? QStringLiteral("unchecked") : QStringLiteral("checked");
    QCOMPARE(listAttributeOfLine(after.body, 2), wanted);
    QCOMPARE(listAttributeOfLine(after.body, 1), QStringLiteral("unchecked"));
    QCOMPARE(after.version, before.version + 1);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QVERIFY(after.updatedAt > before.updatedAt);
    QCOMPARE(after.modifiedAt, after.updatedAt);
    // Announced once, as the user's change made by the screen, so that open views of the
    // note reload it.
    QCOMPARE(announced.count(), 1);
    const auto change = announced.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.stored, QSet<QString>({noteId}));
    QCOMPARE(change.origin, ChangeOrigin::User);
    QCOMPARE(change.writer, static_cast<const void *>(m_screen.get()));
    // The rebuild that follows shows the stored state.
    QTRY_COMPARE(itemStartingWith(QStringLiteral("Second"))->checkState(),
                 startsDone ? Qt::Unchecked : Qt::Checked);
}

void TestTodosScreenTicking::tickedItemLeavesAndListKeepsItsPlace()
{
    QStringList items;
    for (int i = 0; i < 60; ++i)
        items << QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
    const QString noteId = m_fixture->addNoteWithBody(checklistBody(QString(), items));
    m_screen->resize(400, 300);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QListWidgetItem *item = itemStartingWith(QStringLiteral("Item 40"));
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item, QAbstractItemView::PositionAtTop);
    const int scrolled = m_list->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // Ticked with Show Completed off: it leaves the list after the save.
    clickCheckBox(itemStartingWith(QStringLiteral("Item 41")));
    QCOMPARE(listAttributeOfLine(m_fixture->note(noteId).body, 42), QStringLiteral("checked"));
    QTRY_VERIFY(!itemStartingWith(QStringLiteral("Item 41")));
    QCOMPARE(m_list->count(), 59);
    // The rebuilt list stays where the user was, and a current item that is still
    // listed stays current.
    QCOMPARE(m_list->verticalScrollBar()->value(), scrolled);
    m_list->setCurrentItem(itemStartingWith(QStringLiteral("Item 45")));
    QSignalSpy rebuilt(m_list->model(), &QAbstractItemModel::modelReset);
    emit m_fixture->state()->notesChanged(StoreChange());
    QTRY_COMPARE(rebuilt.count(), 1);
    QVERIFY(m_list->currentItem());
    QCOMPARE(m_list->currentItem()->text(), QStringLiteral("Item 45"));
    QCOMPARE(m_list->verticalScrollBar()->value(), scrolled);
}

void TestTodosScreenTicking::tickAfterAnEmbedRewritesTheRightLine()
{
    const QJsonArray ops{text(QStringLiteral("Photos\n")),
                         text(QStringLiteral("Print")),
                         checklistEnd(false),
                         imageEmbed(),
                         text(QStringLiteral("\nFrame")),
                         checklistEnd(false)};
    const QString noteId = m_fixture->addNoteWithBody(compact(ops));
    m_screen->refresh();
    QListWidgetItem *frame = itemStartingWith(QStringLiteral("Frame"));
    QVERIFY(frame);
    QCOMPARE(frame->data(TodosScreen::LineIndexRole).toInt(), 3);

    frame->setCheckState(Qt::Checked);
    const QString body = m_fixture->note(noteId).body;
    QCOMPARE(listAttributeOfLine(body, 3), QStringLiteral("checked"));
    QCOMPARE(listAttributeOfLine(body, 1), QStringLiteral("unchecked"));
}

void TestTodosScreenTicking::tasksThatCannotBeTickedAreSetBack_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("sharedReadOnly");
    QTest::newRow("check box written as text")
        << compact({text(QStringLiteral("- [ ] written box\n"))}) << false;
    QTest::newRow("TODO: line") << compact({text(QStringLiteral("TODO: written box\n"))}) << false;
    QTest::newRow("checklist of a note shared read-only")
        << checklistBody(QString(), {QStringLiteral("written box")}) << true;
}

void TestTodosScreenTicking::tasksThatCannotBeTickedAreSetBack()
{
    QFETCH(QString, body);
    QFETCH(bool, sharedReadOnly);
    const QString noteId = m_fixture->addNoteWithBody(body);
    if (sharedReadOnly) {
        Note note = m_fixture->note(noteId);
        note.isShared = true;
        note.ownerId = QStringLiteral("someone-else");
        note.permission = QStringLiteral("view");
        QVERIFY(m_fixture->state()->notes()->update(note));
    }
    const Note before = m_fixture->note(noteId);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QListWidgetItem *item = itemStartingWith(QStringLiteral("written box"));
    QVERIFY(item);
    QVERIFY(!(item->flags() & Qt::ItemIsUserCheckable));

    // A click does nothing; a change of the state anyway is set back at once.
    clickCheckBox(item);
    QCOMPARE(item->checkState(), Qt::Unchecked);
    item->setCheckState(Qt::Checked);
    QCOMPARE(item->checkState(), Qt::Unchecked);
    QCOMPARE(m_fixture->note(noteId).body, before.body);
    QCOMPARE(m_fixture->note(noteId).version, before.version);
}

void TestTodosScreenTicking::tickThatCannotBeRewrittenIsSaid()
{
    // A checklist line whose line feed shares its insert with the text.
    const QString body = compact(
        {text(QStringLiteral("Shared\n")),
         QJsonObject{{QStringLiteral("insert"), QStringLiteral("Joined\n")},
                     {QStringLiteral("attributes"),
                      QJsonObject{{QStringLiteral("list"), QStringLiteral("unchecked")}}}}});
    const QString noteId = m_fixture->addNoteWithBody(body);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QListWidgetItem *item = itemStartingWith(QStringLiteral("Joined"));
    QVERIFY(item);

    QString title;
    QString said;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        title = box->windowTitle();
        said = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    clickCheckBox(item);
    // Not shown as done: the item is set back, and the user is told why.
    QCOMPARE(itemStartingWith(QStringLiteral("Joined"))->checkState(), Qt::Unchecked);
    QTRY_VERIFY(driver.ran());
    QCOMPARE(title, QStringLiteral("To-Do Not Saved"));
    QCOMPARE(said, QStringLiteral("This to-do cannot be ticked here. Open its note to change it."));
    QCOMPARE(m_fixture->note(noteId).body, body);
}

void TestTodosScreenTicking::refusedSaveIsSaidAndShowsTheStoredState()
{
    const QString noteId =
        m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("Stubborn")}));
    const Note before = m_fixture->note(noteId);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QVERIFY(m_fixture->refuseWrites());

    QString said;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        said = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    clickCheckBox(itemStartingWith(QStringLiteral("Stubborn")));
    QTRY_VERIFY(driver.ran());
    QCOMPARE(said, QStringLiteral("The to-do could not be saved. It shows as it is stored; tick "
                                  "it again to retry."));
    // Never shown as saved: the list shows the open item again.
    QTRY_COMPARE(itemStartingWith(QStringLiteral("Stubborn"))->checkState(), Qt::Unchecked);
    QCOMPARE(m_fixture->note(noteId).body, before.body);
    QCOMPARE(m_fixture->note(noteId).version, before.version);
}

void TestTodosScreenTicking::tickOfAMovedLineWritesNothing()
{
    const QString noteId = m_fixture->addNoteWithBody(
        checklistBody(QStringLiteral("Plan"), {QStringLiteral("Pack"), QStringLiteral("Go")}));
    m_screen->refresh();
    QListWidgetItem *pack = itemStartingWith(QStringLiteral("Pack"));
    QVERIFY(pack);

    // Changed elsewhere before the list was rebuilt: a line before "Pack" now
    // sits where the list believes "Pack" is.
    Note note = m_fixture->note(noteId);
    note.body = compact({text(QStringLiteral("Plan\nNot a to-do\n")), text(QStringLiteral("Pack")),
                         checklistEnd(false), text(QStringLiteral("Go")), checklistEnd(false)});
    QVERIFY(m_fixture->state()->notes()->update(note));
    const QString changed = m_fixture->note(noteId).body;

    pack->setCheckState(Qt::Checked);
    QCOMPARE(m_fixture->note(noteId).body, changed);
    // The next rebuild shows the note as it is.
    QTRY_COMPARE(itemStartingWith(QStringLiteral("Pack"))->data(TodosScreen::LineIndexRole).toInt(),
                 2);
}

QTEST_MAIN(TestTodosScreenTicking)

#include "tst_todosscreen_ticking.moc"
