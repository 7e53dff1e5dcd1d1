// SPDX-License-Identifier: MIT
#include "document/deltaserializer.h"

#include "document/deltadocument.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/editortheme.h"
#include "storage/bodytext.h"

#include <QJsonDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

namespace {

// Serializes the whole document to delta JSON text. Tests compare that text literally, so the key
// order and escaping of the serializer's output are part of every expectation.
QString bodyOf(const QTextDocument &document)
{
    return DeltaSerializer::serializeToString(&document);
}

// Prints one JSON object on a single line. QJsonObject stores keys sorted, so expected strings
// list attributes alphabetically, for example "italic" before "strike" before "underline".
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds a character format that marks an object character as an embed of the given object type.
// As the embed tests show, the serializer writes such a character as an insert object {key: value}
// instead of as text.
QTextCharFormat objectFormat(int type, const QString &key, const QString &value)
{
    QTextCharFormat format;
    format.setObjectType(type);
    format.setProperty(DeltaFormatProperty::EmbedKey, key);
    format.setProperty(DeltaFormatProperty::EmbedValue, value);
    return format;
}

// U+FFFC, the character Qt uses to stand for an inline object. Inserted with a plain format, it
// carries no embed properties.
const QString Object(QChar::ObjectReplacementCharacter);

} // namespace

class TestDeltaSerializer : public QObject
{
    Q_OBJECT

private slots:
    void emptyDocumentIsTheNewNoteBody();
    void inlineAttributes_data();
    void inlineAttributes();
    void carriedInlineAttributesNeverOverrideTheFormat();
    void lineAttributes_data();
    void lineAttributes();
    void typingInACodeBlockOrHeadingAddsNoInlineAttributes();
    void runsAreJoinedWhateverTheFragments();
    void objectCharactersWithoutAnEmbedAreDropped();
    void textNextToAnEmbedIsText();
    void framingParagraphsAreWrittenOnlyWhenTheyHoldSomething();
    void tablesSeparatedByOneParagraph();
    void cellOperations();
    void byteOrderMarksAreWrittenEscaped_data();
    void byteOrderMarksAreWrittenEscaped();
};

void TestDeltaSerializer::emptyDocumentIsTheNewNoteBody()
{
    QTextDocument document;
    // An empty document still serializes to one newline op, the body of a new note.
    QCOMPARE(bodyOf(document), QStringLiteral("[{\"insert\":\"\\n\"}]"));
    // A null document gives an empty array, not the single newline op.
    QCOMPARE(DeltaSerializer::serialize(nullptr), QJsonArray());
}

void TestDeltaSerializer::inlineAttributes_data()
{
    QTest::addColumn<QTextCharFormat>("format");
    QTest::addColumn<QString>("attributes");

    QTextCharFormat format;
    // Only the font weight changes between the next three rows: an unset weight and 600 write
    // nothing, while 800 writes bold.
    QTest::newRow("unset weight") << format << "{}";
    format.setFontWeight(600);
    QTest::newRow("weight 600 is not bold") << format << "{}";
    format.setFontWeight(800);
    QTest::newRow("weight 800 is bold") << format << R"({"bold":true})";

    format = QTextCharFormat();
    format.setAnchor(true);
    format.setAnchorHref(QStringLiteral("https://example.com"));
    format.setFontUnderline(true);
    // The underline that comes with a link is not written as its own attribute; only "link"
    // appears.
    QTest::newRow("link without its underline") << format << R"({"link":"https://example.com"})";
    format.setAnchorHref(QString());
    // With an empty href, the anchor flag writes nothing. The underline still set on this format
    // is dropped too, so the result is {}.
    QTest::newRow("anchor without target") << format << "{}";

    format = QTextCharFormat();
    format.setFontFamilies({QStringLiteral("Monospace")});
    // A single family spelt "Monospace" does not count as code. The next row's list holding
    // lowercase "monospace" does.
    QTest::newRow("family spelt Monospace") << format << "{}";
    format.setFontFamilies({QStringLiteral("Courier"), QStringLiteral("monospace")});
    QTest::newRow("family list holding monospace") << format << R"({"code":true})";
    format = QTextCharFormat();
    format.setFontFixedPitch(true);
    // Fixed pitch alone is enough to write code.
    QTest::newRow("fixed pitch") << format << R"({"code":true})";

    format = QTextCharFormat();
    format.setFontItalic(true);
    format.setFontUnderline(true);
    format.setFontStrikeOut(true);
    format.setForeground(QColor(Qt::red));
    format.setFontPointSize(30);
    // Foreground colour and point size are not written as attributes, so only the three style
    // flags remain.
    QTest::newRow("italic, underline, strike; no colour or size")
        << format << R"({"italic":true,"strike":true,"underline":true})";

    QTest::newRow("inline code format of the theme")
        << EditorTheme::inlineCodeCharFormat() << R"({"code":true})";
    QTextCharFormat cleared = EditorTheme::inlineCodeCharFormat();
    cleared.merge(EditorTheme::clearedInlineCodeFormat());
    // Merging the theme's cleared format over its inline code format must take "code" off
    // entirely.
    QTest::newRow("inline code taken off again") << cleared << "{}";
}

