// SPDX-License-Identifier: MIT
// The formatting toolbar: its items, the state it shows, the commands its
// clicks give the bound editor, and binding, showing and hiding.
#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace EditorTesting;

namespace {

// Every toolbar entry in order, "|" marking a separator and "Heading Level" the heading selector's
// widget; tests address items by index: 0 to 4 inline formats, 6 the heading, 8 to 10 lists, 12
// and 13 code block and quote, 15 to 17 alignment, 19 to 22 the insert items.
const QStringList ToolTips = {
    QStringLiteral("Bold (Ctrl+B)"),
    QStringLiteral("Italic (Ctrl+I)"),
    QStringLiteral("Underline (Ctrl+U)"),
    QStringLiteral("Strikethrough (Ctrl+Shift+X)"),
    QStringLiteral("Inline Code (Ctrl+`)"),
    QStringLiteral("|"),
    QStringLiteral("Heading Level"),
    QStringLiteral("|"),
    QStringLiteral("Bullet List (Ctrl+Shift+8)"),
    QStringLiteral("Numbered List (Ctrl+Shift+7)"),
    QStringLiteral("Checkbox List (Ctrl+Shift+9)"),
    QStringLiteral("|"),
    QStringLiteral("Code Block (Ctrl+Shift+`)"),
    QStringLiteral("Blockquote (Ctrl+Shift+B)"),
    QStringLiteral("|"),
    QStringLiteral("Align Left (Ctrl+Shift+L)"),
    QStringLiteral("Align Center (Ctrl+Shift+E)"),
    QStringLiteral("Align Right (Ctrl+Shift+R)"),
    QStringLiteral("|"),
    QStringLiteral("Insert Link (Ctrl+K)"),
    QStringLiteral("Insert Divider"),
    QStringLiteral("Insert Table (Ctrl+T)"),
    QStringLiteral("Insert Attachment (Ctrl+Shift+A)"),
};

// First action whose tool tip matches, or null; a tip that changes with state, such as the table
// item's, must be looked up before that change.
QAction *item(const EditorToolbar &toolbar, const QString &toolTip)
{
    const QList<QAction *> actions = toolbar.actions();
    for (QAction *action : actions) {
        if (action->toolTip() == toolTip)
            return action;
    }
    return nullptr;
}

// The heading selector is the toolbar's only combo box.
QComboBox *headingSelector(const EditorToolbar &toolbar)
{
    return toolbar.findChild<QComboBox *>();
}

/// The checked items, by tooltip.
QStringList checkedItems(const EditorToolbar &toolbar)
{
    // Tips of checked actions in toolbar order, so an expected list must be in that order too.
    QStringList checked;
    const QList<QAction *> actions = toolbar.actions();
    for (const QAction *action : actions) {
        if (action->isChecked())
            checked << action->toolTip();
    }
    return checked;
}

// Turns every inline and block flag off so a test sees only the heading, list, alignment and table
// state it passes; updateState takes five inline flags (bold, italic, underline, strikethrough,
// inline code), the heading, the list type, code block, blockquote, in-table and the alignment.
void showState(EditorToolbar &toolbar, int heading, const QString &listType,
               Qt::Alignment alignment, bool inTable = false)
{
    toolbar.updateState(false, false, false, false, false, heading, listType, false, false, inTable,
                        alignment);
}

} // namespace

class TestEditorToolbar : public QObject
{
    Q_OBJECT

private slots:
    void builtHiddenWithItsItems();
    void headingSelectorEntries();
    void showsInlineAndBlockState();
    void headingOutsideTheEntriesShowsNormal_data();
    void headingOutsideTheEntriesShowsNormal();
    void alignmentButtons_data();
    void alignmentButtons();
    void listButtons_data();
    void listButtons();
    void insertTableInsideATable();
    void lineFormatsAreOffInsideATable();
    void clicksGoToTheBoundEditor();
    void headingSelectorSetsHeadings();
    void followingTheCaretSetsNoHeading();
    void tableDialogCancelChangesNothing();
    void activeAndInactive();
    void rebindingDropsTheOldEditor();
    void iconsFollowTheTheme();
    void overflowMenuNamesItsItems();
};

