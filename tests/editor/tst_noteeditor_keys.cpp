// SPDX-License-Identifier: MIT
// Keyboard and pointer rules: lists and Return, the empty first item and
// Backspace, the shortcuts, duplicating, deleting and moving lines (never
// across a table boundary), triple click, and a read-only editor's keys.
#include "document/deltaformatproperty.h"
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextList>
#include <QTextTable>

using namespace EditorTesting;

namespace {

// The modifier pair for the Ctrl+Shift shortcuts used below.
const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Builds a body around a two-by-two table of a1, b1, a2 and b2. For example, withTable("",
// "after") gives an empty line, the table, its line end, then "after".
QString withTable(const QString &before, const QString &after)
{
    QJsonArray ops;
    // A null string leaves the line out entirely, an empty one gives an empty line, and any other
    // string gives a text line.
    if (!before.isNull()) {
        if (!before.isEmpty())
            ops.append(text(before));
        ops.append(lineEnd());
    }
    ops.append(table({{QStringLiteral("a1"), QStringLiteral("b1")},
                      {QStringLiteral("a2"), QStringLiteral("b2")}},
                     false));
    // The line end after the table is added in every case.
    ops.append(lineEnd());
    if (!after.isNull()) {
        if (!after.isEmpty())
            ops.append(text(after));
        ops.append(lineEnd());
    }
    return body(ops);
}

/// The spacing of every line of the note: margins and line height, block by
/// block (empty paragraphs that only frame a table hold no line).
QStringList spacingOf(const QTextDocument *document)
{
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A block of length 1 holds only its separator. Empty blocks marked TableFramingMarker are
        // skipped, so the list compares only lines that hold a line.
        if (block.length() <= 1 && format.boolProperty(DeltaFormatProperty::TableFramingMarker))
            continue;
        // Each entry reads "text: top bottom height/type", so two editors compare equal only when
        // every shown line matches in all four values.
        lines << QStringLiteral("%1: %2 %3 %4/%5")
                     .arg(block.text())
                     .arg(format.topMargin())
                     .arg(format.bottomMargin())
                     .arg(format.lineHeight())
                     .arg(format.lineHeightType());
    }
    return lines;
}

QTextTable *firstTable(NoteEditor &editor)
{
    // Walks the blocks from the start and returns the table of the first block inside one, or
    // nullptr when the note has no table.
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        if (QTextTable *table = QTextCursor(block).currentTable())
            return table;
    }
    return nullptr;
}

} // namespace

class TestNoteEditorKeys : public QObject
{
    Q_OBJECT

private slots:
    void returnInEmptyItemEndsTheList_data();
    void returnInEmptyItemEndsTheList();
    void shiftReturnTakesTheDefault();
    void returnAtTheStartOfAnItem();
    void returnInsideAnItemContinuesTheList();
    void returnAtTheStartOfALaterItemKeepsIt_data();
    void returnAtTheStartOfALaterItemKeepsIt();
    void backspaceAtTheStartOfAnItemMakesAPlainLine_data();
    void backspaceAtTheStartOfAnItemMakesAPlainLine();
    void typedLinesLookLikeReopenedOnes();
    void backspaceInEmptyFirstItem_data();
    void backspaceInEmptyFirstItem();
    void controlShortcuts_data();
    void controlShortcuts();
    void controlShiftListKeysInBothForms_data();
    void controlShiftListKeysInBothForms();
    void selectLineAndDeleteWord();
    void duplicateLine();
    void duplicateLineInAHeaderCell();
    void deleteLine();
    void deleteLineStaysInsideItsCell_data();
    void deleteLineStaysInsideItsCell();
    void deleteWordNeverReachesIntoATable_data();
    void deleteWordNeverReachesIntoATable();
    void moveLines();
    void moveLinesKeepTheColumn();
    void moveLinesStopAtTables();
    void tripleClickSelectsTheLine();
    void readOnlyKeysChangeNothing();
};