void TestDeltaSerializer::inlineAttributes()
{
    QFETCH(QTextCharFormat, format);
    QFETCH(QString, attributes);
    QCOMPARE(compact(DeltaSerializer::charFormatToAttrs(format)), attributes);
}

// Carried extra attributes only fill keys that the format itself does not decide. Here, weight 700
// overrides the carried "bold": false, while "color", which the format never writes, passes
// through unchanged.
void TestDeltaSerializer::carriedInlineAttributesNeverOverrideTheFormat()
{
    QTextCharFormat format;
    format.setFontWeight(700);
    format.setProperty(DeltaFormatProperty::ExtraInlineAttributes,
                       QJsonObject({{QStringLiteral("bold"), false},
                                    {QStringLiteral("color"), QStringLiteral("#f00")}}));
    QCOMPARE(compact(DeltaSerializer::charFormatToAttrs(format)),
             QStringLiteral(R"({"bold":true,"color":"#f00"})"));
}

void TestDeltaSerializer::lineAttributes_data()
{
    QTest::addColumn<QTextBlockFormat>("format");
    QTest::addColumn<QString>("attributes");

    QTextBlockFormat format;
    format.setProperty(DeltaFormatProperty::CodeBlock, false);
    // The code-block property counts when it is present, whatever its value. False and an empty
    // string both still write "code-block": true.
    QTest::newRow("code block holding false") << format << R"({"code-block":true})";
    format.setProperty(DeltaFormatProperty::CodeBlock, QString());
    QTest::newRow("code block holding empty text") << format << R"({"code-block":true})";
    format.setProperty(DeltaFormatProperty::HeadingLevel, 2);
    format.setProperty(DeltaFormatProperty::CodeBlock, true);
    // A heading level and a code block on one line are both written.
    QTest::newRow("heading and code block") << format << R"({"code-block":true,"header":2})";

    format = QTextBlockFormat();
    format.setMarker(QTextBlockFormat::MarkerType::Checked);
    format.setProperty(DeltaFormatProperty::ListType, QStringLiteral("unchecked"));
    // A Checked marker wins over a stored list type of "unchecked".
    QTest::newRow("marker decides over list type") << format << R"({"list":"checked"})";

    format = QTextBlockFormat();
    format.setProperty(DeltaFormatProperty::HeadingLevel, 9);
    format.setProperty(DeltaFormatProperty::Blockquote, false);
    format.setAlignment(Qt::AlignLeft);
    // Heading level 9, blockquote false and left alignment each write nothing.
    QTest::newRow("values that write nothing") << format << R"({})";

    format = QTextBlockFormat();
    format.setAlignment(Qt::AlignCenter);
    // AlignCenter includes the vertical-centre flag, and it is still written as "center".
    QTest::newRow("centre with a vertical flag") << format << R"({"align":"center"})";

    format = QTextBlockFormat();
    format.setProperty(DeltaFormatProperty::Blockquote, true);
    format.setProperty(
        DeltaFormatProperty::ExtraLineAttributes,
        QJsonObject({{QStringLiteral("blockquote"), false}, {QStringLiteral("indent"), 1}}));
    // As with inline attributes, the format's blockquote true beats the carried false, and the
    // carried indent is added.
    QTest::newRow("carried line attributes") << format << R"({"blockquote":true,"indent":1})";
}

void TestDeltaSerializer::lineAttributes()
{
    QFETCH(QTextBlockFormat, format);
    QFETCH(QString, attributes);
    QTextDocument document;
    QTextCursor cursor(&document);
    // Setting the block format before typing gives the only block that format. The ops are then
    // the text "x" followed by the newline that carries the line attributes, which is why index 1
    // is read.
    cursor.setBlockFormat(format);
    cursor.insertText(QStringLiteral("x"));
    const QJsonArray ops = DeltaSerializer::serialize(&document);
    QCOMPARE(ops.size(), 2);
    QCOMPARE(compact(ops.at(1).toObject().value(QStringLiteral("attributes")).toObject()),
             attributes);
}

void TestDeltaSerializer::typingInACodeBlockOrHeadingAddsNoInlineAttributes()
{
    // Three empty lines are loaded: a code block, a level 1 heading and a bullet item.
    DeltaDocument document;
    document.loadFromDelta(
        QStringLiteral("[{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
                       "{\"insert\":\"\\n\",\"attributes\":{\"header\":1}},"
                       "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}}]"));
    // Type into each line as the editor does, with the block's own character format.
    for (QTextBlock block = document.textDocument()->begin(); block.isValid();
         block = block.next()) {
        // A cursor made from a block starts at its beginning and types with that block's character
        // format. For the code-block and heading lines, the expected output shows that no inline
        // attributes come from that format.
        QTextCursor cursor(block);
        cursor.insertText(QStringLiteral("typed"));
    }
    // A bulleted line typed in a Qt list without a list type writes no list.
    QTextCursor cursor(document.textDocument()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    // The new block stays in the same Qt list. Clearing ListType keeps the QTextList but drops the
    // list type, so the last newline below carries no "list" attribute.
    cursor.insertBlock();
    QTextBlockFormat inList = cursor.blockFormat();
    inList.clearProperty(DeltaFormatProperty::ListType);
    cursor.setBlockFormat(inList);
    cursor.insertText(QStringLiteral("more"));
    QVERIFY(cursor.block().textList());

    // Each line is written as its text op followed by a newline op holding the line attributes.
    // Within each op, "attributes" sorts before "insert".
    QCOMPARE(
        document.toDeltaString(),
        QStringLiteral(
            "[{\"insert\":\"typed\"},{\"attributes\":{\"code-block\":true},\"insert\":\"\\n\"},"
            "{\"insert\":\"typed\"},{\"attributes\":{\"header\":1},\"insert\":\"\\n\"},"
            "{\"insert\":\"typed\"},{\"attributes\":{\"list\":\"bullet\"},\"insert\":\"\\n\"},"
            "{\"insert\":\"more\"},{\"insert\":\"\\n\"}]"));
}

void TestDeltaSerializer::runsAreJoinedWhateverTheFragments()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    QTextCharFormat blue;
    blue.setForeground(QColor(Qt::blue));
    cursor.insertText(QStringLiteral("one "), red);
    cursor.insertText(QStringLiteral("two"), blue);
    // Colours are not written, so the two fragments with different formats come out as one "one
    // two" insert.
    QCOMPARE(bodyOf(document), QStringLiteral("[{\"insert\":\"one two\"},{\"insert\":\"\\n\"}]"));
}

void TestDeltaSerializer::objectCharactersWithoutAnEmbedAreDropped()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("a"));
    QTextImageFormat image;
    image.setName(QStringLiteral("pasted.png"));
    // An image format without embed properties gives an object character that is not written.
    cursor.insertImage(image);
    // A bare U+FFFC typed as text is dropped as well. Only "a" and "b" remain, joined into a
    // single run.
    cursor.insertText(QStringLiteral("b") + Object);
    QCOMPARE(bodyOf(document), QStringLiteral("[{\"insert\":\"ab\"},{\"insert\":\"\\n\"}]"));
}

