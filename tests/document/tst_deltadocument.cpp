// SPDX-License-Identifier: MIT
#include "document/deltadocument.h"

#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/editortheme.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace {

// Collects only tables that are direct child frames of the root frame; a table nested inside a
// cell is not listed.
QList<QTextTable *> tablesOf(const QTextDocument *document)
{
    QList<QTextTable *> tables;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables.append(table);
    }
    return tables;
}

// The blocks of the document that lie in no table.
QList<QTextBlock> outerBlocks(const QTextDocument *document)
{
    QList<QTextBlock> blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // currentTable is non-null for any block in a table cell, so only blocks outside every
        // table are kept.
        if (!QTextCursor(block).currentTable())
            blocks.append(block);
    }
    return blocks;
}

// The character format of the first character of the block.
QTextCharFormat firstCharFormat(const QTextBlock &block)
{
    return block.begin().fragment().charFormat();
}

/// The JSON text of a rows × columns table without a header row, each cell one word.
QString gridJson(int rows, int columns)
{
    QJsonArray cells;
    for (int r = 0; r < rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < columns; ++c)
            row.append(QJsonArray{QJsonObject{{QStringLiteral("insert"), QStringLiteral("w")}}});
        cells.append(row);
    }
    // hasHeader is false so no row becomes a header row; the table is serialized as compact JSON
    // text.
    const QJsonObject table{{QStringLiteral("cells"), cells}, {QStringLiteral("hasHeader"), false}};
    return QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact));
}

QString tableOp(const QString &tableJson)
{
    // The table JSON is stored as a string value under "table", not as a nested object; the op is
    // returned as compact text without brackets so callers can splice it into a body array.
    QJsonObject embed;
    embed.insert(QStringLiteral("table"), tableJson);
    QJsonObject op;
    op.insert(QStringLiteral("insert"), embed);
    return QString::fromUtf8(QJsonDocument(op).toJson(QJsonDocument::Compact));
}

} // namespace

// Tests how DeltaDocument turns delta bodies into a QTextDocument, which block, character and list
// formats it sets, how tables and embeds are built, and that the body is written back as it was
// read.
class TestDeltaDocument : public QObject
{
    Q_OBJECT

private slots:
    void codeBlockIsDrawnAsOneBlock();
    void emptyNoteIsOneStyledParagraph();
    void emptyArrayIsOneUnstyledBlock();
    void bodiesThatAreNotArraysAreShownAsText_data();
    void bodiesThatAreNotArraysAreShownAsText();
    void loadingAnArrayEmitsNothingAndCannotBeUndone();
    void operationsAreTheSavedBody_data();
    void operationsAreTheSavedBody();
    void headingLineHasHeadingFormats();
    void lineKindsGetTheirBlockStyles();
    void boldInlineCodeKeepsBothFormats();
    void listsJoinOnlyListsOfTheirStyle();
    void lineAfterAListItemIsNoListItem();
    void applyListStyleWithEmptyTypeLeavesTheList();
    void lineAfterATableGoesIntoTheFramingParagraph();
    void tableAtTheEndLeavesAnEmptyFramingParagraph();
    void tableAtTheStartMarksTheParagraphBeforeIt();
    void tableWithRowsOfUnequalLength();
    void headerCellsAreBoldOnTheHeaderBackground();
    void tableNextToTextIsAnObject();
    void tableTextThatGivesNoTableIsKeptAsAnObject();
    void embedsGetTheirObjectTypes();
    void imageLineIsNotStretched();
    void charactersThatSplitBlocksStayInTheirLine();
    void insertTableMarksOnlyCreatedParagraphs();
    void tablesBeyondTheCellLimitAreKeptAsObjects();
    void longRunsOfItemsAreSeveralListsAlike_data();
    void longRunsOfItemsAreSeveralListsAlike();
    void nestedItemsAreIndentedAndGoOnWithTheirList();
};

void TestDeltaDocument::emptyNoteIsOneStyledParagraph()
{
    DeltaDocument document;
    // The body of a new note: one insert of a single newline.
    document.loadFromDelta(QString::fromUtf8(R"j([{"insert":"\n"}])j"));
    const QTextDocument *text = document.textDocument();
    QCOMPARE(text->blockCount(), 1);
    const QTextBlockFormat format = text->begin().blockFormat();
    // The paragraph style of a body line: bottom margin 8 and a proportional line height of 150%.
    QCOMPARE(format.bottomMargin(), 8.0);
    QCOMPARE(format.lineHeight(), 150.0);
    QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    const QString newNote = QString::fromUtf8(R"j([{"insert":"\n"}])j");
    // Writing back gives exactly the body that was loaded.
    QCOMPARE(document.toDeltaString(), newNote);
}

void TestDeltaDocument::emptyArrayIsOneUnstyledBlock()
{
    DeltaDocument document;
    // An empty array still leaves the one block a QTextDocument always has, but without the
    // paragraph style a body line gets.
    document.loadFromDelta(QStringLiteral("[]"));
    QCOMPARE(document.textDocument()->blockCount(), 1);
    QVERIFY(!document.textDocument()->begin().blockFormat().hasProperty(
        QTextFormat::BlockBottomMargin));
    QCOMPARE(document.toPlainText(), QString());
}