namespace {

/// Whether an icon painted at 16 × 16 shows paint, all of it in `colour` (give
/// or take the rounding of blended edges).
bool paintedIn(const QIcon &icon, const QColor &colour)
{
    // Rendering a 16 × 16 icon at device pixel ratio 2 yields a 32 × 32 image.
    const QImage image = icon.pixmap(QSize(16, 16), 2.0).toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels below alpha 250 are edge blends and are skipped; each opaque one must lie
            // within 2 of the colour on every channel, and at least one must exist.
            if (pixel.alpha() < 250)
                continue;
            if (qAbs(pixel.red() - colour.red()) > 2 || qAbs(pixel.green() - colour.green()) > 2 ||
                qAbs(pixel.blue() - colour.blue()) > 2)
                return false;
            ++painted;
        }
    }
    return painted > 0;
}

} // namespace

void TestEditorToolbar::builtHiddenWithItsItems()
{
    EditorToolbar toolbar;
    // A new toolbar starts hidden and disabled until an editor is made active.
    QVERIFY(toolbar.isHidden());
    QVERIFY(!toolbar.isEnabled());
    QVERIFY(!toolbar.isMovable());
    QCOMPARE(toolbar.iconSize(), QSize(16, 16));
    QCOMPARE(toolbar.toolButtonStyle(), Qt::ToolButtonIconOnly);

    QStringList seen;
    const QList<QAction *> actions = toolbar.actions();
    for (const QAction *action : actions) {
        if (action->isSeparator()) {
            seen << QStringLiteral("|");
            continue;
        }
        // The heading selector sits in a QWidgetAction, so its tip comes from the widget, not the
        // action.
        if (auto *widgetAction = qobject_cast<const QWidgetAction *>(action)) {
            seen << widgetAction->defaultWidget()->toolTip();
            continue;
        }
        seen << action->toolTip();
        // No action owns a shortcut; the keys are only named in the tips.
        QVERIFY(action->shortcut().isEmpty());
        // Painted at twice the logical size.
        const QList<QSize> sizes = action->icon().availableSizes();
        QVERIFY(!sizes.isEmpty());
        // Whatever sizes the icon offers, it must paint at full resolution for device pixel ratio
        // 2.
        QCOMPARE(action->icon().pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    }
    QCOMPARE(seen, ToolTips);

    // The format, list, block and alignment items toggle; the four insert items act once and are
    // not checkable.
    for (int index : {0, 1, 2, 3, 4, 8, 9, 10, 12, 13, 15, 16, 17})
        QVERIFY2(item(toolbar, ToolTips.at(index))->isCheckable(), qPrintable(ToolTips.at(index)));
    for (int index : {19, 20, 21, 22})
        QVERIFY(!item(toolbar, ToolTips.at(index))->isCheckable());
}

void TestEditorToolbar::headingSelectorEntries()
{
    EditorToolbar toolbar;
    QComboBox *selector = headingSelector(toolbar);
    QVERIFY(selector);
    // Seven entries, Normal then Heading 1 to 6, each holding its own index as data, so the index
    // equals the heading level.
    QCOMPARE(selector->count(), 7);
    QCOMPARE(selector->itemText(0), QStringLiteral("Normal"));
    QCOMPARE(selector->itemText(6), QStringLiteral("Heading 6"));
    for (int index = 0; index < 7; ++index)
        QCOMPARE(selector->itemData(index, Qt::UserRole).toInt(), index);
    QCOMPARE(selector->minimumWidth(), 100);
}

void TestEditorToolbar::showsInlineAndBlockState()
{
    EditorToolbar toolbar;
    toolbar.updateState(true, false, true, false, true, 2, QString(), true, true, false,
                        Qt::AlignRight);
    // The true flags and AlignRight map to bold, underline, inline code, code block, blockquote
    // and Align Right, in toolbar order; heading 2 picks the third entry.
    QCOMPARE(checkedItems(toolbar),
             QStringList({ToolTips.at(0), ToolTips.at(2), ToolTips.at(4), ToolTips.at(12),
                          ToolTips.at(13), ToolTips.at(17)}));
    QCOMPARE(headingSelector(toolbar)->currentText(), QStringLiteral("Heading 2"));
}

void TestEditorToolbar::headingOutsideTheEntriesShowsNormal_data()
{
    QTest::addColumn<int>("heading");
    QTest::newRow("7") << 7;
    QTest::newRow("-1") << -1;
}

void TestEditorToolbar::headingOutsideTheEntriesShowsNormal()
{
    QFETCH(int, heading);
    EditorToolbar toolbar;
    // Heading 3 first, so the fall back to index 0 for an out-of-range heading is visible and not
    // just the starting value.
    showState(toolbar, 3, QString(), Qt::AlignLeft);
    showState(toolbar, heading, QString(), Qt::AlignLeft);
    QCOMPARE(headingSelector(toolbar)->currentIndex(), 0);
}

void TestEditorToolbar::alignmentButtons_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("checked");
    // Unset and justified alignments both show Align Left; centring combined with a vertical flag
    // still checks Align Center.
    QTest::newRow("unset") << 0 << ToolTips.at(15);
    QTest::newRow("left") << int(Qt::AlignLeft) << ToolTips.at(15);
    QTest::newRow("justified") << int(Qt::AlignJustify) << ToolTips.at(15);
    QTest::newRow("centred") << int(Qt::AlignHCenter | Qt::AlignVCenter) << ToolTips.at(16);
    QTest::newRow("right") << int(Qt::AlignRight) << ToolTips.at(17);
}

