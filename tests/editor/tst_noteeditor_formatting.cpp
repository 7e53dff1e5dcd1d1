// SPDX-License-Identifier: MIT
// The formatting commands: what each writes into the body, and that one Undo
// takes each of them back exactly.
#include "document/deltaformatproperty.h"
#include "document/editortheme.h"
#include "editor/dividerrenderer.h"
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <functional>

using namespace EditorTesting;

namespace {

using Command = std::function<void(NoteEditor &)>;

/// A note with one line of each kind, used by the undo table.
QString mixedBody()
{
    // Holds a heading, a line that mixes plain, bold and linked text, a bullet item, a ticked
    // item, a code line, an attachment line and a quote. Each command in the undo table therefore
    // finds something of its own kind to change.
    return body({text(QStringLiteral("Title")), lineEnd(attrs("header", 1)),
                 text(QStringLiteral("plain ")), text(QStringLiteral("bold"), attrs("bold", true)),
                 text(QStringLiteral(" and ")),
                 text(QStringLiteral("link"), attrs("link", "https://example.com")), lineEnd(),
                 text(QStringLiteral("item")), lineEnd(attrs("list", "bullet")),
                 text(QStringLiteral("done")), lineEnd(attrs("list", "checked")),
                 text(QStringLiteral("x = 1")), lineEnd(attrs("code-block", true)),
                 attachment(QStringLiteral("a1")), lineEnd(), text(QStringLiteral("quoted")),
                 lineEnd(attrs("blockquote", true))});
}

} // namespace

// Registers the std::function alias with Qt's meta-type system, so a QTest data column can hold a
// command and QFETCH can read it back.
Q_DECLARE_METATYPE(Command)

class TestNoteEditorFormatting : public QObject
{
    Q_OBJECT

private slots:
    void boldFollowsTheFirstCharacter();
    void boldWithoutSelectionSetsTheTypingFormat();
    void inlineCodeOnAndOff();
    void headingKeepsListsAndEndsCodeBlocks();
    void headingZeroOnCodeLine();
    void codeBlockToggleFollowsTheFirstLine_data();
    void codeBlockToggleFollowsTheFirstLine();
    void bulletToggleRemovesAllFromLists();
    void checkboxCommandOnTickedItemEndsTheList();
    void blockKindChangeKeepsObjects();
    void alignmentIsHorizontalOnly();
    void dividerGoesBelowTheLine();
    void commandsReportTheFormatState();
    void undoRestoresTheExactBody_data();
    void undoRestoresTheExactBody();
    void readOnlyEditorIgnoresCommands();
    void lineFormatsLeaveTableCellsAlone_data();
    void lineFormatsLeaveTableCellsAlone();
};

// A bold "B" is followed by plain "rest". The first character of the selection decides which way a
// toggle goes, not the share of bold text: the first toggle clears bold from all five characters,
// and the second, now starting on plain text, makes all five bold.
void TestNoteEditorFormatting::boldFollowsTheFirstCharacter()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("B"), attrs("bold", true)),
                          text(QStringLiteral("rest")), lineEnd()}),
                    false);
    placeCaret(editor, 0, 5);
    editor.toggleBold();
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("Brest")}));
    editor.toggleBold();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("Brest"), attrs("bold", true)), lineEnd()}));
}

// With a bare caret, toggling bold writes nothing into the body and emits no savedStateChanged. It
// only sets the format that the next typed character takes.
void TestNoteEditorFormatting::boldWithoutSelectionSetsTheTypingFormat()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("ab")});
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, 1);
    // The spy is created right before the toggle, so it counts only what the toggle emits.
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    editor.toggleBold();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(editor.saveToDelta(), note);
    // Typing shows that the toggle took effect: only the new "X" between "a" and "b" is bold.
    QTest::keyClicks(&editor, QStringLiteral("X"));
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a")), text(QStringLiteral("X"), attrs("bold", true)),
                   text(QStringLiteral("b")), lineEnd()}));
}