void TestDeltaDocument::bodiesThatAreNotArraysAreShownAsText_data()
{
    QTest::addColumn<QString>("body");
    // An object, a bare number, and text that is no JSON at all.
    QTest::newRow("object") << R"j({"insert":"x"})j";
    QTest::newRow("number") << "42";
    QTest::newRow("plain text over two lines") << "Shopping\nmilk, eggs";
}

void TestDeltaDocument::bodiesThatAreNotArraysAreShownAsText()
{
    QFETCH(QString, body);
    DeltaDocument document;
    QSignalSpy changed(&document, &DeltaDocument::contentsChanged);
    document.loadFromDelta(body);
    // The body is shown verbatim as the document's text, its newline included.
    QCOMPARE(document.toPlainText(), body);
    // Unlike loading an array, tested next, this load emits contentsChanged.
    QVERIFY(changed.count() > 0);
}

void TestDeltaDocument::loadingAnArrayEmitsNothingAndCannotBeUndone()
{
    DeltaDocument document;
    // Typing first makes undo available, so the check after the load shows the load cleared it.
    QTextCursor(document.textDocument()).insertText(QStringLiteral("typed before"));
    QVERIFY(document.textDocument()->isUndoAvailable());

    QSignalSpy changed(&document, &DeltaDocument::contentsChanged);
    // Loading an array emits no contentsChanged and leaves neither undo nor redo.
    document.loadFromDelta(QString::fromUtf8(R"j([{"insert":"a\nb\n"}])j"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!document.textDocument()->isUndoAvailable());
    QVERIFY(!document.textDocument()->isRedoAvailable());
    // toPlainText joins lines with a newline and writes no newline after the last line.
    QCOMPARE(document.toPlainText(), QStringLiteral("a\nb"));

    // Edits after the load are signalled as usual.
    QTextCursor(document.textDocument()).insertText(QStringLiteral("x"));
    // Exactly one signal for one edit.
    QCOMPARE(changed.count(), 1);
}

void TestDeltaDocument::operationsAreTheSavedBody_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("new note") << R"j([{"insert":"\n"}])j";
    // A bold run and a plain run in one line, a bullet item, and a divider embed on its own line.
    QTest::newRow("formats, a list and an embed")
        << R"j([{"attributes":{"bold":true},"insert":"Bold"},{"insert":" plain\n"},)j"
           R"j({"insert":"item"},{"attributes":{"list":"bullet"},"insert":"\n"},)j"
           R"j({"insert":{"divider":true}},{"insert":"\n"}])j";
    QTest::newRow("a table") << QStringLiteral("[%1]").arg(tableOp(gridJson(2, 2)));
    // U+FEFF at the start of a line must survive the round trip.
    QTest::newRow("byte order mark at the start of a line")
        << QStringLiteral(R"j([{"insert":"\ufeffmark\n"}])j");
    // Text that is no array still yields operations and writes back consistently.
    QTest::newRow("text that is not a body") << "plain words";
}

// toDelta() holds the very operations that the saved text spells, and they load back into
// the same document.
void TestDeltaDocument::operationsAreTheSavedBody()
{
    QFETCH(QString, body);
    DeltaDocument document;
    document.loadFromDelta(body);
    const QJsonArray operations = document.toDelta();
    // Even the body that is plain text gives at least one operation.
    QVERIFY(!operations.isEmpty());
    // toDelta and toDeltaString hold the same operations.
    QCOMPARE(operations, QJsonDocument::fromJson(document.toDeltaString().toUtf8()).array());

    DeltaDocument reloaded;
    // The QJsonArray overload of loadFromDelta is used, so loading from text and from operations
    // must agree.
    reloaded.loadFromDelta(operations);
    QCOMPARE(reloaded.toDeltaString(), document.toDeltaString());
}

void TestDeltaDocument::headingLineHasHeadingFormats()
{
    DeltaDocument document;
    // The header attribute sits on the newline op and applies to the line it ends, "Title".
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"Title"},{"attributes":{"header":1},"insert":"\n"},{"insert":"Body"},{"insert":"\n"}])j"));
    const QTextBlock heading = document.textDocument()->begin();
    // Heading level 1 gives a top margin of 24 and 28-pixel text of weight 700.
    QCOMPARE(heading.blockFormat().intProperty(DeltaFormatProperty::HeadingLevel), 1);
    QCOMPARE(heading.blockFormat().topMargin(), 24.0);
    const QTextCharFormat word = firstCharFormat(heading);
    QCOMPARE(word.font().pixelSize(), 28);
    QCOMPARE(word.fontWeight(), 700);

    const QTextBlock body = heading.next();
    // The following line has no heading level, the body pixel size and normal weight 400.
    QVERIFY(!body.blockFormat().hasProperty(DeltaFormatProperty::HeadingLevel));
    QCOMPARE(firstCharFormat(body).font().pixelSize(), EditorTheme::bodyPixelSize());
    QCOMPARE(firstCharFormat(body).fontWeight(), 400);
}