void TestEditorToolbar::alignmentButtons()
{
    QFETCH(int, alignment);
    QFETCH(QString, checked);
    EditorToolbar toolbar;
    showState(toolbar, 0, QString(), Qt::Alignment(alignment));
    QCOMPARE(checkedItems(toolbar), QStringList({checked}));
}

void TestEditorToolbar::listButtons_data()
{
    QTest::addColumn<QString>("listType");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("none") << QString() << QStringList();
    QTest::newRow("bullet") << QStringLiteral("bullet") << QStringList({ToolTips.at(8)});
    QTest::newRow("ordered") << QStringLiteral("ordered") << QStringList({ToolTips.at(9)});
    QTest::newRow("unchecked") << QStringLiteral("unchecked") << QStringList({ToolTips.at(10)});
    QTest::newRow("checked") << QStringLiteral("checked") << QStringList({ToolTips.at(10)});
    QTest::newRow("other case") << QStringLiteral("Bullet") << QStringList();
}

void TestEditorToolbar::listButtons()
{
    QFETCH(QString, listType);
    QFETCH(QStringList, checked);
    EditorToolbar toolbar;
    // Centred alignment is passed so its one checked item can be removed, leaving only list items;
    // the list name match is case sensitive, so "Bullet" checks none.
    showState(toolbar, 0, listType, Qt::AlignHCenter);
    QStringList lists = checkedItems(toolbar);
    lists.removeAll(ToolTips.at(16));
    QCOMPARE(lists, checked);
}

void TestEditorToolbar::insertTableInsideATable()
{
    EditorToolbar toolbar;
    // Fetched before the state change, because inside a table the item's tip changes and item()
    // could no longer find it.
    QAction *insertTable = item(toolbar, ToolTips.at(21));
    showState(toolbar, 0, QString(), Qt::AlignLeft, true);
    QVERIFY(!insertTable->isEnabled());
    QCOMPARE(insertTable->toolTip(), QStringLiteral("Nested tables are not supported"));
    showState(toolbar, 0, QString(), Qt::AlignLeft, false);
    QVERIFY(insertTable->isEnabled());
    QCOMPARE(insertTable->toolTip(), QStringLiteral("Insert Table (Ctrl+T)"));
}

void TestEditorToolbar::lineFormatsAreOffInsideATable()
{
    // A table cell takes no line formats, so their items do nothing there and
    // are disabled; inline formats and the insert items other than a table stay.
    EditorToolbar toolbar;
    // Made active so the toolbar itself is enabled; otherwise the combo box would read as disabled
    // through its parent whatever the table state.
    toolbar.setEditorActive(true);
    auto *heading = toolbar.findChild<QComboBox *>();
    QVERIFY(heading);
    // The list, block and alignment items, all of them line formats.
    const QStringList lineItems = {ToolTips.at(8),  ToolTips.at(9),  ToolTips.at(10),
                                   ToolTips.at(12), ToolTips.at(13), ToolTips.at(15),
                                   ToolTips.at(16), ToolTips.at(17)};
    showState(toolbar, 0, QString(), Qt::AlignLeft, true);
    QVERIFY(!heading->isEnabled());
    for (const QString &tip : lineItems)
        QVERIFY2(!item(toolbar, tip)->isEnabled(), qPrintable(tip));
    QVERIFY(item(toolbar, ToolTips.at(0))->isEnabled());
    showState(toolbar, 0, QString(), Qt::AlignLeft, false);
    QVERIFY(heading->isEnabled());
    for (const QString &tip : lineItems)
        QVERIFY2(item(toolbar, tip)->isEnabled(), qPrintable(tip));
}

