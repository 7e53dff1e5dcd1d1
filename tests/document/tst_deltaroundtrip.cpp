// SPDX-License-Identifier: MIT
// Every note is loaded into the editor's document and saved back from it. A
// body that comes back different from what went in is corrupted user data, so
// each body here must come back byte for byte, or in the written form of the
// body format where it was not written in that form to begin with.
#include "document/deltadocument.h"

#include <QJsonDocument>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The text of a "table" embed operation, with the table's JSON text escaped
// as a JSON string.
QString tableOp(const QString &tableJson, const QString &attributes = QString())
{
    // The table JSON is stored as a string value, so Compact serialization escapes its quotes and
    // adds no spaces, which matters because rows are compared byte for byte.
    QJsonObject embed;
    embed.insert(QStringLiteral("table"), tableJson);
    const QString embedText =
        QString::fromUtf8(QJsonDocument(embed).toJson(QJsonDocument::Compact));
    // With attributes, "attributes" is written before "insert", the sorted key order that every
    // written operation in these rows follows.
    if (attributes.isEmpty())
        return QString::fromUtf8(R"j({"insert":)j") + embedText + QLatin1Char('}');
    return QString::fromUtf8(R"j({"attributes":)j") + attributes +
           QString::fromUtf8(R"j(,"insert":)j") + embedText + QLatin1Char('}');
}

// The plain line feed that closes the line holding a table embed; every table row puts one
// directly after the table.
const QString LineEnd = QString::fromUtf8(R"j({"insert":"\n"})j");

// Loads the body into a DeltaDocument and writes it straight back. When tables is given, it counts
// the QTextTable frames among the root frame's direct child frames; qobject_cast yields null for
// any other frame kind, which adds 0.
QString roundTrip(const QString &body, int *tables = nullptr)
{
    DeltaDocument document;
    document.loadFromDelta(body);
    // Reset before counting, so whatever value the caller passed in has no effect on the result.
    if (tables) {
        *tables = 0;
        for (QTextFrame *frame : document.textDocument()->rootFrame()->childFrames())
            *tables += qobject_cast<QTextTable *>(frame) ? 1 : 0;
    }
    return document.toDeltaString();
}

} // namespace

class TestDeltaRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void comesBackIdentical_data();
    void comesBackIdentical();
    void comesBackInWrittenForm_data();
    void comesBackInWrittenForm();
};