void TestDeltaDocument::lineKindsGetTheirBlockStyles()
{
    DeltaDocument document;
    // Three lines: a blockquote, a code block with the language "js", and a right-aligned line
    // with indent 2.
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"q"},{"attributes":{"blockquote":true},"insert":"\n"},{"insert":"c"},{"attributes":{"code-block":"js"},"insert":"\n"},{"insert":"r"},{"attributes":{"align":"right","indent":2},"insert":"\n"}])j"));
    const QTextBlock quote = document.textDocument()->begin();
    // A blockquote is indented by a left margin of 16.
    QCOMPARE(quote.blockFormat().leftMargin(), 16.0);
    const QTextBlock code = quote.next();
    // The code-block value is kept as a string property, with the code background and fixed-pitch
    // text.
    QCOMPARE(code.blockFormat().stringProperty(DeltaFormatProperty::CodeBlock),
             QStringLiteral("js"));
    QCOMPARE(code.blockFormat().background().color(), EditorTheme::codeBlockBgColor());
    QVERIFY(firstCharFormat(code).fontFixedPitch());
    const QTextBlock right = code.next();
    // align becomes the block's alignment, while indent on a line that is no list item is kept
    // only in the ExtraLineAttributes JSON object.
    QCOMPARE(right.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(right.blockFormat().property(DeltaFormatProperty::ExtraLineAttributes).toJsonObject(),
             QJsonObject({{QStringLiteral("indent"), 2}}));
}

void TestDeltaDocument::boldInlineCodeKeepsBothFormats()
{
    // buildCharFormat is static; bold, code and italic together keep weight 700, italic, fixed
    // pitch and the inline-code background, so code does not drop the other formats.
    const QTextCharFormat format =
        DeltaDocument::buildCharFormat(QJsonObject({{QStringLiteral("bold"), true},
                                                    {QStringLiteral("code"), true},
                                                    {QStringLiteral("italic"), true}}));
    QCOMPARE(format.fontWeight(), 700);
    QVERIFY(format.fontItalic());
    QVERIFY(format.fontFixedPitch());
    QCOMPARE(format.background().color(), EditorTheme::inlineCodeBgColor());
}

void TestDeltaDocument::listsJoinOnlyListsOfTheirStyle()
{
    DeltaDocument document;
    // Four consecutive items: bullet, checked, unchecked, ordered.
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"b"},{"attributes":{"list":"bullet"},"insert":"\n"},{"insert":"c"},{"attributes":{"list":"checked"},"insert":"\n"},{"insert":"u"},{"attributes":{"list":"unchecked"},"insert":"\n"},{"insert":"o"},{"attributes":{"list":"ordered"},"insert":"\n"}])j"));
    const QTextBlock bullet = document.textDocument()->begin();
    const QTextBlock checked = bullet.next();
    const QTextBlock unchecked = checked.next();
    const QTextBlock ordered = unchecked.next();
    QVERIFY(bullet.textList());
    // Checked and unchecked items join the bullet list and differ from it only by their block
    // markers.
    QCOMPARE(checked.textList(), bullet.textList());
    QCOMPARE(unchecked.textList(), bullet.textList());
    QCOMPARE(bullet.textList()->format().style(), QTextListFormat::ListDisc);
    // A top-level list has Qt list indent 1.
    QCOMPARE(bullet.textList()->format().indent(), 1);
    QCOMPARE(checked.blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
    QCOMPARE(unchecked.blockFormat().marker(), QTextBlockFormat::MarkerType::Unchecked);
    QVERIFY(ordered.textList());
    // An ordered item does not join the bullet list but starts its own decimal list.
    QVERIFY(ordered.textList() != bullet.textList());
    QCOMPARE(ordered.textList()->format().style(), QTextListFormat::ListDecimal);
}

void TestDeltaDocument::lineAfterAListItemIsNoListItem()
{
    DeltaDocument document;
    // A bullet item, a plain line, then another bullet item.
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"item"},{"attributes":{"list":"bullet"},"insert":"\n"},{"insert":"plain"},{"insert":"\n"},{"insert":"again"},{"attributes":{"list":"bullet"},"insert":"\n"}])j"));
    const QTextBlock item = document.textDocument()->begin();
    const QTextBlock plain = item.next();
    QVERIFY(item.textList());
    QVERIFY(!plain.textList());
    QVERIFY(plain.next().textList());
    // The plain line ends the first list; the later item starts a new list rather than rejoining
    // it.
    QVERIFY(plain.next().textList() != item.textList());
}