void TestEditorToolbar::clicksGoToTheBoundEditor()
{
    NoteEditor editor;
    EditorToolbar toolbar;
    toolbar.connectEditor(&editor);
    toolbar.setEditorActive(true);
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("word")}), false);
    // Selecting the whole word lets the inline command and the line commands all act on it.
    editor.selectAll();

    item(toolbar, ToolTips.at(0))->trigger();
    item(toolbar, ToolTips.at(8))->trigger();
    item(toolbar, ToolTips.at(17))->trigger();
    // Bold lands on the text op, while the list and alignment are line attributes carried by the
    // line end.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("word"), attrs("bold", true)),
                   lineEnd(QJsonObject{{QStringLiteral("align"), QStringLiteral("right")},
                                       {QStringLiteral("list"), QStringLiteral("bullet")}})}));
    // The toolbar follows the editor's format state.
    QVERIFY(item(toolbar, ToolTips.at(0))->isChecked());
    QVERIFY(item(toolbar, ToolTips.at(8))->isChecked());
    QVERIFY(item(toolbar, ToolTips.at(17))->isChecked());
    QVERIFY(!item(toolbar, ToolTips.at(15))->isChecked());

    // Position 4 is the end of "word"; the divider embed is inserted there.
    placeCaret(editor, 4);
    item(toolbar, ToolTips.at(20))->trigger();
    QVERIFY(editor.saveToDelta().contains(QStringLiteral("\"divider\":\"hr\"")));
}

void TestEditorToolbar::headingSelectorSetsHeadings()
{
    NoteEditor editor;
    EditorToolbar toolbar;
    toolbar.connectEditor(&editor);
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("line")}), false);
    QComboBox *selector = headingSelector(toolbar);

    // Index 3 maps to heading level 3, stored as the line end's "header" attribute.
    selector->setCurrentIndex(3);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("line")), lineEnd(attrs("header", 3))}));

    // The entry that is current already: no index change, no command.
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    selector->setCurrentIndex(3);
    QCOMPARE(saved.size(), 0);

    selector->setCurrentIndex(0);
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("line")}));

    // Two choices, two commands.
    editor.undo();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("line")), lineEnd(attrs("header", 3))}));
    editor.undo();
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("line")}));
    // After both undos nothing is left to undo, so loading the note was not itself an undo step.
    QVERIFY(!editor.document()->isUndoAvailable());
}

void TestEditorToolbar::followingTheCaretSetsNoHeading()
{
    NoteEditor editor;
    EditorToolbar toolbar;
    toolbar.connectEditor(&editor);
    const QString note = body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2)),
                               text(QStringLiteral("plain")), lineEnd()});
    editor.loadNote(QStringLiteral("n"), note, false);
    QCOMPARE(headingSelector(toolbar)->currentText(), QStringLiteral("Heading 2"));
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    // Column 2 of the plain line: the selector must follow the caret to Normal without that index
    // change running a heading command.
    placeCaretInBlock(editor, 1, 2);
    QCOMPARE(headingSelector(toolbar)->currentText(), QStringLiteral("Normal"));
    // An unchanged body and no saved-state signal show no heading 0 was applied to either line.
    QCOMPARE(editor.saveToDelta(), note);
    QCOMPARE(saved.size(), 0);
}

void TestEditorToolbar::tableDialogCancelChangesNothing()
{
    NoteEditor editor;
    EditorToolbar toolbar;
    toolbar.connectEditor(&editor);
    const QString note = plainBody({QStringLiteral("text")});
    editor.loadNote(QStringLiteral("n"), note, false);
    QWidget *parentSeen = nullptr;
    // The table dialog runs modal, so the answer comes from the helper's timer inside its loop;
    // the parent is recorded to check the dialog opens over the toolbar.
    answerNextDialog([&parentSeen](QDialog *dialog) {
        parentSeen = dialog->parentWidget();
        dialog->reject();
    });
    item(toolbar, ToolTips.at(21))->trigger();
    QCOMPARE(editor.saveToDelta(), note);
    QCOMPARE(parentSeen, &toolbar);

    answerNextDialog([](QDialog *dialog) { dialog->accept(); });
    item(toolbar, ToolTips.at(21))->trigger();
    // Accepting inserts a table and puts the caret inside it.
    QVERIFY(editor.cursorInTable());
    QVERIFY(editor.saveToDelta().contains(QStringLiteral("\"table\"")));
}

void TestEditorToolbar::activeAndInactive()
{
    EditorToolbar toolbar;
    // State set while the toolbar is hidden and disabled must still show once it is made active.
    showState(toolbar, 1, QStringLiteral("bullet"), Qt::AlignLeft);
    toolbar.setEditorActive(true);
    QVERIFY(!toolbar.isHidden());
    QVERIFY(toolbar.isEnabled());
    toolbar.setEditorActive(false);
    QVERIFY(toolbar.isHidden());
    QVERIFY(!toolbar.isEnabled());
    toolbar.setEditorActive(true);
    QVERIFY(item(toolbar, ToolTips.at(8))->isChecked());
    // The heading set before hiding comes back as index 1.
    QCOMPARE(headingSelector(toolbar)->currentIndex(), 1);
}

