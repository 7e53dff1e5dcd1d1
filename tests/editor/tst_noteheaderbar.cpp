// SPDX-License-Identifier: MIT
#include "editor/noteheaderbar.h"

#include "tests/editor/noteheaderbartestcase.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>

using namespace NotesTest;

namespace {

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction *menuAction(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Separators become "---", so an expected list shows the menu's grouping as well as its items.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    const auto actions = menu->actions();
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

/// Clicks a menu button and, in the menu it opens, the item with the text.
/// Returns false when no menu opened.
bool chooseFromMenu(QToolButton *button, const QString &text)
{
    // opened is set only by the queued callback.
    bool opened = false;
    // The zero-delay timer is queued before the click. When the button opens its menu, the menu's
    // own event loop runs inside mouseClick, so the callback fires while the popup is the active
    // popup widget. The captures by reference stay valid because processEvents below runs before
    // the function returns.
    QTimer::singleShot(0, button, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        QAction *action = menuAction(menu, text);
        // When the item is missing, the menu is closed so the click returns. The result is still
        // true, because a menu did open.
        if (!action) {
            menu->close();
            return;
        }
        // Clicking the centre of the item's rectangle triggers it as a user's click would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // If the menu is still showing, it is closed so the popup's loop ends and control comes
        // back to the caller.
        if (menu->isVisible())
            menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // A popup that did not open leaves the timer for later; run it now.
    QCoreApplication::processEvents();
    return opened;
}

} // namespace

class TestNoteHeaderBar : public NoteHeaderBarTestCase
{
    Q_OBJECT

private slots:
    void newBarIsInactive();
    void chipOnlyWithANote();
    void buttonForm_data();
    void buttonForm();
    void menus();
    void buttonsEmit_data();
    void buttonsEmit();
    void menuItemsEmit_data();
    void menuItemsEmit();
    void inactiveBarTakesOnlyTheFocusToggle();
    void activeStateEnablesTheNoteButtons();
    void shareNeedsActiveEditorAndSharing_data();
    void shareNeedsActiveEditorAndSharing();
    void includeInTodosReportsOnlyTheUsersClicks();
    void printKeyLeavesTheWindowsPrint();
    void metaTimeFollowsTheClockWhileShown();
};

void TestNoteHeaderBar::newBarIsInactive()
{
    NoteHeaderBar bar;
    // A fresh bar names no notebook yet, and the chip offers to open the notebook.
    QCOMPARE(chip(bar)->text(), QStringLiteral("Unorganized"));
    QCOMPARE(chip(bar)->toolTip(), QStringLiteral("Open this notebook"));
    QVERIFY(metaLabel(bar)->text().isEmpty());
    // Share stays hidden until setCanShare allows it.
    QVERIFY(toolButton(bar, ShareTip)->isHidden());
    QVERIFY(!toolButton(bar, FocusToggleTip)->isHidden());

    QVERIFY(toolButton(bar, FocusToggleTip)->isEnabled());
    QVERIFY(!chip(bar)->isEnabled());
    // QVERIFY2 names the tip of the first button found enabled.
    for (const QString &tip : {CopyTip, ShareTip, HistoryTip, MoreTip})
        QVERIFY2(!toolButton(bar, tip)->isEnabled(), qPrintable(tip));

    // The item is checkable and starts checked before any note sets it.
    QAction *include = menuAction(toolButton(bar, MoreTip)->menu(), "Include in To-Dos");
    QVERIFY(include->isCheckable());
    QVERIFY(include->isChecked());

    QCOMPARE(bar.frameShape(), QFrame::NoFrame);
    QVERIFY(bar.autoFillBackground());
    // Equal minimum and maximum heights fix the bar at 40 pixels.
    QCOMPARE(bar.minimumHeight(), 40);
    QCOMPARE(bar.maximumHeight(), 40);
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(8, 6, 10, 6));
    QCOMPARE(bar.layout()->spacing(), 6);

    // The meta text is dim and in the monospaced face.
    QCOMPARE(metaLabel(bar)->foregroundRole(), QPalette::PlaceholderText);
    QCOMPARE(metaLabel(bar)->font().family(), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(metaLabel(bar)->font().pixelSize(), 11);
    QCOMPARE(metaLabel(bar)->contentsMargins(), QMargins(0, 0, 10, 0));
}

void TestNoteHeaderBar::chipOnlyWithANote()
{
    // No note shown: no notebook chip to read; a note's notebook brings it,
    // and clearing the note takes it away again.
    NoteHeaderBar bar;
    QVERIFY(chip(bar)->isHidden());
    bar.setEditorActive(true);
    bar.setNotebookName(QStringLiteral("Recipes"));
    QVERIFY(!chip(bar)->isHidden());
    bar.setMeta(QStringLiteral("Updated just now"));
    // clearNote hides the chip, disables it and empties the meta text in one call.
    bar.clearNote();
    QVERIFY(chip(bar)->isHidden());
    QVERIFY(!chip(bar)->isEnabled());
    QVERIFY(metaLabel(bar)->text().isEmpty());
    // A read-only note keeps its chip on an inactive bar.
    bar.setNotebookName(QString());
    bar.setEditorActive(false);
    QVERIFY(!chip(bar)->isHidden());
}

void TestNoteHeaderBar::buttonForm_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("opensMenu");
    // The focus toggle is 28 pixels wide and the others 32. Only copy and more carry menus.
    QTest::newRow("focus toggle") << FocusToggleTip << QSize(28, 28) << false;
    QTest::newRow("copy") << CopyTip << QSize(32, 28) << true;
    QTest::newRow("share") << ShareTip << QSize(32, 28) << false;
    QTest::newRow("history") << HistoryTip << QSize(32, 28) << false;
    QTest::newRow("more") << MoreTip << QSize(32, 28) << true;
}

void TestNoteHeaderBar::buttonForm()
{
    QFETCH(QString, toolTip);
    QFETCH(QSize, size);
    QFETCH(bool, opensMenu);

    NoteHeaderBar bar;
    QToolButton *button = toolButton(bar, toolTip);
    QVERIFY(button);
    QCOMPARE(button->minimumSize(), size);
    QCOMPARE(button->maximumSize(), size);
    QCOMPARE(button->iconSize(), QSize(18, 18));
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->autoRaise());
    // The bar's buttons never take the keyboard focus from the editor.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // A button opens a menu exactly when the row says so.
    QCOMPARE(button->menu() != nullptr, opensMenu);
    // InstantPopup makes a plain click open the menu. chooseFromMenu relies on that.
    if (opensMenu)
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
}