void TestNoteEditorKeys::returnInEmptyItemEndsTheList_data()
{
    QTest::addColumn<QString>("listType");
    QTest::newRow("bullet") << QStringLiteral("bullet");
    QTest::newRow("check box") << QStringLiteral("unchecked");
}

void TestNoteEditorKeys::returnInEmptyItemEndsTheList()
{
    QFETCH(QString, listType);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("item")), lineEnd(attrs("list", listType)),
                          lineEnd(attrs("list", listType))}),
                    false);
    // Block 1 is the empty item below "item".
    placeCaretInBlock(editor, 1);
    // Return in the empty item adds no line. The block count stays 2, and the item becomes a plain
    // line outside any list.
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.document()->blockCount(), 2);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("item")), lineEnd(attrs("list", listType)), lineEnd()}));
    QVERIFY(!editor.document()->lastBlock().textList());
}

void TestNoteEditorKeys::shiftReturnTakesTheDefault()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), body({lineEnd(attrs("list", "bullet"))}), false);
    // Shift+Return is left to the toolkit.
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    // The toolkit's line break inside the item; the item stays.
    QCOMPARE(editor.document()->blockCount(), 1);
    QVERIFY(editor.document()->firstBlock().textList());
    // The only block's text is the single U+2028 line separator that QTextEdit inserts for
    // Shift+Return.
    QCOMPARE(editor.document()->firstBlock().text(), QString(QChar::LineSeparator));
}

void TestNoteEditorKeys::returnAtTheStartOfAnItem()
{
    NoteEditor editor;
    const QString note = body({text(QStringLiteral("item")), lineEnd(attrs("list", "bullet"))});
    editor.loadNote(QStringLiteral("n"), note, false);
    // With the caret at the start of the only item, Return opens a plain line above it instead of
    // an empty item, and the item keeps its bullet.
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.saveToDelta(),
             body({lineEnd(), text(QStringLiteral("item")), lineEnd(attrs("list", "bullet"))}));
    // The caret stays on the new empty line, block 0, outside the list.
    QCOMPARE(editor.textCursor().blockNumber(), 0);
    QVERIFY(!editor.textCursor().block().textList());
    // One undo removes the inserted line.
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::returnInsideAnItemContinuesTheList()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("ab")), lineEnd(attrs("list", "ordered"))}), false);
    // Return between "a" and "b" splits the item, and both halves stay numbered.
    placeCaret(editor, 1);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a")), lineEnd(attrs("list", "ordered")),
                   text(QStringLiteral("b")), lineEnd(attrs("list", "ordered"))}));
}

void TestNoteEditorKeys::returnAtTheStartOfALaterItemKeepsIt_data()
{
    QTest::addColumn<QString>("listType");
    QTest::newRow("ticked") << QStringLiteral("checked");
    QTest::newRow("open check box") << QStringLiteral("unchecked");
    QTest::newRow("numbered") << QStringLiteral("ordered");
}

void TestNoteEditorKeys::returnAtTheStartOfALaterItemKeepsIt()
{
    QFETCH(QString, listType);
    NoteEditor editor;
    const QString note = body({text(QStringLiteral("one")), lineEnd(attrs("list", listType)),
                               text(QStringLiteral("two")), lineEnd(attrs("list", listType))});
    editor.loadNote(QStringLiteral("n"), note, false);
    // At the start of the second item, Return inserts a plain line between the two items, not an
    // empty item.
    placeCaretInBlock(editor, 1);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("one")), lineEnd(attrs("list", listType)), lineEnd(),
                   text(QStringLiteral("two")), lineEnd(attrs("list", listType))}));
    // The caret ends on the new plain line, block 1, not on the moved item.
    QCOMPARE(editor.textCursor().blockNumber(), 1);
    // The moved item stays in the list of the item above it.
    const QTextDocument *document = editor.document();
    QVERIFY(document->lastBlock().textList());
    QCOMPARE(document->lastBlock().textList(), document->firstBlock().textList());
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::backspaceAtTheStartOfAnItemMakesAPlainLine_data()
{
    QTest::addColumn<QString>("listType");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("bullet") << QStringLiteral("bullet") << int(Qt::NoModifier);
    QTest::newRow("ticked") << QStringLiteral("checked") << int(Qt::NoModifier);
    QTest::newRow("numbered, with Shift") << QStringLiteral("ordered") << int(Qt::ShiftModifier);
}