void TestDeltaRoundTrip::comesBackIdentical_data()
{
    QTest::addColumn<QString>("body");
    // Tables the document must build as real tables, not as objects.
    QTest::addColumn<int>("tables");

    // Text and inline attributes.
    QTest::newRow("new note") << R"j([{"insert":"\n"}])j" << 0;
    // Each empty line is its own line feed operation. The written form keeps line feeds apart from
    // text, so these adjacent inserts are not merged.
    QTest::newRow("plain lines and empty lines")
        << R"j([{"insert":"First"},{"insert":"\n"},{"insert":"\n"},{"insert":"\n"},{"insert":"Last"},{"insert":"\n"}])j"
        << 0;
    // The link carries ? and & so that query characters must come back unescaped.
    QTest::newRow("each inline attribute")
        << R"j([{"attributes":{"bold":true},"insert":"b"},{"attributes":{"italic":true},"insert":"i"},{"attributes":{"underline":true},"insert":"u"},{"attributes":{"strike":true},"insert":"s"},{"attributes":{"code":true},"insert":"c"},{"attributes":{"link":"https://example.com/a?b=1&c=2"},"insert":"l"},{"insert":"\n"}])j"
        << 0;
    // underline is left out because a linked run loses it in the written form; see the row
    // "underline of a link".
    QTest::newRow("all inline attributes on one run")
        << R"j([{"attributes":{"bold":true,"code":true,"italic":true,"link":"https://example.com","strike":true},"insert":"all"},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("bold inline code")
        << R"j([{"insert":"call "},{"attributes":{"bold":true,"code":true},"insert":"main()"},{"insert":" now"},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("italic underlined inline code")
        << R"j([{"attributes":{"code":true,"italic":true,"underline":true},"insert":"x"},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("bold link")
        << R"j([{"attributes":{"bold":true,"link":"https://example.com"},"insert":"here"},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("runs of text side by side with different attributes")
        << R"j([{"insert":"a "},{"attributes":{"bold":true},"insert":"b"},{"attributes":{"bold":true,"italic":true},"insert":"c"},{"attributes":{"italic":true},"insert":"d"},{"insert":"\n"}])j"
        << 0;
    // Keys the document does not recognise must come back unchanged along with their values.
    QTest::newRow("inline attributes of another writer")
        << R"j([{"attributes":{"background":"#ffff00","color":"#ff0000","font":"serif","size":"large"},"insert":"coloured"},{"insert":"\n"}])j"
        << 0;
    // A recognised key with a value other than true must be kept as written, not turned into true
    // and not dropped.
    QTest::newRow("recognised key with a value other than true")
        << R"j([{"attributes":{"bold":false,"italic":"yes"},"insert":"a"},{"insert":"\n"}])j" << 0;
    // Keys are sorted by UTF-16 code units: Z (0x5A), z (0x7A), é (0xE9), 日 (0x65E5), 😀 (high
    // surrogate 0xD83D), then ！ (0xFF01). By code point the emoji (U+1F600) would sort last, so
    // this row tells the two orders apart.
    QTest::newRow("keys in the order of their UTF-16 code units")
        << R"j([{"attributes":{"Z":0,"z":1,"é":2,"日":3,"😀":4,"！":5},"insert":"k"},{"insert":"\n"}])j"
        << 0;
    // Nested objects, arrays and a fractional number must survive as JSON values, not be flattened
    // or rounded.
    QTest::newRow("nested values of other writers")
        << R"j([{"attributes":{"mention":{"id":7,"tags":["a","b"]},"score":2.5},"insert":"@ann"},{"insert":"\n"}])j"
        << 0;

    // Line attributes.
    for (int level = 1; level <= 6; ++level) {
        // addRow fills %d into the row name and arg fills the header level, giving one row for
        // each level from 1 to 6.
        QTest::addRow("heading %d", level)
            << QString::fromUtf8(
                   R"j([{"insert":"Title"},{"attributes":{"header":%1},"insert":"\n"},{"insert":"Body"},{"insert":"\n"}])j")
                   .arg(level)
            << 0;
        // Inline attributes on runs inside a heading line must stay separate from the line's
        // header attribute.
        QTest::addRow("heading %d with bold, italic and code runs", level)
            << QString::fromUtf8(
                   R"j([{"attributes":{"bold":true},"insert":"Bold"},{"insert":" plain "},{"attributes":{"italic":true},"insert":"it"},{"attributes":{"code":true},"insert":"code"},{"attributes":{"header":%1},"insert":"\n"}])j")
                   .arg(level)
            << 0;
    }
    QTest::newRow("bullet list")
        << R"j([{"insert":"one"},{"attributes":{"list":"bullet"},"insert":"\n"},{"insert":"two"},{"attributes":{"list":"bullet"},"insert":"\n"}])j"
        << 0;
    QTest::newRow("ordered list")
        << R"j([{"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"},{"insert":"two"},{"attributes":{"list":"ordered"},"insert":"\n"}])j"
        << 0;
    QTest::newRow("checklist")
        << R"j([{"insert":"done"},{"attributes":{"list":"checked"},"insert":"\n"},{"insert":"open"},{"attributes":{"list":"unchecked"},"insert":"\n"}])j"
        << 0;
    QTest::newRow("list kinds after each other")
        << R"j([{"insert":"b"},{"attributes":{"list":"bullet"},"insert":"\n"},{"insert":"c"},{"attributes":{"list":"checked"},"insert":"\n"},{"insert":"o"},{"attributes":{"list":"ordered"},"insert":"\n"},{"insert":"u"},{"attributes":{"list":"unchecked"},"insert":"\n"},{"insert":"p"},{"insert":"\n"},{"insert":"o2"},{"attributes":{"list":"ordered"},"insert":"\n"}])j"
        << 0;
    // An unknown list kind must be kept as text rather than dropped or mapped to a known kind.
    QTest::newRow("list kind of another writer")
        << R"j([{"insert":"x"},{"attributes":{"list":"dash"},"insert":"\n"}])j" << 0;
    // A list item with no text is only a line feed carrying the list attribute.
    QTest::newRow("empty list items")
        << R"j([{"attributes":{"list":"bullet"},"insert":"\n"},{"attributes":{"list":"unchecked"},"insert":"\n"}])j"
        << 0;
    // indent and list together show the sorted key order on a line: "indent" before "list".
    QTest::newRow("indented list items")
        << R"j([{"insert":"top"},{"attributes":{"list":"bullet"},"insert":"\n"},{"insert":"nested"},{"attributes":{"indent":1,"list":"bullet"},"insert":"\n"},{"insert":"deeper"},{"attributes":{"indent":2,"list":"ordered"},"insert":"\n"}])j"
        << 0;
    QTest::newRow("indented paragraph")
        << R"j([{"insert":"moved in"},{"attributes":{"indent":3},"insert":"\n"}])j" << 0;
    QTest::newRow("quote")
        << R"j([{"insert":"said"},{"attributes":{"blockquote":true},"insert":"\n"},{"attributes":{"italic":true},"insert":"again"},{"attributes":{"blockquote":true},"insert":"\n"}])j"
        << 0;
    // Each code line is marked separately on its own line feed, and leading spaces inside a line
    // must be kept.
    QTest::newRow("code block keeps its text plain")
        << R"j([{"insert":"int main() {"},{"attributes":{"code-block":true},"insert":"\n"},{"insert":"    return 0;"},{"attributes":{"code-block":true},"insert":"\n"},{"insert":"}"},{"attributes":{"code-block":true},"insert":"\n"}])j"
        << 0;
    QTest::newRow("code block with a language")
        << R"j([{"insert":"print(1)"},{"attributes":{"code-block":"python"},"insert":"\n"}])j" << 0;
    QTest::newRow("inline code inside a code block")
        << R"j([{"insert":"x = "},{"attributes":{"code":true},"insert":"y"},{"attributes":{"code-block":true},"insert":"\n"}])j"
        << 0;
    QTest::newRow("empty code-block line")
        << R"j([{"attributes":{"code-block":true},"insert":"\n"}])j" << 0;
    QTest::newRow("alignments")
        << R"j([{"insert":"c"},{"attributes":{"align":"center"},"insert":"\n"},{"insert":"r"},{"attributes":{"align":"right"},"insert":"\n"},{"insert":"j"},{"attributes":{"align":"justify"},"insert":"\n"}])j"
        << 0;
    // Several line attributes on one line must all survive, written in sorted key order.
    QTest::newRow("heading, code block and quote on one line")
        << R"j([{"insert":"all"},{"attributes":{"blockquote":true,"code-block":true,"header":2},"insert":"\n"}])j"
        << 0;
    QTest::newRow("aligned heading in a list")
        << R"j([{"insert":"x"},{"attributes":{"align":"right","header":3,"list":"ordered"},"insert":"\n"}])j"
        << 0;
    // An unknown line attribute such as direction is kept on the line feed next to a known one.
    QTest::newRow("line attributes of another writer")
        << R"j([{"insert":"rtl"},{"attributes":{"align":"right","direction":"rtl"},"insert":"\n"}])j"
        << 0;

    // Non-ASCII text and characters that need care.
    QTest::newRow("non-ASCII text")
        << QString::fromUtf8(
               R"j([{"insert":"Grüße, 日本語, Ελληνικά, עברית, العربية, 😀👍🏽, e%1"},{"insert":"\n"}])j")
               .arg(QChar(0x0301))
        << 0;
    // The JSON escapes decode to a quote, a backslash, a tab and a control character; on writing
    // they must be escaped in exactly this form, while / and </script> stay literal.
    QTest::newRow("escaped characters")
        << R"j([{"insert":"quote \" backslash \\ tab \t bell \u0007 slash / </script>"},{"insert":"\n"}])j"
        << 0;
    // These characters can mean a break or a space inside a QTextDocument, so they must come back
    // as the same characters, not as a new line or a plain space.
    QTest::newRow("line separator and no-break space")
        << QString::fromUtf8(R"j([{"insert":"a%1b%2c"},{"insert":"\n"}])j")
               .arg(QChar(QChar::LineSeparator))
               .arg(QChar(QChar::Nbsp))
        << 0;
    // QTextDocument uses U+2029 for block boundaries, 0xFDD0 and 0xFDD1 to mark frame starts and
    // ends, and U+FFFC for objects, so these characters appearing in note text must not be taken
    // as document structure. A bold run of a lone \r is also covered.
    QTest::newRow("carriage return, paragraph separator, frame markers, object character")
        << QString::fromUtf8(
               R"j([{"insert":"a\rb%1c%2d%3e%4f"},{"insert":"\n"},{"attributes":{"bold":true},"insert":"\r"},{"insert":"\n"}])j")
               .arg(QChar(QChar::ParagraphSeparator))
               .arg(QChar(0xFDD0))
               .arg(QChar(0xFDD1))
               .arg(QChar(QChar::ObjectReplacementCharacter))
        << 0;
    QTest::newRow("non-ASCII link")
        << R"j([{"attributes":{"link":"https://example.com/straße?q=日本"},"insert":"Straße"},{"insert":"\n"}])j"
        << 0;

    // Embeds.
    QTest::newRow("attachment on its own line")
        << R"j([{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/3f2a"}},{"insert":"\n"},{"insert":"after"},{"insert":"\n"}])j"
        << 0;
    // Two equal attachment embeds side by side stay two operations; only text runs with equal
    // attributes are joined.
    QTest::newRow("attachments inside text")
        << R"j([{"insert":"see "},{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/a"}},{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/a"}},{"attributes":{"bold":true},"insert":" and"},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("image attachment")
        << R"j([{"insert":{"image":"zentrio-notes://attachment/img1"}},{"insert":"\n"}])j" << 0;
    QTest::newRow("attachment in a checklist line")
        << R"j([{"insert":"photo "},{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/p"}},{"attributes":{"list":"unchecked"},"insert":"\n"}])j"
        << 0;
    QTest::newRow("divider")
        << R"j([{"insert":"above"},{"insert":"\n"},{"insert":{"divider":"hr"}},{"insert":"\n"},{"insert":"below"},{"insert":"\n"}])j"
        << 0;
    // Adjacent dividers likewise stay separate embeds.
    QTest::newRow("two dividers side by side")
        << R"j([{"insert":{"divider":"hr"}},{"insert":{"divider":"hr"}},{"insert":"\n"}])j" << 0;
    QTest::newRow("image with an outside address")
        << R"j([{"insert":"pic "},{"insert":{"image":"https://example.com/cat.png"}},{"insert":"\n"}])j"
        << 0;
    // Embeds of kinds the document does not know are kept, both on their own line and inline
    // before text.
    QTest::newRow("embed of another kind")
        << R"j([{"insert":{"video":"https://example.com/v.mp4"}},{"insert":"\n"},{"insert":{"formula":"e=mc^2"}},{"insert":" inline"},{"insert":"\n"}])j"
        << 0;
    // An embed with several keys keeps all of them, in sorted order.
    QTest::newRow("embed with several keys")
        << R"j([{"insert":{"alt":"a cat","image":"zentrio-notes://attachment/c"}},{"insert":"\n"}])j"
        << 0;
    // Embed values that are objects rather than text must come back unchanged.
    QTest::newRow("embed with a value that is not text")
        << R"j([{"insert":{"zentrio-notes-attachment":{"id":"x"}}},{"insert":{"mention":{"id":1}}},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("empty embed object") << R"j([{"insert":{}},{"insert":"\n"}])j" << 0;
    // Attributes on embeds are kept, including align on an embed that is not a line feed.
    QTest::newRow("attributes on embeds")
        << R"j([{"attributes":{"width":"200"},"insert":{"image":"https://example.com/a.png"}},{"attributes":{"align":"left","bold":true},"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/x"}},{"attributes":{"style":"dashed"},"insert":{"divider":"hr"}},{"insert":"\n"}])j"
        << 0;
    QTest::newRow("heading holding an attachment")
        << R"j([{"insert":"Pic "},{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/h"}},{"attributes":{"header":1},"insert":"\n"}])j"
        << 0;

    // Tables.
    const QString simple = QString::fromUtf8(
        R"j({"cells":[[[{"insert":"a"}],[{"insert":"b"}]],[[{"insert":"c"}],[{"insert":"d"}]]],"hasHeader":false})j");
    // A header table has bold runs in its first row and hasHeader set to true.
    const QString withHeader = QString::fromUtf8(
        R"j({"cells":[[[{"attributes":{"bold":true},"insert":"Name"}],[{"attributes":{"bold":true},"insert":"Qty"}]],[[{"insert":"Milk"}],[{"insert":"2"}]]],"hasHeader":true})j");
    // A cell whose delta is an empty array has no text at all.
    const QString emptyCells =
        QString::fromUtf8(R"j({"cells":[[[],[{"insert":"x"}]],[[],[]]],"hasHeader":false})j");
    // Line feeds inside a cell's delta separate the cell's paragraphs; the cell delta has no
    // closing line feed after its last paragraph.
    const QString paragraphsInCells = QString::fromUtf8(
        R"j({"cells":[[[{"insert":"line 1"},{"insert":"\n"},{"attributes":{"italic":true},"insert":"line 2"}],[{"insert":"\n"},{"insert":"\n"},{"insert":"third"}]]],"hasHeader":false})j");
    const QString formattedCells = QString::fromUtf8(
        R"j({"cells":[[[{"attributes":{"bold":true,"code":true},"insert":"k"},{"attributes":{"link":"https://example.com"},"insert":"l"},{"attributes":{"color":"red"},"insert":"r"},{"insert":"Grüße 😀"}]]],"hasHeader":false})j");
    // A carriage return and a paragraph separator inside a cell must not split the cell's text
    // into blocks.
    const QString oddCharacters =
        QString::fromUtf8(R"j({"cells":[[[{"insert":"a\rb%1c"}]]],"hasHeader":false})j")
            .arg(QChar(QChar::ParagraphSeparator));

    // The table embed sits on its own line, closed by LineEnd, so it is built as one real table.
    QTest::newRow("table between paragraphs")
        << QString::fromUtf8(R"j([{"insert":"before"},{"insert":"\n"},)j") + tableOp(simple) + ',' +
               LineEnd + QString::fromUtf8(R"j(,{"insert":"after"},{"insert":"\n"}])j")
        << 1;
    QTest::newRow("table with a header row")
        << QLatin1Char('[') + tableOp(withHeader) + ',' + LineEnd +
               QString::fromUtf8(R"j(,{"insert":"x"},{"insert":"\n"}])j")
        << 1;
    QTest::newRow("note that starts with a table")
        << QLatin1Char('[') + tableOp(simple) + ',' + LineEnd +
               QString::fromUtf8(R"j(,{"insert":"text"},{"insert":"\n"}])j")
        << 1;
    QTest::newRow("note that is only a table")
        << QLatin1Char('[') + tableOp(simple) + ',' + LineEnd + QLatin1Char(']') << 1;
    QTest::newRow("note that ends with a table")
        << QString::fromUtf8(R"j([{"insert":"text"},{"insert":"\n"},)j") + tableOp(emptyCells) +
               ',' + LineEnd + QLatin1Char(']')
        << 1;
    // Each table keeps its own closing line feed, so two tables follow each other without any
    // paragraph between them.
    QTest::newRow("two tables in a row")
        << QLatin1Char('[') + tableOp(simple) + ',' + LineEnd + ',' + tableOp(withHeader) + ',' +
               LineEnd + QLatin1Char(']')
        << 2;
    QTest::newRow("two tables with a paragraph between")
        << QLatin1Char('[') + tableOp(simple) + ',' + LineEnd +
               QString::fromUtf8(R"j(,{"insert":"between"},{"insert":"\n"},)j") + tableOp(simple) +
               ',' + LineEnd + QLatin1Char(']')
        << 2;
    QTest::newRow("empty line before and after a table")
        << QString::fromUtf8(R"j([{"insert":"\n"},)j") + tableOp(simple) + ',' + LineEnd + ',' +
               LineEnd + QLatin1Char(']')
        << 1;
    QTest::newRow("table with empty cells")
        << QLatin1Char('[') + tableOp(emptyCells) + ',' + LineEnd + QLatin1Char(']') << 1;
    QTest::newRow("table with several paragraphs in a cell")
        << QLatin1Char('[') + tableOp(paragraphsInCells) + ',' + LineEnd + QLatin1Char(']') << 1;
    QTest::newRow("table with formatted and non-ASCII cells")
        << QLatin1Char('[') + tableOp(formattedCells) + ',' + LineEnd + QLatin1Char(']') << 1;
    QTest::newRow("table with carriage return and paragraph separator in a cell")
        << QLatin1Char('[') + tableOp(oddCharacters) + ',' + LineEnd + QLatin1Char(']') << 1;
    // Attributes on the table embed itself are kept through the round trip.
    QTest::newRow("table with attributes")
        << QLatin1Char('[') + tableOp(simple, QString::fromUtf8(R"j({"width":"full"})j")) + ',' +
               LineEnd + QLatin1Char(']')
        << 1;
    // A table embed that shares its line with text is not built as a table (count 0) but still
    // comes back as the same embed.
    QTest::newRow("table next to text on one line")
        << QString::fromUtf8(R"j([{"insert":"inline "},)j") + tableOp(simple) + ',' + LineEnd +
               QLatin1Char(']')
        << 0;
    // Three table embeds build nothing: text that is not JSON, JSON whose cells list is empty, and
    // a value that is an object rather than text. Each is kept as written.
    QTest::newRow("table text that gives no table")
        << QString::fromUtf8(
               R"j([{"insert":"a"},{"insert":"\n"},{"insert":{"table":"not json"}},{"insert":"\n"},{"insert":{"table":"{\"cells\":[]}"}},{"insert":"\n"},{"insert":{"table":{"cells":[]}}},{"insert":"\n"},{"insert":"b"},{"insert":"\n"}])j")
        << 0;
    // Builds a first row of 2000 empty cells followed by 60 rows with no cells; this table is
    // expected not to be built (count 0) and to come back as the same embed.
    QString hugeTable = QStringLiteral(R"j({"cells":[[)j");
    for (int c = 0; c < 2000; ++c)
        hugeTable += (c ? QStringLiteral(",[]") : QStringLiteral("[]"));
    hugeTable += QLatin1Char(']');
    for (int r = 0; r < 60; ++r)
        hugeTable += QStringLiteral(",[]");
    hugeTable += QStringLiteral(R"j(],"hasHeader":false})j");
    QTest::newRow("table too large to build")
        << QLatin1Char('[') + tableOp(hugeTable) + ',' + LineEnd + QLatin1Char(']') << 0;
    // A list line directly after a table line keeps its list attribute.
    QTest::newRow("table then a list")
        << QLatin1Char('[') + tableOp(simple) + ',' + LineEnd +
               QString::fromUtf8(
                   R"j(,{"insert":"item"},{"attributes":{"list":"bullet"},"insert":"\n"}])j")
        << 1;
}