void TestNoteEditorFormatting::inlineCodeOnAndOff()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("say ")),
                          text(QStringLiteral("word"), attrs("bold", true)), lineEnd()}),
                    false);
    placeCaret(editor, 4, 8);
    // The selection from 4 to 8 is "word", which is bold. Inline code replaces bold rather than
    // adding to it, since the expected body has only the code attribute.
    editor.toggleInlineCode();
    // The code font replaces the bold one.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("say ")), text(QStringLiteral("word"), attrs("code", true)),
                   lineEnd()}));
    // The caret's char format switches to a fixed-pitch font, which is how code shows on screen.
    QVERIFY(editor.currentFormat().fontFixedPitch());

    // Saved so that the undo check below can prove undo brings back the code state and not the
    // earlier bold.
    const QString withCode = editor.saveToDelta();
    editor.toggleInlineCode();
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("say word")}));
    // Turning code off must strip every part of its look: no fixed pitch, no explicit foreground
    // brush and a background with zero alpha. Otherwise plain text would keep a code colour that
    // is never saved.
    const QTextCharFormat format = editor.currentFormat();
    QVERIFY(!format.fontFixedPitch());
    QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(format.background().color().alpha(), 0);
    // One undo reverses only the last toggle, so the body returns to the code version.
    editor.undo();
    QCOMPARE(editor.saveToDelta(), withCode);
}

void TestNoteEditorFormatting::headingKeepsListsAndEndsCodeBlocks()
{
    NoteEditor editor;
    editor.loadNote(
        QStringLiteral("n"),
        body({text(QStringLiteral("a ")), text(QStringLiteral("b"), attrs("bold", true)),
              lineEnd(attrs("list", "bullet")), text(QStringLiteral("c")),
              text(QStringLiteral("l"), attrs("link", "x")), lineEnd(attrs("code-block", true))}),
        false);
    // Heading 2 over both lines works per line. The bullet item keeps its list attribute next to
    // the header, while the code line loses code-block. The inline bold and link go from the text
    // of both lines, leaving "a b" and "cl" plain.
    editor.selectAll();
    editor.setHeading(2);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a b")),
                   lineEnd(QJsonObject{{QStringLiteral("header"), 2},
                                       {QStringLiteral("list"), QStringLiteral("bullet")}}),
                   text(QStringLiteral("cl")), lineEnd(attrs("header", 2))}));
    // The list must survive in the document itself as a QTextList, not only as a saved attribute.
    QVERIFY(editor.document()->firstBlock().textList());
}

void TestNoteEditorFormatting::headingZeroOnCodeLine()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("code")), lineEnd(attrs("code-block", true))}),
                    false);
    // Heading 0 on a line that holds no heading leaves its code-block attribute as saved.
    editor.setHeading(0);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("code")), lineEnd(attrs("code-block", true))}));
    // The first fragment's char format is read from the document: its pixel size must equal that
    // of the theme's paragraph format, and it must not be fixed pitch.
    const QTextCharFormat format = editor.document()->firstBlock().begin().fragment().charFormat();
    QCOMPARE(format.font().pixelSize(), EditorTheme::paragraphCharFormat().font().pixelSize());
    QVERIFY(!format.fontFixedPitch());
}

// Two rows fix the rule that the first selected line decides whether the whole selection gains or
// loses code-block.
void TestNoteEditorFormatting::codeBlockToggleFollowsTheFirstLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The first line is code, so every line loses code-block, the third included. The middle line
    // keeps its right alignment.
    QTest::newRow("first line code: all lose it")
        << body({text(QStringLiteral("a")), lineEnd(attrs("code-block", true)),
                 text(QStringLiteral("b")), lineEnd(attrs("align", "right")),
                 text(QStringLiteral("c")), lineEnd(attrs("code-block", true))})
        << body({text(QStringLiteral("a")), lineEnd(), text(QStringLiteral("b")),
                 lineEnd(attrs("align", "right")), text(QStringLiteral("c")), lineEnd()});
    // The first line is plain, so every line becomes code. The header and blockquote attributes
    // are dropped, because a code line keeps no other line kind.
    QTest::newRow("first line plain: all become code, other kinds go")
        << body({text(QStringLiteral("a")), lineEnd(), text(QStringLiteral("b")),
                 lineEnd(attrs("header", 2)), text(QStringLiteral("c")),
                 lineEnd(attrs("blockquote", true))})
        << body({text(QStringLiteral("a")), lineEnd(attrs("code-block", true)),
                 text(QStringLiteral("b")), lineEnd(attrs("code-block", true)),
                 text(QStringLiteral("c")), lineEnd(attrs("code-block", true))});
}