void TestNoteEditorKeys::backspaceAtTheStartOfAnItemMakesAPlainLine()
{
    QFETCH(QString, listType);
    QFETCH(int, modifiers);
    NoteEditor editor;
    const QString note = body({text(QStringLiteral("one")), lineEnd(attrs("list", listType)),
                               text(QStringLiteral("two")), lineEnd(attrs("list", listType))});
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaretInBlock(editor, 1);
    // The spy is created before the key press so it catches the state the toolbar is sent.
    QSignalSpy states(&editor, &NoteEditor::formatStateChanged);
    // One row adds Shift to show that Shift+Backspace follows the same rule at the start of an
    // item.
    QTest::keyClick(&editor, Qt::Key_Backspace, Qt::KeyboardModifiers(modifiers));
    // What the line shows (no marker, no indent) is what is saved and what the
    // toolbar is told.
    const QString plainSecond = body({text(QStringLiteral("one")), lineEnd(attrs("list", listType)),
                                      text(QStringLiteral("two")), lineEnd()});
    QCOMPARE(editor.saveToDelta(), plainSecond);
    const QTextBlock second = editor.document()->lastBlock();
    // No list, zero indent and no checkbox marker, so a ticked item also loses its tick on screen.
    QVERIFY(!second.textList());
    QCOMPARE(second.blockFormat().indent(), 0);
    QCOMPARE(second.blockFormat().marker(), QTextBlockFormat::MarkerType::NoMarker);
    QVERIFY(!states.isEmpty());
    // The test reads argument 6 as the list type; an empty string tells the toolbar the line is in
    // no list.
    QCOMPARE(states.last().at(6).toString(), QString());
    // A fresh editor opened on the saved body must space its lines the same way, so the edited
    // line keeps no list margins.
    NoteEditor reopened;
    reopened.loadNote(QStringLiteral("n"), plainSecond, false);
    QCOMPARE(spacingOf(reopened.document()), spacingOf(editor.document()));

    // The next Backspace joins the line to the item above, as anywhere else.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("onetwo")), lineEnd(attrs("list", listType))}));
    // Two undos are needed because the join and the list exit are separate steps.
    editor.undo();
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::typedLinesLookLikeReopenedOnes()
{
    // Lines made with Return, the list commands, a divider and a table are
    // spaced as the same lines are when the note is opened again.
    NoteEditor editor;
    // A body of one empty line, so typing starts in a blank note.
    editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
    QTest::keyClicks(&editor, QStringLiteral("one"));
    editor.toggleBulletList();
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("two"));
    QTest::keyClick(&editor, Qt::Key_Return);
    // A second Return on the empty bullet item ends the list, so "para" is typed on a plain line.
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("para"));
    QTest::keyClick(&editor, Qt::Key_Return);
    editor.toggleCheckboxList();
    QTest::keyClicks(&editor, QStringLiteral("c1"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("c2"));
    QTest::keyClick(&editor, Qt::Key_Return);
    // Return on the empty checkbox item leaves that list too.
    QTest::keyClick(&editor, Qt::Key_Return);
    // An empty line and Return: the toolkit gives the line a bare format.
    QTest::keyClick(&editor, Qt::Key_Return);
    editor.insertDivider();
    QTest::keyClicks(&editor, QStringLiteral("below the divider"));
    // After insertTable, moving to End puts the typing on the line below the table.
    editor.insertTable(1, 1, false);
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("below the table"));

    NoteEditor reopened;
    reopened.loadNote(QStringLiteral("n"), editor.saveToDelta(), false);
    // A save and load round trip must not change the body.
    QCOMPARE(reopened.saveToDelta(), editor.saveToDelta());
    // Every shown line must then have the same margins and line height in both editors.
    QCOMPARE(spacingOf(editor.document()), spacingOf(reopened.document()));
}

