// SPDX-License-Identifier: MIT
#include "windows/movetonotebookdialog.h"

#include "tests/support/eventloop.h"
#include "tests/windows/modaldriver.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a Notebook with only its id and name set, which is all these tests read.
Notebook notebook(const QString &id, const QString &name)
{
    Notebook result;
    result.id = id;
    result.name = name;
    return result;
}

// Three rows in a fixed order; most tests pass "id-b" as the current notebook, so row 1 is the
// greyed row and rows 0 and 2 can be chosen.
const QList<Notebook> ThreeNotebooks = {notebook(QStringLiteral("id-a"), QStringLiteral("Home")),
                                        notebook(QStringLiteral("id-b"), QStringLiteral("Work")),
                                        notebook(QStringLiteral("id-c"), QStringLiteral("Travel"))};

// findChild returns the first QListWidget found, so these helpers assume the dialog holds a single
// list and a single button box.
QListWidget *listOf(QWidget *dialog)
{
    return dialog->findChild<QListWidget *>();
}

QPushButton *okButton(QWidget *dialog)
{
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

QPushButton *cancelButton(QWidget *dialog)
{
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
}

void doubleClickRow(QListWidget *list, int row)
{
    // As a real mouse does: press and release, then the double-click.
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    // The single click makes the row current first, so the double click lands on a current row as
    // it would by hand.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

} // namespace

/** The dialog that picks the notebook a note moves into. */
class TestMoveToNotebookDialog : public QObject
{
    Q_OBJECT

private slots:
    void listsNotebooksWithCurrentGreyed();
    void okFollowsTheCurrentRow();
    void noteInNoNotebookMarksNoRow();
    void emptyListOnlyCancels();
    void doubleClickChoosesAtOnce();
    void doubleClickOnCurrentNotebookDoesNothing();
    void cancelAfterChoosingReturnsNothing();
    void focusAloneChoosesNothing();
    void keyboardChoice();
};

// Checks the dialog's fixed title, size and prompt, that each row keeps its notebook id under
// Qt::UserRole, and that only the current notebook's row is disabled and labelled "(current)".
void TestMoveToNotebookDialog::listsNotebooksWithCurrentGreyed()
{
    MoveToNotebookDialog dialog(ThreeNotebooks, QStringLiteral("id-b"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Move to Notebook"));
    QCOMPARE(dialog.minimumSize(), QSize(300, 250));
    QCOMPARE(dialog.findChild<QLabel *>()->text(), QStringLiteral("Select a notebook:"));

    QListWidget *list = listOf(&dialog);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Home"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Work (current)"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("Travel"));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(list->item(row)->data(Qt::UserRole).toString(), ThreeNotebooks.at(row).id);
    QVERIFY(list->item(0)->flags() & Qt::ItemIsEnabled);
    QVERIFY(!(list->item(1)->flags() & Qt::ItemIsEnabled));
    QVERIFY(list->item(2)->flags() & Qt::ItemIsEnabled);
    // No row is current at the start, so Ok stays off and selectedId() stays empty until the user
    // picks.
    QCOMPARE(list->currentRow(), -1);
    QVERIFY(!okButton(&dialog)->isEnabled());
    QVERIFY(dialog.selectedId().isEmpty());
}

// Ok and selectedId() follow the current row: the disabled "id-b" row and row -1 turn Ok off,
// while rows 0 and 2 turn it on and report "id-a" and "id-c".
void TestMoveToNotebookDialog::okFollowsTheCurrentRow()
{
    MoveToNotebookDialog dialog(ThreeNotebooks, QStringLiteral("id-b"));
    QListWidget *list = listOf(&dialog);

    list->setCurrentRow(1);
    QVERIFY(!okButton(&dialog)->isEnabled());
    list->setCurrentRow(0);
    QVERIFY(okButton(&dialog)->isEnabled());
    QCOMPARE(dialog.selectedId(), QStringLiteral("id-a"));
    list->setCurrentRow(2);
    QVERIFY(okButton(&dialog)->isEnabled());
    QCOMPARE(dialog.selectedId(), QStringLiteral("id-c"));
    list->setCurrentRow(-1);
    QVERIFY(!okButton(&dialog)->isEnabled());
    QVERIFY(dialog.selectedId().isEmpty());
}

void TestMoveToNotebookDialog::noteInNoNotebookMarksNoRow()
{
    // With an empty current id no row is marked, so every row shows its plain name, stays enabled
    // and can turn Ok on.
    MoveToNotebookDialog dialog(ThreeNotebooks, QString());
    QListWidget *list = listOf(&dialog);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(list->item(row)->text(), ThreeNotebooks.at(row).name);
        QVERIFY(list->item(row)->flags() & Qt::ItemIsEnabled);
        list->setCurrentRow(row);
        QVERIFY(okButton(&dialog)->isEnabled());
    }
}

void TestMoveToNotebookDialog::emptyListOnlyCancels()
{
    // ModalDriver runs this callback on the dialog that selectNotebook opens modally; driver.ran()
    // below checks that it was reached.
    ModalDriver driver([](QWidget *dialog) {
        QCOMPARE(listOf(dialog)->count(), 0);
        QVERIFY(!okButton(dialog)->isEnabled());
        // Down on an empty list makes no row current, so Ok stays disabled.
        QTest::keyClick(listOf(dialog), Qt::Key_Down);
        QVERIFY(!okButton(dialog)->isEnabled());
        cancelButton(dialog)->click();
    });
    // Cancel makes the static call return an empty string, the same as making no choice.
    QCOMPARE(MoveToNotebookDialog::selectNotebook(nullptr, {}, QStringLiteral("id-b")), QString());
    QVERIFY(driver.ran());
}

void TestMoveToNotebookDialog::doubleClickChoosesAtOnce()
{
    // A double click on row 2 accepts the dialog at once without Ok, so the call returns "id-c".
    ModalDriver driver([](QWidget *dialog) { doubleClickRow(listOf(dialog), 2); });
    QCOMPARE(MoveToNotebookDialog::selectNotebook(nullptr, ThreeNotebooks, QStringLiteral("id-b")),
             QStringLiteral("id-c"));
    QVERIFY(driver.ran());
}

void TestMoveToNotebookDialog::doubleClickOnCurrentNotebookDoesNothing()
{
    ModalDriver driver([](QWidget *dialog) {
        doubleClickRow(listOf(dialog), 1);
        QVERIFY(NotesTest::eventLoopPassed());
        QVERIFY(dialog->isVisible());
        QVERIFY(!okButton(dialog)->isEnabled());
        cancelButton(dialog)->click();
    });
    QCOMPARE(MoveToNotebookDialog::selectNotebook(nullptr, ThreeNotebooks, QStringLiteral("id-b")),
             QString());
    QVERIFY(driver.ran());
}

void TestMoveToNotebookDialog::cancelAfterChoosingReturnsNothing()
{
    ModalDriver driver([](QWidget *dialog) {
        // Even with a row chosen and Ok enabled, Cancel drops the choice and the call returns
        // empty.
        listOf(dialog)->setCurrentRow(0);
        QVERIFY(okButton(dialog)->isEnabled());
        cancelButton(dialog)->click();
    });
    QCOMPARE(MoveToNotebookDialog::selectNotebook(nullptr, ThreeNotebooks, QStringLiteral("id-b")),
             QString());
    QVERIFY(driver.ran());
}

void TestMoveToNotebookDialog::focusAloneChoosesNothing()
{
    // A list that takes the keyboard focus makes its first row current without
    // selecting it: nothing is chosen until the user picks a row.
    ModalDriver driver([](QWidget *dialog) {
        QListWidget *list = listOf(dialog);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(!okButton(dialog)->isEnabled());
        // Clicking the disabled Ok must not accept, so the dialog stays visible until Cancel
        // closes it.
        okButton(dialog)->click();
        QVERIFY(dialog->isVisible());
        cancelButton(dialog)->click();
    });
    QCOMPARE(MoveToNotebookDialog::selectNotebook(nullptr, ThreeNotebooks, QString()), QString());
    QVERIFY(driver.ran());
}

void TestMoveToNotebookDialog::keyboardChoice()
{
    ModalDriver driver([](QWidget *dialog) {
        QListWidget *list = listOf(dialog);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        // End makes the last row, "Travel", current, which enables Ok; Return then accepts, and
        // the call returns "id-c".
        QTest::keyClick(list, Qt::Key_End);
        QVERIFY(okButton(dialog)->isEnabled());
        QTest::keyClick(list, Qt::Key_Return);
    });
    QCOMPARE(MoveToNotebookDialog::selectNotebook(nullptr, ThreeNotebooks, QStringLiteral("id-b")),
             QStringLiteral("id-c"));
    QVERIFY(driver.ran());
}

QTEST_MAIN(TestMoveToNotebookDialog)
#include "tst_movetonotebookdialog.moc"