void TestNoteHeaderBar::menus()
{
    NoteHeaderBar bar;
    QCOMPARE(menuTexts(toolButton(bar, CopyTip)->menu()),
             QStringList({"Copy as Plain Text", "Copy as Markdown", "Copy as HTML"}));
    QCOMPARE(menuTexts(toolButton(bar, MoreTip)->menu()),
             QStringList({"Include in To-Dos", "---", "Move to Notebook…", "Export…", "Print…",
                          "---", "Move to Trash"}));

    QAction *print = menuAction(toolButton(bar, MoreTip)->menu(), "Print…");
    // The item uses the platform's Print key, but with a widget context, so it fires only when its
    // own widget has focus. The last method below shows that the window's Print then keeps the
    // key.
    QCOMPARE(print->shortcut(), QKeySequence(QKeySequence::Print));
    QCOMPARE(print->shortcutContext(), Qt::WidgetShortcut);

    QCOMPARE(chip(bar)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(chip(bar)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(chip(bar)->isFlat());
    QCOMPARE(chip(bar)->iconSize(), QSize(14, 14));
}

// An empty tool tip stands for the notebook chip, which is found by chip() rather than by a tip.
void TestNoteHeaderBar::buttonsEmit_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("signal");
    QTest::newRow("focus toggle") << FocusToggleTip << "focusToggleClicked";
    QTest::newRow("notebook chip") << QString() << "notebookChipClicked";
    QTest::newRow("share") << ShareTip << "shareRequested";
    QTest::newRow("history") << HistoryTip << "historyRequested";
}

void TestNoteHeaderBar::buttonsEmit()
{
    QFETCH(QString, toolTip);
    QFETCH(QString, signal);

    NoteHeaderBar bar;
    // Sharing and the active state are both on, so every button in the rows can emit.
    bar.setCanShare(true);
    bar.setEditorActive(true);
    bar.show();
    // Waiting for exposure lets the mouse clicks reach visible widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    SignalRecorder recorder(&bar);
    // This pins the number of signals the recorder reports watching at twelve.
    QCOMPARE(recorder.signalCount(), 12);

    QAbstractButton *button =
        toolTip.isEmpty() ? static_cast<QAbstractButton *>(chip(bar)) : toolButton(bar, toolTip);
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one signal must be emitted, the one named by the row.
    QCOMPARE(recorder.emitted(), QStringList{signal});
}

void TestNoteHeaderBar::menuItemsEmit_data()
{
    QTest::addColumn<QString>("menuButton");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("signal");
    // Each row names the menu button, the item's text and the signal its click must emit. The
    // trash item, for example, emits deleteRequested.
    QTest::newRow("plain text") << CopyTip << "Copy as Plain Text"
                                << "copyAsPlainTextRequested";
    QTest::newRow("markdown") << CopyTip << "Copy as Markdown"
                              << "copyAsMarkdownRequested";
    QTest::newRow("html") << CopyTip << "Copy as HTML"
                          << "copyAsHtmlRequested";
    QTest::newRow("include in to-dos") << MoreTip << "Include in To-Dos"
                                       << "includeInTodosToggled";
    QTest::newRow("move") << MoreTip << "Move to Notebook…"
                          << "moveToNotebookRequested";
    QTest::newRow("export") << MoreTip << "Export…"
                            << "exportRequested";
    QTest::newRow("print") << MoreTip << "Print…"
                           << "printRequested";
    QTest::newRow("trash") << MoreTip << "Move to Trash"
                           << "deleteRequested";
}

void TestNoteHeaderBar::menuItemsEmit()
{
    QFETCH(QString, menuButton);
    QFETCH(QString, item);
    QFETCH(QString, signal);

    NoteHeaderBar bar;
    bar.setEditorActive(true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    SignalRecorder recorder(&bar);

    // The menu must have opened, otherwise the comparison below would pass vacuously.
    QVERIFY(chooseFromMenu(toolButton(bar, menuButton), item));
    QCOMPARE(recorder.emitted(), QStringList{signal});
}

void TestNoteHeaderBar::inactiveBarTakesOnlyTheFocusToggle()
{
    NoteHeaderBar bar;
    // Sharing is allowed, so the share button is shown but disabled on the inactive bar.
    bar.setCanShare(true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    SignalRecorder recorder(&bar);

    // Clicks on disabled buttons emit nothing. The menu buttons do not even open their menus, so
    // chooseFromMenu returns false.
    QTest::mouseClick(chip(bar), Qt::LeftButton);
    QTest::mouseClick(toolButton(bar, ShareTip), Qt::LeftButton);
    QTest::mouseClick(toolButton(bar, HistoryTip), Qt::LeftButton);
    QVERIFY(!chooseFromMenu(toolButton(bar, CopyTip), "Copy as HTML"));
    QVERIFY(!chooseFromMenu(toolButton(bar, MoreTip), "Move to Trash"));
    QVERIFY(recorder.emitted().isEmpty());

    // The focus toggle alone stays usable while the bar is inactive.
    QTest::mouseClick(toolButton(bar, FocusToggleTip), Qt::LeftButton);
    QCOMPARE(recorder.emitted(), QStringList{"focusToggleClicked"});
}

void TestNoteHeaderBar::activeStateEnablesTheNoteButtons()
{
    NoteHeaderBar bar;
    bar.setNotebookName("Work");
    bar.setEditorActive(true);
    bar.setMeta("Edited today");
    QVERIFY(chip(bar)->isEnabled());
    // Share is left out because setCanShare was never called.
    for (const QString &tip : {FocusToggleTip, CopyTip, HistoryTip, MoreTip})
        QVERIFY2(toolButton(bar, tip)->isEnabled(), qPrintable(tip));
    QCOMPARE(metaLabel(bar)->text(), QStringLiteral("Edited today"));

    // Going inactive clears the meta text but keeps the notebook's name.
    bar.setEditorActive(false);
    QVERIFY(metaLabel(bar)->text().isEmpty());
    QCOMPARE(chip(bar)->text(), QStringLiteral("Work"));
    QVERIFY(!chip(bar)->isEnabled());
    for (const QString &tip : {CopyTip, HistoryTip, MoreTip})
        QVERIFY2(!toolButton(bar, tip)->isEnabled(), qPrintable(tip));
    QVERIFY(toolButton(bar, FocusToggleTip)->isEnabled());

    // Active again, the meta text stays empty until the window sets it.
    bar.setEditorActive(true);
    QVERIFY(metaLabel(bar)->text().isEmpty());
}

void TestNoteHeaderBar::shareNeedsActiveEditorAndSharing_data()
{
    QTest::addColumn<bool>("canShare");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    // Share is shown exactly when sharing is allowed, and enabled only when sharing is allowed and
    // the bar is active.
    QTest::newRow("sharing on an inactive bar: shown, disabled") << true << false << true << false;
    QTest::newRow("sharing on an active bar: shown, enabled") << true << true << true << true;
    QTest::newRow("no sharing, active bar: hidden") << false << true << false << false;
    QTest::newRow("no sharing, inactive bar: hidden") << false << false << false << false;
}

void TestNoteHeaderBar::shareNeedsActiveEditorAndSharing()
{
    QFETCH(bool, canShare);
    QFETCH(bool, active);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);

    // The outcome must not depend on which setter the window calls first,
    // nor on what the bar showed before.
    for (const bool shareFirst : {true, false}) {
        NoteHeaderBar bar;
        // Opposite values are set first, so each final setter has to change the state rather than
        // find it already right.
        bar.setCanShare(!canShare);
        bar.setEditorActive(!active);
        if (shareFirst) {
            bar.setCanShare(canShare);
            bar.setEditorActive(active);
        } else {
            bar.setEditorActive(active);
            bar.setCanShare(canShare);
        }
        QToolButton *share = toolButton(bar, ShareTip);
        QCOMPARE(!share->isHidden(), shown);
        QCOMPARE(share->isEnabled(), enabled);
    }
}

void TestNoteHeaderBar::includeInTodosReportsOnlyTheUsersClicks()
{
    NoteHeaderBar bar;
    bar.setEditorActive(true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QAction *include = menuAction(toolButton(bar, MoreTip)->menu(), "Include in To-Dos");
    QSignalSpy toggled(&bar, &NoteHeaderBar::includeInTodosToggled);

    // Setting the check from code changes the item but emits nothing.
    bar.setIncludeInTodosChecked(false);
    QVERIFY(!include->isChecked());
    QCOMPARE(toggled.count(), 0);

    // A click on the unchecked item checks it and reports true.
    QVERIFY(chooseFromMenu(toolButton(bar, MoreTip), "Include in To-Dos"));
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);

    bar.setIncludeInTodosChecked(true); // already checked: nothing happens
    bar.setIncludeInTodosChecked(false);
    QCOMPARE(toggled.count(), 1);

    // Starting again from unchecked, one click reports true and the next reports false. Each click
    // reports the state it leaves.
    QVERIFY(chooseFromMenu(toolButton(bar, MoreTip), "Include in To-Dos"));
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(1).at(0).toBool(), true);
    QVERIFY(chooseFromMenu(toolButton(bar, MoreTip), "Include in To-Dos"));
    QCOMPARE(toggled.at(2).at(0).toBool(), false);
}

void TestNoteHeaderBar::printKeyLeavesTheWindowsPrint()
{
    // A window like the main one: its own File › Print on Ctrl+P, and the
    // bar with its Print… item.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *bar = new NoteHeaderBar(&window);
    bar->setEditorActive(true);
    layout->addWidget(bar);
    auto *editor = new QLabel("editor", &window);
    editor->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(editor);
    auto *windowPrint = new QAction("Print", &window);
    // The window's action uses the same standard Print sequence as the bar's item.
    windowPrint->setShortcut(QKeySequence::Print);
    window.addAction(windowPrint);

    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus sits in the editor label, not in the bar's menu, so the bar's widget-context shortcut
    // does not match.
    editor->setFocus();

    QSignalSpy windowPrinted(windowPrint, &QAction::triggered);
    QSignalSpy barPrinted(bar, &NoteHeaderBar::printRequested);
    // The key press must reach only the window's action, and exactly once.
    QTest::keySequence(editor, QKeySequence::Print);
    QCOMPARE(windowPrinted.count(), 1);
    QCOMPARE(barPrinted.count(), 0);
}

void TestNoteHeaderBar::metaTimeFollowsTheClockWhileShown()
{
    NoteHeaderBar bar;
    bar.setEditorActive(true);
    // Stored a moment before a minute ago: "just now", about to be "1 min ago".
    bar.setNoteMeta(QDateTime::currentDateTimeUtc().addMSecs(-59700), 3);
    QCOMPARE(metaLabel(bar)->text(), QStringLiteral("Updated just now · 3 words"));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The clock is found by its object name and must already run once the bar is shown.
    auto *clock = bar.findChild<QTimer *>(QStringLiteral("relativeTimeClock"));
    QVERIFY(clock);
    QVERIFY(clock->isActive());
    // The interval is at most a minute, so the label never lags behind the clock by more than
    // that.
    QVERIFY(clock->interval() <= 60000);

    // Shortening the interval to 20 ms lets QTRY_COMPARE see the change without waiting up to a
    // minute.
    clock->setInterval(20);
    QTRY_COMPARE(metaLabel(bar)->text(), QStringLiteral("Updated 1 min ago · 3 words"));
    // Hiding the bar stops the clock.
    bar.hide();
    QVERIFY(!clock->isActive());
}

QTEST_MAIN(TestNoteHeaderBar)
#include "tst_noteheaderbar.moc"