void TestNoteEditorKeys::backspaceInEmptyFirstItem_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    // Each note opens with an empty list item. Backspace removes it, and the next line moves up
    // keeping its own kind: a heading, a numbered item or a ticked item.
    QTest::newRow("heading below")
        << body({lineEnd(attrs("list", "bullet")), text(QStringLiteral("Head")),
                 lineEnd(attrs("header", 2)), text(QStringLiteral("rest")), lineEnd()})
        << body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2)),
                 text(QStringLiteral("rest")), lineEnd()});
    QTest::newRow("ordered item below")
        << body({lineEnd(attrs("list", "bullet")), text(QStringLiteral("one")),
                 lineEnd(attrs("list", "ordered"))})
        << body({text(QStringLiteral("one")), lineEnd(attrs("list", "ordered"))});
    QTest::newRow("ticked item below")
        << body({lineEnd(attrs("list", "unchecked")), text(QStringLiteral("done")),
                 lineEnd(attrs("list", "checked"))})
        << body({text(QStringLiteral("done")), lineEnd(attrs("list", "checked"))});
}

void TestNoteEditorKeys::backspaceInEmptyFirstItem()
{
    QFETCH(QString, note);
    QFETCH(QString, expected);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), note, false);
    // Backspace from where loading leaves the caret must give the row's expected body.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.saveToDelta(), expected);
    // One undo brings the empty item back.
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::controlShortcuts_data()
{
    // Each row is a key pressed with Ctrl over a select-all of "word". The digits set heading
    // levels, and the letters and backtick set inline styles.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    // Builds the one-line body "word" with inline_ on the text and lineAttributes on the line end.
    const auto line = [](const QJsonObject &inline_, const QJsonObject &lineAttributes) {
        return body({text(QStringLiteral("word"), inline_), lineEnd(lineAttributes)});
    };
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << line({}, attrs("header", 1));
    QTest::newRow("Ctrl+3") << int(Qt::Key_3) << line({}, attrs("header", 3));
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << line(attrs("bold", true), {});
    QTest::newRow("Ctrl+I") << int(Qt::Key_I) << line(attrs("italic", true), {});
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << line(attrs("underline", true), {});
    QTest::newRow("Ctrl+`") << int(Qt::Key_QuoteLeft) << line(attrs("code", true), {});
}

void TestNoteEditorKeys::controlShortcuts()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("word")}), false);
    editor.selectAll();
    QTest::keyClick(&editor, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(editor.saveToDelta(), expected);
}

void TestNoteEditorKeys::controlShiftListKeysInBothForms_data()
{
    // The rows come in pairs, the digit or backtick key and the shifted symbol on the same key of
    // a US layout, and both forms must give the same result. B gives a blockquote and X gives
    // strikethrough, an inline style.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    const auto line = [](const QJsonObject &lineAttributes) {
        return body({text(QStringLiteral("word")), lineEnd(lineAttributes)});
    };
    QTest::newRow("7") << int(Qt::Key_7) << line(attrs("list", "ordered"));
    QTest::newRow("& (Shift+7)") << int(Qt::Key_Ampersand) << line(attrs("list", "ordered"));
    QTest::newRow("8") << int(Qt::Key_8) << line(attrs("list", "bullet"));
    QTest::newRow("* (Shift+8)") << int(Qt::Key_Asterisk) << line(attrs("list", "bullet"));
    QTest::newRow("9") << int(Qt::Key_9) << line(attrs("list", "unchecked"));
    QTest::newRow("( (Shift+9)") << int(Qt::Key_ParenLeft) << line(attrs("list", "unchecked"));
    QTest::newRow("`") << int(Qt::Key_QuoteLeft) << line(attrs("code-block", true));
    QTest::newRow("~ (Shift+`)") << int(Qt::Key_AsciiTilde) << line(attrs("code-block", true));
    QTest::newRow("B") << int(Qt::Key_B) << line(attrs("blockquote", true));
    QTest::newRow("X") << int(Qt::Key_X)
                       << body({text(QStringLiteral("word"), attrs("strike", true)), lineEnd()});
}

