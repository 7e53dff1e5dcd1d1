// SPDX-License-Identifier: MIT
#include "windows/notebookdialog.h"

#include "tests/windows/modaldriver.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The dialog's name field, found as the first QLineEdit child.
QLineEdit *nameField(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>();
}

// Looks up any standard button of the dialog's button box, such as Ok or Cancel.
QPushButton *button(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

} // namespace

/** The dialog that asks for a notebook's name, alone and through its two static runs. */
class TestNotebookDialog : public QObject
{
    Q_OBJECT

private slots:
    void newNotebookEnablesOkForNonBlankNames_data();
    void newNotebookEnablesOkForNonBlankNames();
    void createReturnsTrimmedName();
    void createCancelledReturnsNothing_data();
    void createCancelledReturnsNothing();
    void renameStartsWithNameSelected();
    void renameCancelAfterEditsReturnsNothing();
    void renameReturnsNewName();
};

// Ok needs a name that is not blank once trimmed. name() returns the trimmed text, so "  Work  "
// gives "Work", and markup is kept as typed.
void TestNotebookDialog::newNotebookEnablesOkForNonBlankNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("name");
    QTest::newRow("nothing") << "" << false << "";
    QTest::newRow("blanks only") << "    " << false << "";
    QTest::newRow("name with blanks around") << "  Work  " << true << "Work";
    QTest::newRow("markup stays text") << "<b>Plans</b>" << true << "<b>Plans</b>";
}

void TestNotebookDialog::newNotebookEnablesOkForNonBlankNames()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QFETCH(QString, name);

    NotebookDialog dialog(QStringLiteral("New Notebook"), QString());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New Notebook"));
    QCOMPARE(dialog.minimumWidth(), 350);
    QCOMPARE(nameField(&dialog)->placeholderText(), QStringLiteral("Notebook name"));
    QVERIFY(!button(&dialog, QDialogButtonBox::Ok)->isEnabled());

    // The field keeps the typed text untrimmed; only name() trims it.
    QTest::keyClicks(nameField(&dialog), typed);
    QCOMPARE(nameField(&dialog)->text(), typed);
    QCOMPARE(button(&dialog, QDialogButtonBox::Ok)->isEnabled(), enabled);
    QCOMPARE(dialog.name(), name);
}

void TestNotebookDialog::createReturnsTrimmedName()
{
    ModalDriver driver([](QWidget *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New Notebook"));
        // QTRY waits until the name field has focus, so the typed keys go where a user's would.
        QTRY_COMPARE(dialog->focusWidget(), nameField(dialog));
        QTest::keyClicks(nameField(dialog), QStringLiteral("  Recipes "));
        // Return in the field accepts the dialog, and the static call returns the trimmed
        // "Recipes".
        QTest::keyClick(nameField(dialog), Qt::Key_Return);
    });
    QCOMPARE(NotebookDialog::createNotebook(nullptr), QStringLiteral("Recipes"));
    QVERIFY(driver.ran());
}

void TestNotebookDialog::createCancelledReturnsNothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window closed") << "close";
    // With only blanks typed, Return must leave the dialog open, since Ok is disabled.
    QTest::newRow("Return on a blank name does nothing") << "blank return";
}

void TestNotebookDialog::createCancelledReturnsNothing()
{
    QFETCH(QString, ending);
    ModalDriver driver([ending](QWidget *dialog) {
        if (ending == QLatin1String("blank return")) {
            QTest::keyClicks(nameField(dialog), QStringLiteral("   "));
            QTest::keyClick(nameField(dialog), Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QTest::keyClicks(nameField(dialog), QStringLiteral("Typed, then cancelled"));
            button(dialog, QDialogButtonBox::Cancel)->click();
            return;
        }
        // The typed text is then abandoned three ways: Cancel, Escape or closing the window, and
        // each makes the call return an empty string.
        QTest::keyClicks(nameField(dialog), QStringLiteral("Typed, then cancelled"));
        if (ending == QLatin1String("cancel"))
            button(dialog, QDialogButtonBox::Cancel)->click();
        else if (ending == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    QCOMPARE(NotebookDialog::createNotebook(nullptr), QString());
    QVERIFY(driver.ran());
}

void TestNotebookDialog::renameStartsWithNameSelected()
{
    // Rename opens with the old name fully selected and Ok enabled, because that name is not
    // blank.
    NotebookDialog dialog(QStringLiteral("Rename Notebook"), QStringLiteral("Travel 2024"));
    QLineEdit *field = nameField(&dialog);
    QCOMPARE(field->text(), QStringLiteral("Travel 2024"));
    QCOMPARE(field->selectedText(), QStringLiteral("Travel 2024"));
    QVERIFY(button(&dialog, QDialogButtonBox::Ok)->isEnabled());

    // Clearing the field turns Ok off again.
    field->clear();
    QVERIFY(!button(&dialog, QDialogButtonBox::Ok)->isEnabled());
}

void TestNotebookDialog::renameCancelAfterEditsReturnsNothing()
{
    ModalDriver driver([](QWidget *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename Notebook"));
        // Cancel after edits returns empty, neither the edited text nor the old name.
        QTest::keyClicks(nameField(dialog), QStringLiteral("Another name"));
        button(dialog, QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(NotebookDialog::renameNotebook(nullptr, QStringLiteral("Work")), QString());
    QVERIFY(driver.ran());
}

void TestNotebookDialog::renameReturnsNewName()
{
    ModalDriver driver([](QWidget *dialog) {
        // Typing replaces the selected old name.
        QTRY_COMPARE(dialog->focusWidget(), nameField(dialog));
        QTest::keyClicks(nameField(dialog), QStringLiteral("Home "));
        button(dialog, QDialogButtonBox::Ok)->click();
    });
    // The old "Work" was selected, so typing replaced it, and "Home " comes back trimmed.
    QCOMPARE(NotebookDialog::renameNotebook(nullptr, QStringLiteral("Work")),
             QStringLiteral("Home"));
    QVERIFY(driver.ran());
}

QTEST_MAIN(TestNotebookDialog)
#include "tst_notebookdialog.moc"