void TestDeltaSerializer::textNextToAnEmbedIsText()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The attachment embed comes first, followed by text typed with the format left at the cursor.
    cursor.insertText(Object, objectFormat(DeltaObjectType::AttachmentObject,
                                           QStringLiteral("zentrio-notes-attachment"),
                                           QStringLiteral("zentrio-notes://attachment/a")));
    // Typing right after the object takes over its format, without its object type.
    cursor.insertText(QStringLiteral(" typed"));
    // The typed text is written as a plain insert after the embed op, not as part of it.
    QCOMPARE(bodyOf(document),
             QStringLiteral(
                 "[{\"insert\":{\"zentrio-notes-attachment\":\"zentrio-notes://attachment/a\"}},"
                 "{\"insert\":\" typed\"},{\"insert\":\"\\n\"}]"));
}

void TestDeltaSerializer::framingParagraphsAreWrittenOnlyWhenTheyHoldSomething()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("top"));
    // Inserts a 1×1 table after "top", with the empty framing paragraphs these helpers add around
    // a table.
    QTextTable *table =
        DeltaDocument::insertTableWithFramingMarkers(cursor, 1, 1, EditorTheme::tableFormat(false));
    QVERIFY(table);
    // The table is written as an embed whose value is itself a JSON string. "cells" holds rows of
    // cells of ops, so [[[]]] is one row with one empty cell, followed by the table's newline op.
    const QString tableLine = QStringLiteral("{\"insert\":{\"table\":\"{\\\"cells\\\":[[[]]],"
                                             "\\\"hasHeader\\\":false}\"}},{\"insert\":\"\\n\"}");

    // The framing paragraph after the table is empty, so it adds nothing to the body.
    QCOMPARE(bodyOf(document),
             QStringLiteral("[{\"insert\":\"top\"},{\"insert\":\"\\n\"},") + tableLine + ']');

    QTextCursor after(document.lastBlock());
    // The document's last block is the framing paragraph after the table.
    QVERIFY(
        document.lastBlock().blockFormat().boolProperty(DeltaFormatProperty::TableFramingMarker));
    after.insertText(Object, objectFormat(DeltaObjectType::AttachmentObject,
                                          QStringLiteral("zentrio-notes-attachment"),
                                          QStringLiteral("zentrio-notes://attachment/z")));
    // Once the framing paragraph holds an embed, it is written: its embed op plus its own newline
    // follow the table line.
    QCOMPARE(bodyOf(document),
             QStringLiteral("[{\"insert\":\"top\"},{\"insert\":\"\\n\"},") + tableLine +
                 QStringLiteral(",{\"insert\":{\"zentrio-notes-attachment\":\"zentrio-notes://"
                                "attachment/z\"}},{\"insert\":\"\\n\"}]"));
}

