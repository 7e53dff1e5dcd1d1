// SPDX-License-Identifier: MIT
#include "windows/export/exportdialog.h"

#include "tests/windows/modaldriver.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Searches every radio button under the dialog for one whose text matches exactly; returns the
// first match, or null when none does.
QRadioButton *radio(QWidget *dialog, const QString &text)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/// Clicks a radio button or check box on its label, where a click counts.
void clickLabel(QAbstractButton *button)
{
    // Clicks 8 pixels from the left edge at half the button's height, for example (8, 10) on a
    // 20-pixel-high button, so the point lies in the indicator and label area whatever the
    // button's width.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

QCheckBox *attachmentsBox(QWidget *dialog)
{
    // Takes the first check box under the dialog as the attachments option;
    // startsWithMarkdownWithoutAttachments confirms that its text is the attachments label.
    return dialog->findChild<QCheckBox *>();
}

QPushButton *button(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    // Reaches the standard button through the dialog's first QDialogButtonBox, so a test can press
    // OK or Cancel the way a user would.
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

} // namespace

/** The dialog that asks for a note's export format, driven through its widgets. */
class TestExportDialog : public QObject
{
    Q_OBJECT

private slots:
    void startsWithMarkdownWithoutAttachments();
    void choice_data();
    void choice();
    void endings_data();
    void endings();
    void everyDialogStartsAfresh();
};

void TestExportDialog::startsWithMarkdownWithoutAttachments()
{
    // Never shown: the defaults must hold from construction, before any window exists.
    ExportDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export Note"));
    QCOMPARE(dialog.minimumWidth(), 300);
    auto *group = dialog.findChild<QGroupBox *>();
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Format"));
    QStringList texts;
    // findChildren returns the buttons in the order they became children, so the comparison below
    // checks that order as well as the three texts.
    for (QRadioButton *button : group->findChildren<QRadioButton *>())
        texts << button->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Markdown (.md)"), QStringLiteral("HTML (.html)"),
                                 QStringLiteral("PDF (.pdf)")}));
    QVERIFY(radio(&dialog, QStringLiteral("Markdown (.md)"))->isChecked());
    QCOMPARE(attachmentsBox(&dialog)->text(), QStringLiteral("Include attachments (ZIP bundle)"));
    QVERIFY(!attachmentsBox(&dialog)->isChecked());
    QCOMPARE(dialog.selectedFormat(), ExportService::Markdown);
    QVERIFY(!dialog.includeAttachments());
}

void TestExportDialog::choice_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("attachments");
    // The format is stored as an int, and choice() compares it with int(selectedFormat()).
    QTest::addColumn<int>("format");
    QTest::newRow("HTML") << "HTML (.html)" << false << int(ExportService::Html);
    QTest::newRow("PDF with attachments") << "PDF (.pdf)" << true << int(ExportService::Pdf);
    // Markdown is the default, so this row passes only if clicking it takes the check back from
    // PDF, which choice() always clicks first.
    QTest::newRow("back to Markdown") << "Markdown (.md)" << true << int(ExportService::Markdown);
}

void TestExportDialog::choice()
{
    QFETCH(QString, clicked);
    QFETCH(bool, attachments);
    QFETCH(int, format);
    ExportDialog dialog;
    // Shown and exposed before any click, so the mouse events reach a window on screen.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Another choice first, so that the click has to undo it.
    clickLabel(radio(&dialog, QStringLiteral("PDF (.pdf)")));
    // In the PDF row this second click lands on the button that is already checked; the test
    // expects it to stay checked rather than toggle off.
    clickLabel(radio(&dialog, clicked));
    if (attachments)
        clickLabel(attachmentsBox(&dialog));

    // Exactly one format is checked.
    int checked = 0;
    // Radio buttons under one parent exclude each other, so after the clicks exactly one of them
    // may be checked.
    for (QRadioButton *button : dialog.findChildren<QRadioButton *>())
        checked += button->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
    QVERIFY(radio(&dialog, clicked)->isChecked());
    QCOMPARE(int(dialog.selectedFormat()), format);
    QCOMPARE(dialog.includeAttachments(), attachments);
}

void TestExportDialog::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
    // Return accepts only through a default button; the test expects QDialog to press OK for it.
    QTest::newRow("Return accepts") << "return" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("closing the window") << "close" << int(QDialog::Rejected);
}

void TestExportDialog::endings()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    ExportDialog dialog;
    // Runs when exec() shows the dialog and ends it in the way the row names: a button click, a
    // key press, or closing the window.
    ModalDriver driver([how](QWidget *shown) {
        if (how == QLatin1String("ok"))
            button(shown, QDialogButtonBox::Ok)->click();
        else if (how == QLatin1String("cancel"))
            button(shown, QDialogButtonBox::Cancel)->click();
        else if (how == QLatin1String("return"))
            QTest::keyClick(shown, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(shown, Qt::Key_Escape);
        else
            shown->close();
    });
    // exec() blocks in its own event loop until the callback ends the dialog; its return code must
    // match the row.
    QCOMPARE(dialog.exec(), result);
    // Confirms that the callback ran, so the result came from the action under test.
    QVERIFY(driver.ran());
}

void TestExportDialog::everyDialogStartsAfresh()
{
    {
        ExportDialog first;
        // Changes both defaults on a dialog that is destroyed at the closing brace.
        radio(&first, QStringLiteral("HTML (.html)"))->setChecked(true);
        attachmentsBox(&first)->setChecked(true);
    }
    ExportDialog second;
    // A new dialog must not take over the first dialog's choices.
    QCOMPARE(second.selectedFormat(), ExportService::Markdown);
    QVERIFY(!second.includeAttachments());
}

QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