// Each row selects all, runs one toggle and compares the saved body.
void TestNoteEditorFormatting::codeBlockToggleFollowsTheFirstLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), before, false);
    editor.selectAll();
    editor.toggleCodeBlock();
    QCOMPARE(editor.saveToDelta(), after);
}

void TestNoteEditorFormatting::bulletToggleRemovesAllFromLists()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("a")), lineEnd(attrs("list", "bullet")),
                          text(QStringLiteral("b")), lineEnd(attrs("list", "ordered"))}),
                    false);
    // The first line is already a bullet, so the bullet toggle takes both the bullet and the
    // numbered item out of lists.
    editor.selectAll();
    editor.toggleBulletList();
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("a"), QStringLiteral("b")}));
    // The last block must also have no QTextList, not merely a missing attribute.
    QVERIFY(!editor.document()->lastBlock().textList());
    // Numbering the two plain lines puts both into an ordered list.
    editor.toggleOrderedList();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a")), lineEnd(attrs("list", "ordered")),
                   text(QStringLiteral("b")), lineEnd(attrs("list", "ordered"))}));
    // Both blocks must share one QTextList, so the second line continues the first one's numbering
    // instead of starting a new list.
    QCOMPARE(editor.document()->firstBlock().textList(), editor.document()->lastBlock().textList());
}

void TestNoteEditorFormatting::checkboxCommandOnTickedItemEndsTheList()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("done")), lineEnd(attrs("list", "checked"))}), false);
    // On a ticked item the checkbox command counts the line as already in a checkbox list and ends
    // the list. The second toggle makes a new item, which starts unchecked, so the tick does not
    // come back.
    editor.toggleCheckboxList();
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("done")}));
    editor.toggleCheckboxList();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("done")), lineEnd(attrs("list", "unchecked"))}));
}

void TestNoteEditorFormatting::blockKindChangeKeepsObjects()
{
    // Restyling a line replaces the format of its text, not of its objects.
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("see ")), attachment(QStringLiteral("a1")), divider(),
                          lineEnd()}),
                    false);
    // Heading 3 changes only the line attribute; the attachment and divider objects stay in place.
    editor.setHeading(3);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("see ")), attachment(QStringLiteral("a1")), divider(),
                   lineEnd(attrs("header", 3))}));
    // The code, quote and heading 0 commands each change the line kind in turn, and the chain ends
    // with only the blockquote attribute. Through all of it, the objects are never rewritten.
    editor.toggleCodeBlock();
    editor.toggleBlockquote();
    editor.setHeading(0);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("see ")), attachment(QStringLiteral("a1")), divider(),
                   lineEnd(attrs("blockquote", true))}));
}

void TestNoteEditorFormatting::alignmentIsHorizontalOnly()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("a")}), false);
    // AlignCenter also carries a vertical flag. The block format must hold only AlignHCenter,
    // which is saved as "center".
    editor.setBlockAlignment(Qt::AlignCenter);
    QCOMPARE(editor.document()->firstBlock().blockFormat().alignment(),
             Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a")), lineEnd(attrs("align", "center"))}));
    // Left is the default, so setting it removes the align attribute from the saved line.
    editor.setBlockAlignment(Qt::AlignLeft);
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("a")}));
}

void TestNoteEditorFormatting::dividerGoesBelowTheLine()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("Heading")), lineEnd(attrs("header", 2)),
                          text(QStringLiteral("next")), lineEnd()}),
                    false);
    // The selection from 2 to 4 lies inside the heading "Heading".
    placeCaret(editor, 2, 4);
    // The divider goes on a new line after the selected one and does not replace the selection.
    // That line carries the heading's header 2 attribute, and an empty plain line follows it
    // before "next".
    editor.insertDivider();
    QCOMPARE(
        editor.saveToDelta(),
        body({text(QStringLiteral("Heading")), lineEnd(attrs("header", 2)), divider(),
              lineEnd(attrs("header", 2)), lineEnd(), text(QStringLiteral("next")), lineEnd()}));
    const QTextCursor caret = editor.textCursor();
    // The caret lands on the empty plain line, block 2, with no selection and no heading level,
    // ready to type below the divider.
    QCOMPARE(caret.blockNumber(), 2);
    QVERIFY(!caret.hasSelection());
    QVERIFY(!caret.blockFormat().hasProperty(DeltaFormatProperty::HeadingLevel));
    // One undo removes the divider line and the empty line together.
    editor.undo();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("Heading")), lineEnd(attrs("header", 2)),
                   text(QStringLiteral("next")), lineEnd()}));
}