void TestDeltaDocument::applyListStyleWithEmptyTypeLeavesTheList()
{
    DeltaDocument document;
    // Two checked items that share one list.
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"a"},{"attributes":{"list":"checked"},"insert":"\n"},{"insert":"b"},{"attributes":{"list":"checked"},"insert":"\n"}])j"));
    QTextCursor cursor(document.textDocument()->begin());
    // An empty type takes the block out of its list and clears its marker, indent and ListType
    // property.
    DeltaDocument::applyListStyleToBlock(cursor, QString());
    const QTextBlock first = document.textDocument()->begin();
    QVERIFY(!first.textList());
    QCOMPARE(first.blockFormat().marker(), QTextBlockFormat::MarkerType::NoMarker);
    QCOMPARE(first.blockFormat().indent(), 0);
    QVERIFY(!first.blockFormat().hasProperty(DeltaFormatProperty::ListType));
    const QString expected = QString::fromUtf8(
        R"j([{"insert":"a"},{"insert":"\n"},{"insert":"b"},{"attributes":{"list":"checked"},"insert":"\n"}])j");
    // The first line is written back without attributes; the second keeps "checked".
    QCOMPARE(document.toDeltaString(), expected);
}

void TestDeltaDocument::lineAfterATableGoesIntoTheFramingParagraph()
{
    DeltaDocument document;
    // "before", a one-cell table, a newline op ending the table's line, then "after" as heading 2.
    document.loadFromDelta(
        QString::fromUtf8(R"j([{"insert":"before"},{"insert":"\n"},)j") +
        tableOp(QString::fromUtf8(R"j({"cells":[[[{"insert":"a"}]]],"hasHeader":false})j")) +
        QString::fromUtf8(
            R"j(,{"insert":"\n"},{"insert":"after"},{"attributes":{"header":2},"insert":"\n"}])j"));
    QCOMPARE(tablesOf(document.textDocument()).size(), 1);
    const QList<QTextBlock> blocks = outerBlocks(document.textDocument());
    // Only two blocks lie outside the table: the newline after the table makes no empty line of
    // its own.
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks.at(0).text(), QStringLiteral("before"));
    QCOMPARE(blocks.at(1).text(), QStringLiteral("after"));
    // "after" lands in the paragraph Qt keeps after the table, which then loses its framing marker
    // and takes heading level 2.
    QVERIFY(!blocks.at(1).blockFormat().hasProperty(DeltaFormatProperty::TableFramingMarker));
    QCOMPARE(blocks.at(1).blockFormat().intProperty(DeltaFormatProperty::HeadingLevel), 2);
}

void TestDeltaDocument::tableAtTheEndLeavesAnEmptyFramingParagraph()
{
    DeltaDocument document;
    // A table with one empty cell as the last line of the body.
    document.loadFromDelta(QString::fromUtf8(R"j([{"insert":"x"},{"insert":"\n"},)j") +
                           tableOp(QString::fromUtf8(R"j({"cells":[[[]]],"hasHeader":false})j")) +
                           QString::fromUtf8(R"j(,{"insert":"\n"}])j"));
    // The block Qt keeps after a table is outside it, empty and marked as framing.
    const QTextBlock last = document.textDocument()->lastBlock();
    QVERIFY(!QTextCursor(last).currentTable());
    QVERIFY(last.text().isEmpty());
    QVERIFY(last.blockFormat().boolProperty(DeltaFormatProperty::TableFramingMarker));
    const QString emptyLastLine = QString::fromUtf8(R"j({"insert":"\n"},{"insert":"\n"}])j");
    // That framing paragraph is not written back as an extra empty line.
    QVERIFY(!document.toDeltaString().endsWith(emptyLastLine));
}

void TestDeltaDocument::tableAtTheStartMarksTheParagraphBeforeIt()
{
    DeltaDocument document;
    // A body whose first line is a table.
    const QString body =
        QLatin1Char('[') +
        tableOp(QString::fromUtf8(R"j({"cells":[[[{"insert":"a"}]]],"hasHeader":false})j")) +
        QString::fromUtf8(R"j(,{"insert":"\n"},{"insert":"text"},{"insert":"\n"}])j");
    document.loadFromDelta(body);
    const QTextBlock first = document.textDocument()->begin();
    QVERIFY(!QTextCursor(first).currentTable());
    // The block before the table is a framing paragraph: outside the table and marked.
    QVERIFY(first.blockFormat().boolProperty(DeltaFormatProperty::TableFramingMarker));
    const QString tableFirst = QString::fromUtf8(R"j([{"insert":{"table")j");
    // Being empty and marked, it is not written, so the body still starts with the table op.
    QVERIFY(document.toDeltaString().startsWith(tableFirst));

    // Once the user types into that paragraph it is a line of the note.
    QTextCursor(first).insertText(QStringLiteral("typed"));
    // The typed text is now written as its own line ahead of the table.
    const QString typedFirst =
        QString::fromUtf8(R"j([{"insert":"typed"},{"insert":"\n"},{"insert":{"table")j");
    QVERIFY(document.toDeltaString().startsWith(typedFirst));
}