void TestEditorToolbar::rebindingDropsTheOldEditor()
{
    NoteEditor first;
    NoteEditor second;
    EditorToolbar toolbar;
    toolbar.connectEditor(&first);
    // Binding a second editor replaces the first; the italic click below reaches only the second.
    toolbar.connectEditor(&second);
    first.loadNote(QStringLiteral("a"), plainBody({QStringLiteral("one")}), false);
    second.loadNote(QStringLiteral("b"), plainBody({QStringLiteral("two")}), false);
    first.selectAll();
    second.selectAll();
    item(toolbar, ToolTips.at(1))->trigger();
    QCOMPARE(first.saveToDelta(), plainBody({QStringLiteral("one")}));
    QCOMPARE(second.saveToDelta(),
             body({text(QStringLiteral("two"), attrs("italic", true)), lineEnd()}));

    // Only the bound editor's state reaches the toolbar.
    first.setHeading(1);
    // The first editor's heading change leaves the selector at Normal.
    QCOMPARE(headingSelector(toolbar)->currentIndex(), 0);

    // Unbound: the clicks do nothing.
    toolbar.connectEditor(nullptr);
    item(toolbar, ToolTips.at(0))->trigger();
    item(toolbar, ToolTips.at(15))->trigger();
    // Index 4 would set heading 4 if an editor were still bound.
    headingSelector(toolbar)->setCurrentIndex(4);
    QCOMPARE(second.saveToDelta(),
             body({text(QStringLiteral("two"), attrs("italic", true)), lineEnd()}));
}

// Icons drawn in the old theme's text colour vanish on the new background: a
// theme chosen while the toolbar shows repaints them all.
void TestEditorToolbar::iconsFollowTheTheme()
{
    // Kept so the application palette is set back once both colours are tried.
    const QPalette saved = QApplication::palette();
    QWidget window;
    auto *toolbar = new EditorToolbar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A light and then a dark text colour, so each change flips the colour every icon must be
    // repainted in.
    for (const QColor &text : {QColor(0xE0, 0xE0, 0xE0), QColor(0x21, 0x21, 0x21)}) {
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, text);
        QApplication::setPalette(palette);
        // The window's palette change arrives through the event loop.
        QTRY_VERIFY(paintedIn(toolbar->actions().first()->icon(), text));
        for (const QAction *action : toolbar->actions()) {
            if (action->isSeparator() || qobject_cast<const QWidgetAction *>(action))
                continue;
            QVERIFY2(paintedIn(action->icon(), text), qPrintable(action->toolTip()));
        }
        // qt_toolbar_ext_button is QToolBar's own overflow button; its icon must follow the theme
        // too.
        auto *more = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(more);
        QVERIFY(paintedIn(more->icon(), text));
    }
    QApplication::setPalette(saved);
}

void TestEditorToolbar::overflowMenuNamesItsItems()
{
    // Too narrow for every item: those cut off are offered in the "»" menu.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *toolbar = new EditorToolbar(&host);
    layout->addWidget(toolbar);
    layout->addStretch();
    toolbar->setEditorActive(true);
    // 260 pixels is too narrow for all 23 entries, so the extension button appears.
    host.resize(260, 120);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    auto *more = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(more);
    // The overflow button and its menu are filled through the event loop, so the test waits until
    // the menu has items.
    QTRY_VERIFY(more->isVisible() && more->menu() && !more->menu()->actions().isEmpty());
    QStringList names;
    const QList<QAction *> actions = more->menu()->actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            names << action->text();
    }
    // Menu entries carry the names without the shortcut hints in the tips, and the insert items,
    // last in the toolbar, end the menu.
    const QStringList last = {QStringLiteral("Insert Link"), QStringLiteral("Insert Divider"),
                              QStringLiteral("Insert Table"), QStringLiteral("Insert Attachment")};
    QVERIFY2(names.size() > last.size(), qPrintable(names.join(QLatin1Char(','))));
    // mid() takes the last four names, which must be the insert items in toolbar order.
    QCOMPARE(names.mid(names.size() - last.size()), last);
    QVERIFY(names.contains(QStringLiteral("Align Right")));
    // Every cut-off entry other than a separator must have text, so no blank row shows in the
    // menu.
    QVERIFY(!names.contains(QString()));
}

QTEST_MAIN(TestEditorToolbar)
#include "tst_editortoolbar.moc"