void TestNoteEditorKeys::controlShiftListKeysInBothForms()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("word")}), false);
    editor.selectAll();
    // Each row's key is pressed with Ctrl and Shift together.
    QTest::keyClick(&editor, Qt::Key(key), CtrlShift);
    QCOMPARE(editor.saveToDelta(), expected);
}

void TestNoteEditorKeys::selectLineAndDeleteWord()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    plainBody({QStringLiteral("first line"), QStringLiteral("hello world")}),
                    false);
    placeCaret(editor, 3);
    // Ctrl+L selects the caret's whole line without its line end.
    QTest::keyClick(&editor, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("first line"));
    // Ctrl+W with a selection deletes just the selection, leaving an empty first line.
    QTest::keyClick(&editor, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(editor.saveToDelta(), plainBody({QString(), QStringLiteral("hello world")}));

    // characterCount includes the final block separator, so subtracting 1 gives the end of the
    // text, after "world".
    placeCaret(editor, editor.document()->characterCount() - 1);
    // At a bare caret Ctrl+W deletes the word before it and keeps the space in front of that word.
    QTest::keyClick(&editor, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(editor.saveToDelta(), plainBody({QString(), QStringLiteral("hello ")}));
}

void TestNoteEditorKeys::duplicateLine()
{
    NoteEditor editor;
    editor.loadNote(
        QStringLiteral("n"),
        body({text(QStringLiteral("item ")), attachment(QStringLiteral("a1")),
              lineEnd(attrs("list", "checked")), text(QStringLiteral("next")), lineEnd()}),
        false);
    // Ctrl+Shift+D at position 2 copies the whole line below itself, including the attachment and
    // the ticked state.
    placeCaret(editor, 2);
    QTest::keyClick(&editor, Qt::Key_D, CtrlShift);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("item ")), attachment(QStringLiteral("a1")),
                   lineEnd(attrs("list", "checked")), text(QStringLiteral("item ")),
                   attachment(QStringLiteral("a1")), lineEnd(attrs("list", "checked")),
                   text(QStringLiteral("next")), lineEnd()}));
    // The copy joins the same list; the caret ends at the copy's end.
    const QTextBlock copy = editor.document()->findBlockByNumber(1);
    QCOMPARE(copy.textList(), editor.document()->firstBlock().textList());
    // The block's position plus its length minus 1 is the spot just before the copy's block
    // separator.
    QCOMPARE(editor.textCursor().position(), copy.position() + copy.length() - 1);
}

void TestNoteEditorKeys::duplicateLineInAHeaderCell()
{
    NoteEditor editor;
    editor.loadNote(
        QStringLiteral("n"),
        body({table({{QStringLiteral("Name")}, {QStringLiteral("x")}}, true), lineEnd()}), false);
    QTextTable *grid = firstTable(editor);
    // Kept to prove that duplicating does not restyle the cell.
    const QBrush background = grid->cellAt(0, 0).format().background();
    editor.setTextCursor(grid->cellAt(0, 0).firstCursorPosition());
    // Duplicating inside a cell adds a line to the same cell, not a new row.
    QTest::keyClick(&editor, Qt::Key_D, CtrlShift);
    QCOMPARE(grid->cellAt(0, 0).format().background(), background);
    const QTextTableCell cell = grid->cellAt(0, 0);
    const QTextBlock copy = cell.lastCursorPosition().block();
    // The copy is the cell's last block and differs from its first, so a block was added inside
    // the cell.
    QVERIFY(copy != cell.firstCursorPosition().block());
    QCOMPARE(copy.text(), QStringLiteral("Name"));
    // The copy keeps the bold weight of the header text.
    QCOMPARE(copy.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(grid->rows(), 2);
}

void TestNoteEditorKeys::deleteLine()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("Head")), lineEnd(attrs("header", 1)),
                          text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")),
                          text(QStringLiteral("last")), lineEnd()}),
                    false);
    placeCaret(editor, 2);
    // Ctrl+Shift+K removes the heading line together with its header attribute.
    QTest::keyClick(&editor, Qt::Key_K, CtrlShift);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")),
                   text(QStringLiteral("last")), lineEnd()}));
    // The last line empties but stays.
    placeCaretInBlock(editor, 1, 2);
    // Only the text of "last" goes; the bullet item above keeps its list.
    QTest::keyClick(&editor, Qt::Key_K, CtrlShift);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")), lineEnd()}));
    // The only line of a note empties.
    NoteEditor single;
    single.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("only")}), false);
    QTest::keyClick(&single, Qt::Key_K, CtrlShift);
    QCOMPARE(single.saveToDelta(), plainBody({QString()}));
}