void TestDeltaDocument::tableWithRowsOfUnequalLength()
{
    DeltaDocument document;
    // The first row has one cell; the second has an empty op array, a bare string "b" and an op
    // array for "c".
    document.loadFromDelta(
        QLatin1Char('[') +
        tableOp(QString::fromUtf8(
            R"j({"cells":[[[{"insert":"a"}]],[[],"b",[{"insert":"c"}]]],"hasHeader":false})j")) +
        QString::fromUtf8(R"j(,{"insert":"\n"}])j"));
    const QList<QTextTable *> tables = tablesOf(document.textDocument());
    QCOMPARE(tables.size(), 1);
    QTextTable *table = tables.first();
    // The table is as wide as its longest row, 3, so short rows are filled with empty cells.
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 3);
    // hasHeader false gives no header row.
    QCOMPARE(table->format().headerRowCount(), 0);
    QCOMPARE(table->cellAt(0, 1).firstCursorPosition().block().text(), QString());
    // A cell given as a bare string is taken as its text.
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("b"));
    QCOMPARE(table->cellAt(1, 2).firstCursorPosition().block().text(), QStringLiteral("c"));
}

void TestDeltaDocument::headerCellsAreBoldOnTheHeaderBackground()
{
    DeltaDocument document;
    // No hasHeader key at all: the header row count of 1 below shows its absence means a header
    // row.
    document.loadFromDelta(QLatin1Char('[') +
                           tableOp(QString::fromUtf8(
                               R"j({"cells":[[[{"insert":"Head"}],[]],[[{"insert":"v"}],[]]]})j")) +
                           QString::fromUtf8(R"j(,{"insert":"\n"}])j"));
    QTextTable *table = tablesOf(document.textDocument()).value(0);
    QVERIFY(table);
    QCOMPARE(table->format().headerRowCount(), 1);
    // Tables get border 1 and cell padding 6.
    QCOMPARE(table->format().border(), 1.0);
    QCOMPARE(table->format().cellPadding(), 6.0);
    const QTextTableCell head = table->cellAt(0, 0);
    // Header cells get the header background and bold text.
    QCOMPARE(head.format().background().color(), EditorTheme::tableHeaderBackground());
    QCOMPARE(firstCharFormat(head.firstCursorPosition().block()).fontWeight(), 700);
    // An empty header cell types in bold too.
    QCOMPARE(table->cellAt(0, 1).firstCursorPosition().charFormat().fontWeight(), 700);
    // Cells below the header have no background brush.
    QCOMPARE(table->cellAt(1, 0).format().background().style(), Qt::NoBrush);
}

void TestDeltaDocument::tableNextToTextIsAnObject()
{
    DeltaDocument document;
    // The table op shares its line with the text "see ".
    const QString table =
        QString::fromUtf8(R"j({"cells":[[[{"insert":"a"}]]],"hasHeader":false})j");
    document.loadFromDelta(QString::fromUtf8(R"j([{"insert":"see "},)j") + tableOp(table) +
                           QString::fromUtf8(R"j(,{"insert":"\n"}])j"));
    // A table embed that shares its line with text is not built as a table but stays an object
    // replacement character.
    QVERIFY(tablesOf(document.textDocument()).isEmpty());
    const QTextBlock block = document.textDocument()->begin();
    QCOMPARE(block.text(), QStringLiteral("see ") + QChar(QChar::ObjectReplacementCharacter));
    QTextCursor cursor(block);
    // Position + 5 lies just after the object character, and a cursor reports the format of the
    // character before it.
    cursor.setPosition(block.position() + 5);
    QCOMPARE(cursor.charFormat().objectType(), int(DeltaObjectType::TableObject));
    // The object format keeps the table JSON text unchanged.
    QCOMPARE(cursor.charFormat().stringProperty(DeltaFormatProperty::EmbedValue), table);
}

void TestDeltaDocument::tableTextThatGivesNoTableIsKeptAsAnObject()
{
    DeltaDocument document;
    // A heading line, a table embed whose value is not JSON, then a bullet item.
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"one"},{"attributes":{"header":1},"insert":"\n"},{"insert":{"table":"not json"}},{"insert":"\n"},{"insert":"two"},{"attributes":{"list":"bullet"},"insert":"\n"}])j"));
    // The table text is kept as a table object on its own line, and the lines around it keep their
    // heading and list formats.
    QVERIFY(tablesOf(document.textDocument()).isEmpty());
    const QTextBlock one = document.textDocument()->begin();
    const QTextBlock kept = one.next();
    const QTextBlock two = kept.next();
    QCOMPARE(one.text(), QStringLiteral("one"));
    QCOMPARE(one.blockFormat().intProperty(DeltaFormatProperty::HeadingLevel), 1);
    QCOMPARE(firstCharFormat(kept).objectType(), int(DeltaObjectType::TableObject));
    QCOMPARE(two.text(), QStringLiteral("two"));
    QVERIFY(two.textList());
}