void TestDeltaRoundTrip::comesBackIdentical()
{
    QFETCH(QString, body);
    QFETCH(int, tables);
    // Guards the row data itself: a body that is not a JSON array would be read through the
    // plain-text path, and the identity check would not test delta reading.
    QVERIFY2(QJsonDocument::fromJson(body.toUtf8()).isArray(), "the row is not a JSON array");
    int built = 0;
    // The written body must equal the input byte for byte, and the number of real tables built
    // must match the row.
    QCOMPARE(roundTrip(body, &built), body);
    QCOMPARE(built, tables);
}

void TestDeltaRoundTrip::comesBackInWrittenForm_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("written");

    // Empty text and an empty array both become a new note: one empty line.
    QTest::newRow("empty text") << QString() << R"j([{"insert":"\n"}])j";
    QTest::newRow("empty array") << "[]"
                                 << R"j([{"insert":"\n"}])j";
    // Text that is not JSON is taken as plain lines, each followed by its own line feed.
    QTest::newRow("text that is not JSON")
        << "Groceries\nmilk"
        << R"j([{"insert":"Groceries"},{"insert":"\n"},{"insert":"milk"},{"insert":"\n"}])j";
    // A JSON value that is not an array is shown as its own text on one line, with its quotes
    // escaped.
    QTest::newRow("JSON object shown as its text")
        << R"j({"a":1})j"
        << R"j([{"insert":"{\"a\":1}"},{"insert":"\n"}])j";
    // Spaces between tokens are dropped and keys are sorted, so bold comes before italic.
    QTest::newRow("spaces and key order")
        << R"j([ { "insert" : "a" , "attributes" : { "italic" : true , "bold" : true } } , { "insert" : "\n" } ])j"
        << R"j([{"attributes":{"bold":true,"italic":true},"insert":"a"},{"insert":"\n"}])j";
    QTest::newRow("lines inside one insert")
        << R"j([{"insert":"a\nb\n"}])j"
        << R"j([{"insert":"a"},{"insert":"\n"},{"insert":"b"},{"insert":"\n"}])j";
    // The joined insert is split at its line feed: header is a line key, so only the line feed
    // keeps it, while align is written on both the text run and the line feed.
    QTest::newRow("line attributes on a joined insert")
        << R"j([{"insert":"Title\n","attributes":{"header":1,"align":"center"}}])j"
        << R"j([{"attributes":{"align":"center"},"insert":"Title"},{"attributes":{"align":"center","header":1},"insert":"\n"}])j";
    // A final line that has no line feed gets one added.
    QTest::newRow("last line without a line feed")
        << R"j([{"insert":"a\nlast"}])j"
        << R"j([{"insert":"a"},{"insert":"\n"},{"insert":"last"},{"insert":"\n"}])j";
    // Numbers are written in their shortest form: 1e3 becomes 1000 and 2.0 becomes 2, while 1.5
    // stays as it is.
    QTest::newRow("numbers of other writers")
        << R"j([{"attributes":{"big":1e3,"indent":2.0,"size":1.5},"insert":"n"},{"insert":"\n"}])j"
        << R"j([{"attributes":{"big":1000,"indent":2,"size":1.5},"insert":"n"},{"insert":"\n"}])j";
    // Neighbouring runs with equal attributes join: a and b become ab, and the two bold runs
    // become cd.
    QTest::newRow("runs with equal attributes join")
        << R"j([{"insert":"a"},{"insert":"b"},{"attributes":{"bold":true},"insert":"c"},{"attributes":{"bold":true},"insert":"d"},{"insert":"\n"}])j"
        << R"j([{"insert":"ab"},{"attributes":{"bold":true},"insert":"cd"},{"insert":"\n"}])j";
    // Empty inserts vanish, and x\n is split into a text run and its line feed.
    QTest::newRow("empty runs vanish")
        << R"j([{"insert":""},{"attributes":{"bold":true},"insert":""},{"insert":"x\n"}])j"
        << R"j([{"insert":"x"},{"insert":"\n"}])j";
    // Retain and delete operations and elements that are not objects are dropped.
    QTest::newRow("retain, delete and non-objects are ignored")
        << R"j([{"retain":3},{"insert":"a"},5,"b",{"delete":1},{"insert":"\n"}])j"
        << R"j([{"insert":"a"},{"insert":"\n"}])j";
    QTest::newRow("bare attachment id takes the address form")
        << R"j([{"insert":{"zentrio-notes-attachment":"abc"}},{"insert":"\n"}])j"
        << R"j([{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/abc"}},{"insert":"\n"}])j";
    // A divider whose value is not text is written with an empty string value.
    QTest::newRow("divider that is not text")
        << R"j([{"insert":{"divider":true}},{"insert":"\n"}])j"
        << R"j([{"insert":{"divider":""}},{"insert":"\n"}])j";
    // underline is dropped from a linked run.
    QTest::newRow("underline of a link")
        << R"j([{"attributes":{"link":"https://e.com","underline":true},"insert":"l"},{"insert":"\n"}])j"
        << R"j([{"attributes":{"link":"https://e.com"},"insert":"l"},{"insert":"\n"}])j";
    // A link value that is not text is dropped, leaving a plain run.
    QTest::newRow("link that is not text")
        << R"j([{"attributes":{"link":5},"insert":"l"},{"insert":"\n"}])j"
        << R"j([{"insert":"l"},{"insert":"\n"}])j";
    // On the text run, header, list, code-block and blockquote are dropped while align stays. On
    // the line feed, bold and link are dropped while list stays.
    QTest::newRow("line keys on a run and inline keys on a line")
        << R"j([{"attributes":{"header":1,"list":"bullet","code-block":true,"blockquote":true,"align":"right"},"insert":"a"},{"attributes":{"bold":true,"link":"x","list":"bullet"},"insert":"\n"}])j"
        << R"j([{"attributes":{"align":"right"},"insert":"a"},{"attributes":{"list":"bullet"},"insert":"\n"}])j";
    // First line: header 7 lies outside 1 to 6 and is dropped, an empty list is dropped,
    // code-block false and blockquote "yes" both become true, and align left is dropped. Second
    // line: a header given as text and a numeric list are dropped, and an empty code-block string
    // becomes true.
    QTest::newRow("line values of the wrong kind")
        << R"j([{"insert":"a"},{"attributes":{"header":7,"list":"","code-block":false,"blockquote":"yes","align":"left"},"insert":"\n"},{"insert":"b"},{"attributes":{"header":"2","list":3,"code-block":""},"insert":"\n"}])j"
        << R"j([{"insert":"a"},{"attributes":{"blockquote":true,"code-block":true},"insert":"\n"},{"insert":"b"},{"attributes":{"code-block":true},"insert":"\n"}])j";
    // Attributes on the line feed that closes a table line are not kept; it is written as a plain
    // LineEnd.
    QTest::newRow("table line attributes are not kept")
        << QLatin1Char('[') +
               tableOp(QString::fromUtf8(R"j({"cells":[[[{"insert":"a"}]]],"hasHeader":false})j")) +
               QString::fromUtf8(R"j(,{"attributes":{"align":"center"},"insert":"\n"}])j")
        << QLatin1Char('[') +
               tableOp(QString::fromUtf8(R"j({"cells":[[[{"insert":"a"}]]],"hasHeader":false})j")) +
               ',' + LineEnd + QLatin1Char(']');
    // Without hasHeader the first row is treated as a header: its text is made bold and hasHeader
    // true is written.
    QTest::newRow("table without hasHeader has a bold header row")
        << QLatin1Char('[') +
               tableOp(
                   QString::fromUtf8(R"j({"cells":[[[{"insert":"h"}]],[[{"insert":"v"}]]]})j")) +
               ',' + LineEnd + QLatin1Char(']')
        << QLatin1Char('[') +
               tableOp(QString::fromUtf8(
                   R"j({"cells":[[[{"attributes":{"bold":true},"insert":"h"}]],[[{"insert":"v"}]]],"hasHeader":true})j")) +
               ',' + LineEnd + QLatin1Char(']');
    // Worked case: keys are reordered so cells comes first. The string cell "plain" becomes a
    // one-run cell, a\nb is split into runs, the numeric cell 5 becomes empty, and the image embed
    // in a cell is dropped, keeping only "kept". The second row is padded with two empty cells to
    // match the first row's three.
    QTest::newRow("table of other writers")
        << QLatin1Char('[') +
               tableOp(QString::fromUtf8(
                   R"j({"hasHeader":false,"cells":[["plain",[{"insert":"a\nb"}],5],[[{"insert":{"image":"x"}},{"insert":"kept"}]]]})j")) +
               ',' + LineEnd + QLatin1Char(']')
        << QLatin1Char('[') +
               tableOp(QString::fromUtf8(
                   R"j({"cells":[[[{"insert":"plain"}],[{"insert":"a"},{"insert":"\n"},{"insert":"b"}],[]],[[{"insert":"kept"}],[],[]]],"hasHeader":false})j")) +
               ',' + LineEnd + QLatin1Char(']');
}

void TestDeltaRoundTrip::comesBackInWrittenForm()
{
    QFETCH(QString, body);
    QFETCH(QString, written);
    // First pass from the input body; its output is the written form the row expects.
    const QString first = roundTrip(body);
    QCOMPARE(first, written);
    // The written form is stable: saving it again changes nothing.
    QCOMPARE(roundTrip(first), first);
}

// The document test drives a QTextDocument, so it uses the test main that creates a full
// application object rather than the GUI-less one.
QTEST_MAIN(TestDeltaRoundTrip)
#include "tst_deltaroundtrip.moc"