void TestNoteEditorKeys::deleteLineStaysInsideItsCell_data()
{
    // Each row gives a note, the block that gets the caret, and the body expected after
    // Ctrl+Shift+K.
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("expected");
    // Block 0 is "before", right above the table. Its text is emptied and the line is kept, so the
    // table still has a line before it.
    QTest::newRow("line right before a table")
        << withTable(QStringLiteral("before"), QStringLiteral("after")) << 0
        << withTable(QString(""), QStringLiteral("after"));
    // Block 2 is cell b1, after "before" in block 0 and a1 in block 1. Only that cell's text is
    // cleared.
    QTest::newRow("last cell of a row")
        << withTable(QStringLiteral("before"), QStringLiteral("after")) << 2
        << body({text(QStringLiteral("before")), lineEnd(),
                 table({{QStringLiteral("a1"), QString()},
                        {QStringLiteral("a2"), QStringLiteral("b2")}},
                       false),
                 lineEnd(), text(QStringLiteral("after")), lineEnd()});
}

void TestNoteEditorKeys::deleteLineStaysInsideItsCell()
{
    QFETCH(QString, note);
    QFETCH(int, block);
    QFETCH(QString, expected);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaretInBlock(editor, block, 1);
    QTest::keyClick(&editor, Qt::Key_K, CtrlShift);
    QCOMPARE(editor.saveToDelta(), expected);
    QVERIFY(firstTable(editor));
    // The table keeps both rows in either case.
    QCOMPARE(firstTable(editor)->rows(), 2);
}

void TestNoteEditorKeys::deleteWordNeverReachesIntoATable_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("start of the line after the table") << QStringLiteral("after");
    QTest::newRow("start of a cell") << QStringLiteral("cell");
}

void TestNoteEditorKeys::deleteWordNeverReachesIntoATable()
{
    QFETCH(QString, where);
    NoteEditor editor;
    const QString note = withTable(QStringLiteral("before"), QStringLiteral("after"));
    editor.loadNote(QStringLiteral("n"), note, false);
    // From the start of the line below the table the previous word lies in the table. From the
    // start of cell b2 it lies in cell a2.
    if (where == QLatin1String("after"))
        placeCaret(editor, editor.document()->lastBlock().position());
    else
        editor.setTextCursor(firstTable(editor)->cellAt(1, 1).firstCursorPosition());
    QTest::keyClick(&editor, Qt::Key_W, Qt::ControlModifier);
    // Ctrl+W changes nothing in either position.
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::moveLines()
{
    NoteEditor editor;
    const QString note = body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2)),
                               text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")),
                               text(QStringLiteral("plain")), lineEnd()});
    editor.loadNote(QStringLiteral("n"), note, false);
    // Nothing above the first line, nothing below the last.
    QTest::keyClick(&editor, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(editor.saveToDelta(), note);
    // Alt+Down on the last line does nothing either.
    placeCaretInBlock(editor, 2);
    QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(editor.saveToDelta(), note);

    placeCaretInBlock(editor, 0, 1);
    // Alt+Down swaps the heading with the bullet item, and each line keeps its own attributes.
    QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")),
                   text(QStringLiteral("Head")), lineEnd(attrs("header", 2)),
                   text(QStringLiteral("plain")), lineEnd()}));
    // The caret follows the moved heading to block 1.
    QCOMPARE(editor.textCursor().blockNumber(), 1);
    // One undo reverses the move.
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::moveLinesKeepTheColumn()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    plainBody({QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("wxyz")}),
                    false);
    // Column 10 lies within the 20-character first line but past the end of the 4-character
    // "wxyz".
    placeCaretInBlock(editor, 0, 10);
    QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(editor.textCursor().blockNumber(), 1);
    // The caret stays at column 10 of the line it moved with.
    QCOMPARE(editor.textCursor().positionInBlock(), 10);
    QTest::keyClick(&editor, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(editor.textCursor().blockNumber(), 0);
    QCOMPARE(editor.textCursor().positionInBlock(), 10);
    // Down then Up restores the original order.
    QCOMPARE(editor.saveToDelta(),
             plainBody({QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("wxyz")}));
}