void TestDeltaDocument::embedsGetTheirObjectTypes()
{
    DeltaDocument document;
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":{"zentrio-notes-attachment":"abc"}},{"insert":{"image":"zentrio-notes://attachment/img"}},{"insert":{"divider":true}},{"insert":{"image":"https://example.com/a.png"}},{"attributes":{"w":1},"insert":{"video":"v"}},{"insert":"\n"}])j"));
    QList<QTextCharFormat> formats;
    const QTextBlock block = document.textDocument()->begin();
    // Positions 1 to length − 1 each read the format of the character before them; length counts
    // the block separator too, so five embeds give length 6 and positions 1 to 5.
    for (int i = 1; i <= block.length() - 1; ++i) {
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + i);
        formats.append(cursor.charFormat());
    }
    QCOMPARE(formats.size(), 5);
    QCOMPARE(formats.at(0).objectType(), int(DeltaObjectType::AttachmentObject));
    QCOMPARE(formats.at(0).stringProperty(DeltaFormatProperty::EmbedKey),
             QStringLiteral("zentrio-notes-attachment"));
    // The bare id "abc" is stored as the full attachment address.
    QCOMPARE(formats.at(0).stringProperty(DeltaFormatProperty::EmbedValue),
             QStringLiteral("zentrio-notes://attachment/abc"));
    QCOMPARE(formats.at(1).objectType(), int(DeltaObjectType::AttachmentObject));
    // An image at an attachment address becomes an attachment object but keeps "image" as its
    // embed key.
    QCOMPARE(formats.at(1).stringProperty(DeltaFormatProperty::EmbedKey), QStringLiteral("image"));
    // A divider carries no embed value.
    QCOMPARE(formats.at(2).objectType(), int(DeltaObjectType::DividerObject));
    QCOMPARE(formats.at(2).stringProperty(DeltaFormatProperty::EmbedValue), QString());
    QCOMPARE(formats.at(3).objectType(), int(DeltaObjectType::UnknownEmbedObject));
    // An embed that is not recognized keeps its whole embed object in EmbedData.
    QCOMPARE(formats.at(3).property(DeltaFormatProperty::EmbedData).toJsonObject(),
             QJsonObject({{QStringLiteral("image"), QStringLiteral("https://example.com/a.png")}}));
    QCOMPARE(formats.at(4).objectType(), int(DeltaObjectType::UnknownEmbedObject));
    // The op's attributes are kept separately in EmbedAttributes.
    QCOMPARE(formats.at(4).property(DeltaFormatProperty::EmbedAttributes).toJsonObject(),
             QJsonObject({{QStringLiteral("w"), 1}}));
}

void TestDeltaDocument::imageLineIsNotStretched()
{
    DeltaDocument document;
    // A line holding only an image embed, then a line of text.
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":{"image":"https://example.com/a.png"}},{"insert":"\n"},{"insert":"text"},{"insert":"\n"}])j"));
    const QTextBlockFormat image = document.textDocument()->begin().blockFormat();
    // The image line gets single line height instead of the 150% proportional height, so the
    // picture is not stretched, while the text line keeps the proportional height.
    QCOMPARE(image.lineHeightType(), int(QTextBlockFormat::SingleHeight));
    QCOMPARE(image.lineHeight(), 0.0);
    QCOMPARE(document.textDocument()->begin().next().blockFormat().lineHeightType(),
             int(QTextBlockFormat::ProportionalHeight));
}

void TestDeltaDocument::charactersThatSplitBlocksStayInTheirLine()
{
    // One insert holding a carriage return, U+2029, the noncharacters U+FDD0 and U+FDD1, and
    // "\r\n" before the line's newline.
    const QString odd = QStringLiteral("a\rb") + QChar(QChar::ParagraphSeparator) +
                        QStringLiteral("c") + QChar(0xFDD0) + QChar(0xFDD1) +
                        QStringLiteral("\r\n");
    QJsonArray ops;
    ops.append(QJsonObject({{QStringLiteral("insert"), odd}}));
    ops.append(QJsonObject({{QStringLiteral("insert"), QStringLiteral("next\n")},
                            {QStringLiteral("attributes"),
                             QJsonObject({{QStringLiteral("list"), QStringLiteral("checked")}})}}));
    DeltaDocument document;
    document.loadFromDelta(ops);
    // Those characters split no block: there are still exactly two lines, and the second keeps its
    // text and checked marker.
    QCOMPARE(document.textDocument()->blockCount(), 2);
    const QTextBlock second = document.textDocument()->begin().next();
    QCOMPARE(second.text(), QStringLiteral("next"));
    QCOMPARE(second.blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
}

void TestDeltaDocument::insertTableMarksOnlyCreatedParagraphs()
{
    DeltaDocument document;
    document.loadFromDelta(QString::fromUtf8(
        R"j([{"insert":"one"},{"insert":"\n"},{"insert":"two"},{"insert":"\n"},{"insert":"three"},{"insert":"\n"}])j"));
    QTextDocument *text = document.textDocument();
    // The cursor is placed at the end of "two", so the table is inserted after it.
    QTextCursor cursor(text->begin().next());
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Inserts a 2×2 table without a header row.
    QTextTable *table =
        DeltaDocument::insertTableWithFramingMarkers(cursor, 2, 2, EditorTheme::tableFormat(false));
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);

    const QList<QTextBlock> blocks = outerBlocks(text);
    QStringList texts;
    QList<bool> marked;
    for (const QTextBlock &block : blocks) {
        texts.append(block.text());
        marked.append(block.blockFormat().boolProperty(DeltaFormatProperty::TableFramingMarker));
        QVERIFY(!block.blockFormat().hasProperty(DeltaFormatProperty::PendingTableAnchor));
    }
    // Only the empty paragraph created after the new table is marked as framing; "one", "two" and
    // "three" stay unmarked.
    QCOMPARE(texts, QStringList({"one", "two", "", "three"}));
    QCOMPARE(marked, QList<bool>({false, false, true, false}));
    // No block, inside a table or out, keeps a PendingTableAnchor after the insert.
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        QVERIFY(!block.blockFormat().hasProperty(DeltaFormatProperty::PendingTableAnchor));

    // The empty paragraph after the new table stays out of the body.
    const QString expected = QString::fromUtf8(
        R"j([{"insert":"one"},{"insert":"\n"},{"insert":"two"},{"insert":"\n"},{"insert":{"table":"{\"cells\":[[[],[]],[[],[]]],\"hasHeader\":false}"}},{"insert":"\n"},{"insert":"three"},{"insert":"\n"}])j");
    // The table is written as its own line between "two" and "three", its empty cells as empty op
    // arrays and with hasHeader false.
    QCOMPARE(document.toDeltaString(), expected);
}

