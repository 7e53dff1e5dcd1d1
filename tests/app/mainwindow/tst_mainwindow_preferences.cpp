// SPDX-License-Identifier: MIT
// The main window's Preferences commands: a fresh preferences dialog each time,
// and its controls reaching the window at once.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "document/editortheme.h"
#include "state/appstate.h"
#include "storage/preferencesrepository.h"
#include "theme/style.h"
#include "windows/settings/settingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QSpinBox>
#include <QTest>

#include <memory>

using NotesTest::MainWindowFixture;

class TestMainWindowPreferences : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachTriggerOpensAFreshDialog_data();
    void eachTriggerOpensAFreshDialog();
    void dialogChangesTakeEffectAtOnce();

private:
    /// The preferences dialogs open on the window, oldest first.
    QList<SettingsDialog *> dialogs() const
    {
        return m_fixture->window()->findChildren<SettingsDialog *>(QString(),
                                                                   Qt::FindDirectChildrenOnly);
    }
    /// Opens the dialog from the File menu on the page of that category row.
    SettingsDialog *openOnPage(int row);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowPreferences::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startState());
    QVERIFY(m_fixture->showWindow());
}

void TestMainWindowPreferences::cleanup()
{
    m_fixture.reset();
    QApplication::setPalette(QPalette());
}

SettingsDialog *TestMainWindowPreferences::openOnPage(int row)
{
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Preferences…"))->trigger();
    if (dialogs().isEmpty())
        return nullptr;
    SettingsDialog *dialog = dialogs().last();
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    dialog->findChild<QListWidget *>(QStringLiteral("categoryList"))->setCurrentRow(row);
    return dialog;
}

void TestMainWindowPreferences::eachTriggerOpensAFreshDialog_data()
{
    QTest::addColumn<QString>("menu");
    QTest::newRow("File menu") << "&File";
    QTest::newRow("Edit menu") << "&Edit";
}

void TestMainWindowPreferences::eachTriggerOpensAFreshDialog()
{
    QFETCH(QString, menu);
    QAction *item = m_fixture->menuAction(menu, QStringLiteral("Preferences…"));
    QVERIFY(item);
    if (menu == QLatin1String("&Edit"))
        QCOMPARE(item->menuRole(), QAction::PreferencesRole);

    item->trigger();
    QCOMPARE(dialogs().size(), 1);
    QPointer<SettingsDialog> first = dialogs().first();
    // Shown without waiting: the trigger has returned with the dialog open.
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    auto *list = first->findChild<QListWidget *>(QStringLiteral("categoryList"));
    list->setCurrentRow(3);

    // Another trigger: another dialog, on the Appearance page again.
    item->trigger();
    QCOMPARE(dialogs().size(), 2);
    SettingsDialog *second = dialogs().last();
    QVERIFY(second != first);
    QCOMPARE(second->findChild<QListWidget *>(QStringLiteral("categoryList"))->currentRow(), 0);

    // Escape closes a dialog, which deletes it; the window carries on.
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QTest::keyClick(first, Qt::Key_Escape);
    QTRY_VERIFY(first.isNull());
    QCOMPARE(dialogs().size(), 1);
    m_fixture->state()->preferences()->set(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    QVERIFY(Style::Color::isDark());
}

void TestMainWindowPreferences::dialogChangesTakeEffectAtOnce()
{
    MainWindow *window = m_fixture->window();

    // Theme: the palette turns dark, and the dialog's own chrome with it.
    SettingsDialog *dialog = openOnPage(0);
    QVERIFY(dialog);
    QVERIFY(!Style::Color::isDark());
    QTest::keyClick(dialog->findChild<QComboBox *>(QStringLiteral("themeCombo")), Qt::Key_End);
    QVERIFY(Style::Color::isDark());
    QVERIFY(dialog->findChild<QListWidget *>(QStringLiteral("categoryList"))
                ->styleSheet()
                .contains(QLatin1String("background: #1B1E22;")));

    // Steno mode: the search row moves under the note list.
    dialog->findChild<QListWidget *>(QStringLiteral("categoryList"))->setCurrentRow(1);
    QLayout *listPane = m_fixture->part<QWidget>("listPane")->layout();
    QWidget *searchRow = m_fixture->part<QWidget>("searchRow");
    QCOMPARE(listPane->indexOf(searchRow), 0);
    auto *steno = dialog->findChild<QCheckBox *>(QStringLiteral("stenoCheck"));
    QTest::mouseClick(steno, Qt::LeftButton, {}, QPoint(8, steno->height() / 2));
    QCOMPARE(listPane->indexOf(searchRow), 1);

    // Body size: 13 pt is 17 pixels.
    QCOMPARE(EditorTheme::bodyPixelSize(), 16);
    QTest::keyClick(dialog->findChild<QSpinBox *>(QStringLiteral("bodySizeSpin")), Qt::Key_Up);
    QCOMPARE(EditorTheme::bodyPixelSize(), 17);
    QCOMPARE(m_fixture->part<QWidget>("editor")->font().pixelSize(), 17);
    QVERIFY(window->isVisible());
}

QTEST_MAIN(TestMainWindowPreferences)
#include "tst_mainwindow_preferences.moc"