void TestNoteEditorFormatting::commandsReportTheFormatState()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("text")}), false);
    QSignalSpy format(&editor, &NoteEditor::formatStateChanged);
    editor.selectAll();
    // Cleared after selectAll, so only emissions caused by the commands are counted.
    format.clear();
    editor.toggleItalic();
    // One command emits exactly one formatStateChanged.
    QCOMPARE(format.size(), 1);
    // The test reads argument 1 as the italic state, 6 as the list type name, 8 as the blockquote
    // state and 5 as the heading level.
    QCOMPARE(format.last().at(1).toBool(), true);
    editor.toggleBulletList();
    QCOMPARE(format.last().at(6).toString(), QStringLiteral("bullet"));
    editor.toggleBlockquote();
    QCOMPARE(format.last().at(8).toBool(), true);
    editor.setHeading(4);
    QCOMPARE(format.last().at(5).toInt(), 4);
}

void TestNoteEditorFormatting::undoRestoresTheExactBody_data()
{
    // Each row pairs a command with whether it runs on a select-all. Storing it as Command lets
    // member pointers and lambdas share one column.
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("selectAll");
    // The third parameter defaults to true, so only the caret rows have to spell it out.
    const auto row = [](const char *name, Command command, bool all = true) {
        QTest::newRow(name) << command << all;
    };
    row("bold", &NoteEditor::toggleBold);
    row("italic", &NoteEditor::toggleItalic);
    row("underline", &NoteEditor::toggleUnderline);
    row("strike", &NoteEditor::toggleStrikethrough);
    row("inline code on", &NoteEditor::toggleInlineCode);
    row("heading 2", [](NoteEditor &editor) { editor.setHeading(2); });
    row("heading 0", [](NoteEditor &editor) { editor.setHeading(0); });
    row("bullet list", &NoteEditor::toggleBulletList);
    row("ordered list", &NoteEditor::toggleOrderedList);
    row("checkbox list", &NoteEditor::toggleCheckboxList);
    row("code block", &NoteEditor::toggleCodeBlock);
    row("blockquote", &NoteEditor::toggleBlockquote);
    row("align right", [](NoteEditor &editor) { editor.setBlockAlignment(Qt::AlignRight); });
    // The divider and table rows run at a caret instead of over a selection.
    row("divider", &NoteEditor::insertDivider, false);
    row("link", [](NoteEditor &editor) { editor.insertLink(QStringLiteral("https://x.org")); });
    row(
        "table", [](NoteEditor &editor) { editor.insertTable(2, 2, true); }, false);
}

void TestNoteEditorFormatting::undoRestoresTheExactBody()
{
    QFETCH(Command, command);
    QFETCH(bool, selectAll);
    NoteEditor editor;
    const QString original = mixedBody();
    editor.loadNote(QStringLiteral("n"), original, false);
    // Caret rows place the caret with placeCaretInBlock(editor, 1, 3), in the mixed plain, bold
    // and link line.
    if (selectAll)
        editor.selectAll();
    else
        placeCaretInBlock(editor, 1, 3);
    command(editor);
    const QString changed = editor.saveToDelta();
    // A command that changed nothing would let the undo check pass trivially, so the body must
    // differ first.
    QVERIFY(changed != original);
    editor.undo();
    QCOMPARE(editor.saveToDelta(), original);
    // With nothing left to undo after one undo, the command made exactly one undo step, and
    // loading the note made none.
    QVERIFY(!editor.document()->isUndoAvailable());
    // Redo must rebuild the same changed body, so the step can be replayed exactly as well as
    // undone.
    editor.redo();
    QCOMPARE(editor.saveToDelta(), changed);
}