void TestDeltaSerializer::tablesSeparatedByOneParagraph()
{
    // As the editor builds it: a table inserted into a new note (whose first,
    // pre-existing paragraph stays an empty line), text typed below it, and a
    // second table inserted at the end of that text.
    DeltaDocument document;
    QTextCursor cursor(document.textDocument());
    // The first table goes into a new note, whose first paragraph stays empty and is still written
    // as the leading "\n".
    DeltaDocument::insertTableWithFramingMarkers(cursor, 1, 1, EditorTheme::tableFormat(true));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("between"));
    DeltaDocument::insertTableWithFramingMarkers(cursor, 1, 1, EditorTheme::tableFormat(false));

    const QJsonArray ops = DeltaSerializer::serialize(document.textDocument());
    QStringList shape;
    for (const QJsonValue &op : ops) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        // Reduces each op to its text, or to the comma-joined keys of an embed, so the order of
        // ops can be compared at once.
        shape.append(insert.isObject() ? insert.toObject().keys().join(',') : insert.toString());
    }
    // Only the single "between" paragraph lies between the two tables. No empty framing paragraphs
    // are written around either table.
    QCOMPARE(shape, QStringList({"\n", "table", "\n", "between", "\n", "table", "\n"}));
}

void TestDeltaSerializer::cellOperations()
{
    DeltaDocument document;
    QTextCursor cursor(document.textDocument());
    // The table JSON has two rows of one cell each. The second cell holds italic "a", a newline
    // and "b".
    QTextTable *table = DeltaDocument::insertNativeTable(
        cursor,
        QStringLiteral("{\"cells\":[[[{\"insert\":\"H\"}]],[[{\"attributes\":{\"italic\":true},"
                       "\"insert\":\"a\"},{\"insert\":\"\\n\"},{\"insert\":\"b\"}]]]}"));
    QVERIFY(table);
    // Each cell's ops are wrapped in an object so that compact() can print them.
    QCOMPARE(compact(QJsonObject(
                 {{QStringLiteral("c"), DeltaSerializer::serializeCell(table->cellAt(0, 0))}})),
             QStringLiteral(R"({"c":[{"attributes":{"bold":true},"insert":"H"}]})"));
    QCOMPARE(
        compact(QJsonObject(
            {{QStringLiteral("c"), DeltaSerializer::serializeCell(table->cellAt(1, 0))}})),
        QStringLiteral(
            R"({"c":[{"attributes":{"italic":true},"insert":"a"},{"insert":"\n"},{"insert":"b"}]})"));
    // A default-constructed, invalid cell gives an empty array.
    QCOMPARE(DeltaSerializer::serializeCell(QTextTableCell()), QJsonArray());
}