void TestNoteEditorKeys::moveLinesStopAtTables()
{
    NoteEditor editor;
    const QString note = withTable(QStringLiteral("before"), QStringLiteral("after"));
    editor.loadNote(QStringLiteral("n"), note, false);
    // Alt+Down from inside "before" and Alt+Up from inside "after" would each cross the table.
    // Neither changes the body.
    placeCaret(editor, 1);
    QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
    placeCaret(editor, editor.document()->lastBlock().position() + 1);
    QTest::keyClick(&editor, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(editor.saveToDelta(), note);
}

void TestNoteEditorKeys::tripleClickSelectsTheLine()
{
    NoteEditor editor;
    // The editor is shown and exposed so the text is laid out and mouse events land on it.
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("n"),
                    plainBody({QStringLiteral("three words here"), QStringLiteral("next")}), false);
    const QPoint point = pointOf(editor, 7);
    // A double click, then a single click 2 pixels to the right and 1 down, counts as a triple
    // click. It selects the whole line without its line end.
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point + QPoint(2, 1));
    QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("three words here"));

    // Far from the double click, a press is an ordinary press. The editor
    // measures the distance on the clock, so only real time can make it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // Position 14 is in "here", away from the double click at position 7 in "words".
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(editor, 14));
    QVERIFY(!editor.textCursor().hasSelection());
}

void TestNoteEditorKeys::readOnlyKeysChangeNothing()
{
    NoteEditor editor;
    const QString note = body({text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")),
                               lineEnd(attrs("list", "bullet")), text(QStringLiteral("plain")),
                               lineEnd(), table({{QStringLiteral("a")}}, false), lineEnd()});
    editor.loadNote(QStringLiteral("n"), note, false);
    editor.setReadOnly(true);
    // With the caret in the empty item and then inside "item", Return is pressed. The bold,
    // heading, delete-word, delete-line, duplicate, bullet and move-line keys, typed text and Tab
    // in a cell follow, and all must be ignored.
    placeCaretInBlock(editor, 1);
    QTest::keyClick(&editor, Qt::Key_Return);
    placeCaretInBlock(editor, 0, 2);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_K, CtrlShift);
    QTest::keyClick(&editor, Qt::Key_D, CtrlShift);
    QTest::keyClick(&editor, Qt::Key_8, CtrlShift);
    QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClicks(&editor, QStringLiteral("typed"));
    editor.setTextCursor(firstTable(editor)->cellAt(0, 0).firstCursorPosition());
    QTest::keyClick(&editor, Qt::Key_Tab);
    // An unchanged body with isModified false shows that no key reached the document.
    QCOMPARE(editor.saveToDelta(), note);
    QVERIFY(!editor.isModified());
}

QTEST_MAIN(TestNoteEditorKeys)
#include "tst_noteeditor_keys.moc"