void TestDeltaDocument::tablesBeyondTheCellLimitAreKeptAsObjects()
{
    // Laying out a table takes time that grows with its cells: the tables of
    // one body are built while their cells stay within the limit, the others
    // are kept whole as table objects, and the body is written back unchanged.
    const int side = 60;
    // A 60×60 table has 3600 cells: one fits within the limit, two together exceed it.
    QVERIFY(2 * side * side > DeltaDocument::MaximumTableCells);
    QVERIFY(side * side <= DeltaDocument::MaximumTableCells);
    const QString line = QStringLiteral(R"j({"insert":"\n"})j");
    const QString body = QStringLiteral("[") + tableOp(gridJson(side, side)) + QLatin1Char(',') +
                         line + QLatin1Char(',') + tableOp(gridJson(side, side)) +
                         QLatin1Char(',') + line + QStringLiteral("]");
    DeltaDocument document;
    document.loadFromDelta(body);
    // Only the first table is built; the second, which would pass the limit counted over the whole
    // body, stays a table object in the last outer block.
    QCOMPARE(tablesOf(document.textDocument()).size(), 1);
    const QTextBlock kept = outerBlocks(document.textDocument()).last();
    QCOMPARE(firstCharFormat(kept).objectType(), int(DeltaObjectType::TableObject));
    // The body is written back character for character.
    QCOMPARE(document.toDeltaString(), body);

    // One table beyond the limit on its own is kept too.
    const int rows = int(DeltaDocument::MaximumTableCells / 10) + 1;
    const QString big = QStringLiteral("[") + tableOp(gridJson(rows, 10)) + QLatin1Char(',') +
                        line + QStringLiteral("]");
    // Loading into the same document replaces what the previous load built.
    document.loadFromDelta(big);
    QVERIFY(tablesOf(document.textDocument()).isEmpty());
    QCOMPARE(document.toDeltaString(), big);
}

void TestDeltaDocument::longRunsOfItemsAreSeveralListsAlike_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("perList");
    QTest::newRow("bulleted") << QStringLiteral("bullet") << DeltaDocument::MaximumListItems;
    QTest::newRow("check boxes") << QStringLiteral("checked") << DeltaDocument::MaximumListItems;
    QTest::newRow("numbered") << QStringLiteral("ordered")
                              << DeltaDocument::MaximumNumberedListItems;
}

void TestDeltaDocument::longRunsOfItemsAreSeveralListsAlike()
{
    // Adding an item to a Qt list costs time that grows with the list: a long
    // run of items is made of lists of a bounded length, which look alike and
    // are written back as the same lines.
    QFETCH(QString, kind);
    QFETCH(int, perList);
    // Two full lists plus seven more items, so exactly three lists result.
    const int items = 2 * perList + 7;
    QJsonArray ops;
    for (int i = 0; i < items; ++i) {
        ops.append(QJsonObject{{QStringLiteral("insert"), QStringLiteral("item %1").arg(i)}});
        ops.append(QJsonObject{
            {QStringLiteral("insert"), QStringLiteral("\n")},
            {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("list"), kind}}}});
    }
    const QString body = QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
    DeltaDocument document;
    document.loadFromDelta(body);
    QList<QTextList *> lists;
    for (QTextBlock block = document.textDocument()->begin(); block.isValid();
         block = block.next()) {
        QTextList *list = block.textList();
        // Every block is a list item.
        QVERIFY(list);
        if (!lists.contains(list))
            lists.append(list);
    }
    QCOMPARE(lists.size(), 3);
    for (const QTextList *list : std::as_const(lists)) {
        // All the lists share the style and indent of the first, so they look like one list.
        QCOMPARE(list->format().style(), lists.first()->format().style());
        QCOMPARE(list->format().indent(), lists.first()->format().indent());
    }
    // The first list stops at exactly the per-kind limit; numbered items have a limit of their
    // own.
    QCOMPARE(lists.first()->count(), perList);
    // The split into lists does not change the body written back.
    QCOMPARE(document.toDeltaString(), body);
}