void TestNoteEditorFormatting::readOnlyEditorIgnoresCommands()
{
    NoteEditor editor;
    const QString original = mixedBody();
    editor.loadNote(QStringLiteral("n"), original, false);
    editor.setReadOnly(true);
    editor.selectAll();
    // Every formatting command, plus a direct restyleBlock on the first line, runs against the
    // read-only editor.
    editor.toggleBold();
    editor.toggleItalic();
    editor.toggleUnderline();
    editor.toggleStrikethrough();
    editor.toggleInlineCode();
    editor.setHeading(1);
    editor.setHeading(0);
    editor.toggleBulletList();
    editor.toggleCheckboxList();
    editor.toggleCodeBlock();
    editor.toggleBlockquote();
    editor.setBlockAlignment(Qt::AlignRight);
    editor.insertDivider();
    editor.restyleBlock(editor.document()->firstBlock(), EditorTheme::paragraphCharFormat());
    // An unchanged body with isModified false shows that no command touched the document.
    QCOMPARE(editor.saveToDelta(), original);
    QVERIFY(!editor.isModified());
}

void TestNoteEditorFormatting::lineFormatsLeaveTableCellsAlone_data()
{
    // Each row gives a line command and the attributes it writes on lines where it applies. The
    // Ctrl+2 row goes through the key handler instead of a method.
    QTest::addColumn<Command>("command");
    QTest::addColumn<QJsonObject>("lineAttributes");
    const auto row = [](const char *name, Command command, const QJsonObject &attributes) {
        QTest::newRow(name) << command << attributes;
    };
    row(
        "heading 1", [](NoteEditor &editor) { editor.setHeading(1); }, attrs("header", 1));
    row("bullet list", &NoteEditor::toggleBulletList, attrs("list", "bullet"));
    row("numbered list", &NoteEditor::toggleOrderedList, attrs("list", "ordered"));
    row("check box", &NoteEditor::toggleCheckboxList, attrs("list", "unchecked"));
    row("code block", &NoteEditor::toggleCodeBlock, attrs("code-block", true));
    row("quote", &NoteEditor::toggleBlockquote, attrs("blockquote", true));
    row(
        "centred", [](NoteEditor &editor) { editor.setBlockAlignment(Qt::AlignHCenter); },
        attrs("align", "center"));
    row(
        "Ctrl+2",
        [](NoteEditor &editor) { QTest::keyClick(&editor, Qt::Key_2, Qt::ControlModifier); },
        attrs("header", 2));
}

void TestNoteEditorFormatting::lineFormatsLeaveTableCellsAlone()
{
    // A cell keeps only text with inline formats in a body: a line format in a
    // cell would be shown and then lost on save, so it is not given there.
    QFETCH(Command, command);
    QFETCH(QJsonObject, lineAttributes);
    NoteEditor editor;
    // A one-row table framed by "above" and "below". Block 0 is "above", so block 1 lies in the
    // table.
    const QJsonObject grid = table({{QStringLiteral("a"), QStringLiteral("b")}}, true);
    const QString note = body({text(QStringLiteral("above")), lineEnd(), grid, lineEnd(),
                               text(QStringLiteral("below")), lineEnd()});
    editor.loadNote(QStringLiteral("n"), note, false);
    QTextTable *cells = QTextCursor(editor.document()->findBlockByNumber(1)).currentTable();
    QVERIFY(cells);
    // The caret goes to the end of "b", the cell at row 0, column 1.
    editor.setTextCursor(cells->cellAt(0, 1).lastCursorPosition());
    command(editor);
    // Inside a cell the command changes nothing: the saved body equals the loaded one.
    QCOMPARE(editor.saveToDelta(), note);
    // The cell line also holds no list, keeps left alignment and has no heading level in the
    // document, so nothing is shown that saving would drop.
    const QTextBlock cellLine = editor.textCursor().block();
    QVERIFY(!cellLine.textList());
    QCOMPARE(cellLine.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QVERIFY(!cellLine.blockFormat().hasProperty(DeltaFormatProperty::HeadingLevel));
    // No undo step is recorded for the ignored command.
    QVERIFY(!editor.document()->isUndoAvailable());

    // Over a selection that holds the table, the lines around it are formatted.
    editor.selectAll();
    // Over a select-all only "above" and "below" take the attributes. The grid and the line end
    // that follows it stay as loaded.
    command(editor);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("above")), lineEnd(lineAttributes), grid, lineEnd(),
                   text(QStringLiteral("below")), lineEnd(lineAttributes)}));
}

// Generates a main() that creates the application object and runs each private slot as a test,
// feeding the _data rows to their slot.
QTEST_MAIN(TestNoteEditorFormatting)
#include "tst_noteeditor_formatting.moc"