void TestDeltaSerializer::byteOrderMarksAreWrittenEscaped_data()
{
    // Each row places U+FEFF differently: alone, at the start of a run, or inside a word.
    const QString mark(QChar(0xFEFF));
    QTest::addColumn<QString>("line");
    QTest::newRow("a line of only U+FEFF") << mark;
    QTest::newRow("a run starting with it") << mark + QStringLiteral("word");
    QTest::newRow("inside a word") << QStringLiteral("wo") + mark + QStringLiteral("rd");
}

void TestDeltaSerializer::byteOrderMarksAreWrittenEscaped()
{
    // Qt's JSON reader drops a U+FEFF that starts a string unless it is
    // escaped; written escaped, every reader of the body sees the same text.
    QFETCH(QString, line);
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(line);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("next"));
    // The same line is written both in the body and inside a table cell, so both paths of the
    // serializer are checked.
    QTextTable *table = cursor.insertTable(1, 1, EditorTheme::tableFormat(false));
    table->cellAt(0, 0).firstCursorPosition().insertText(line);

    const QString body = bodyOf(document);
    // The mark must not appear raw anywhere in the body text. It is only written in escaped form.
    QVERIFY(!body.contains(QChar(0xFEFF)));
    const QString expected = line + QStringLiteral("\nnext\n");
    // The plain text must begin with the line, unchanged, followed by "next".
    QCOMPARE(BodyText::plainText(body).left(expected.size()), expected);
    const std::optional<QJsonArray> ops = BodyText::operations(body);
    QVERIFY(ops);
    // After parsing, the first op still holds the full line, including a leading U+FEFF.
    QCOMPARE(ops->at(0).toObject().value(QLatin1String("insert")).toString(), line);

    // Loaded again, the line and the cell keep it, and the body is the same.
    DeltaDocument loaded;
    loaded.loadFromDelta(body);
    QCOMPARE(loaded.textDocument()->firstBlock().text(), line);
    // A paragraph follows the table frame, so the block before the last one lies in the table's
    // only cell.
    QTextTable *cells = QTextCursor(loaded.textDocument()->lastBlock().previous()).currentTable();
    QVERIFY(cells);
    QCOMPARE(cells->cellAt(0, 0).firstCursorPosition().block().text(), line);
    // Loading and serializing again reproduces the body exactly.
    QCOMPARE(loaded.toDeltaString(), body);
}

QTEST_MAIN(TestDeltaSerializer)
#include "tst_deltaserializer.moc"