// A nested item is indented one step more per level; after a nested run, an item goes on
// with the list of its level, so its number follows on; the body is written back as read.
void TestDeltaDocument::nestedItemsAreIndentedAndGoOnWithTheirList()
{
    // Ordered "one", bullet "a" at indent 1, bullet "deep" at indent 2, bullet "b" at indent 1,
    // ordered "two".
    const QString body = QString::fromUtf8(
        R"j([{"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"},)j"
        R"j({"insert":"a"},{"attributes":{"indent":1,"list":"bullet"},"insert":"\n"},)j"
        R"j({"insert":"deep"},{"attributes":{"indent":2,"list":"bullet"},"insert":"\n"},)j"
        R"j({"insert":"b"},{"attributes":{"indent":1,"list":"bullet"},"insert":"\n"},)j"
        R"j({"insert":"two"},{"attributes":{"list":"ordered"},"insert":"\n"}])j");
    DeltaDocument document;
    document.loadFromDelta(body);
    QList<QTextList *> lists;
    for (QTextBlock block = document.textDocument()->begin(); block.isValid();
         block = block.next()) {
        QVERIFY(block.textList());
        lists.append(block.textList());
    }
    QCOMPARE(lists.size(), 5);
    // A list's Qt indent is the delta indent plus one: 1, 2, 3.
    QCOMPARE(lists.at(0)->format().indent(), 1);
    QCOMPARE(lists.at(1)->format().indent(), 2);
    QCOMPARE(lists.at(2)->format().indent(), 3);
    // "b" goes back to the list of "a", and "two" to the list of "one".
    QCOMPARE(lists.at(3), lists.at(1));
    QCOMPARE(lists.at(4), lists.at(0));
    // Because "two" rejoins the first ordered list, it is numbered "2.".
    QCOMPARE(lists.at(0)->itemText(document.textDocument()->lastBlock()), QStringLiteral("2."));
    QCOMPARE(document.toDeltaString(), body);
}

void TestDeltaDocument::codeBlockIsDrawnAsOneBlock()
{
    // code-block set to true rather than a language name.
    const QJsonObject code{{QStringLiteral("code-block"), true}};
    // Blocks 1–3 are the code lines "a = 1", an empty line and "b = 2", between a plain line
    // before and one after.
    const QJsonArray ops{
        QJsonObject{{"insert", "before\n"}},
        QJsonObject{{"insert", "a = 1"}},
        QJsonObject{{"insert", "\n"}, {"attributes", code}},
        QJsonObject{{"insert", "\n"}, {"attributes", code}},
        QJsonObject{{"insert", "b = 2"}},
        QJsonObject{{"insert", "\n"}, {"attributes", code}},
        QJsonObject{{"insert", "after\n"}},
    };
    DeltaDocument document;
    document.loadFromDelta(ops);
    QTextDocument *text = document.textDocument();

    // The space above the block goes to its first line, the space below to its last.
    QList<QPair<qreal, qreal>> margins;
    for (int line = 1; line <= 3; ++line) {
        const QTextBlockFormat format = text->findBlockByNumber(line).blockFormat();
        margins.append({format.topMargin(), format.bottomMargin()});
    }
    // The first code line keeps top 8 and bottom 0, the middle line no margins, the last top 0 and
    // bottom 8, so no margin splits the lines inside the code block.
    QCOMPARE(margins, (QList<QPair<qreal, qreal>>{{8, 0}, {0, 0}, {0, 8}}));

    // Drawn, the grey runs from the first code line to the last without a gap.
    text->setTextWidth(400);
    QImage image(text->size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        text->drawContents(&painter);
    }
    QAbstractTextDocumentLayout *layout = text->documentLayout();
    const QRectF first = layout->blockBoundingRect(text->findBlockByNumber(1));
    const QRectF last = layout->blockBoundingRect(text->findBlockByNumber(3));
    const int x = 300; // right of the code's text
    const QColor grey = EditorTheme::codeBlockBgColor();
    // Each row from one pixel below the first code line's top to two pixels above the last one's
    // bottom must show the code background; QVERIFY2 reports the failing y.
    for (int y = int(first.top()) + 1; y < int(last.bottom()) - 1; ++y)
        QVERIFY2(image.pixelColor(x, y) == grey, qPrintable(QString::number(y)));
}

// QTEST_MAIN creates the application object needed for layout and painting, then runs every
// private slot.
QTEST_MAIN(TestDeltaDocument)
#include "tst_deltadocument.moc"
