// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"
#include "document/converters/htmltodelta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// Comparing these strings compares the ops as text, so key order and number formatting count as
// much as the values.
QString compact(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// Expected bodies are written by hand; reading and writing them again puts
// their keys in the order the converter writes them.
QString canonical(const QString &body)
{
    // A malformed expected body stops the whole run with qFatal instead of failing one comparison
    // against an empty array.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("expected body is not a JSON array: %s", qPrintable(body));
    // QJsonObject keeps its keys sorted, so an expected body written in any key order comes out
    // with attributes before insert.
    return compact(document.array());
}

/// The "cells" and "hasHeader" of the only table embed among the ops.
QJsonObject onlyTable(const QJsonArray &ops)
{
    // The table embed's value is itself a JSON string, so it is parsed a second time.
    QJsonObject table;
    int tables = 0;
    for (const QJsonValue &op : ops) {
        const QJsonValue insert = op.toObject().value(QLatin1String("insert"));
        if (insert.isObject() && insert.toObject().contains(QLatin1String("table"))) {
            ++tables;
            table = QJsonDocument::fromJson(
                        insert.toObject().value(QLatin1String("table")).toString().toUtf8())
                        .object();
        }
    }
    // Zero tables, or more than one, give an empty object, which callers can test with isEmpty.
    return tables == 1 ? table : QJsonObject();
}

// The body of a note with no content: a single line end.
const QString SingleLineBody = QString::fromUtf8(R"([{"insert":"\n"}])");

/// `piece` repeated to a text of about one megabyte.
QString megabyteOf(const QString &piece)
{
    QString text;
    // Grows by whole pieces until there are at least 1048576 characters. "<nav>x" has 6 characters
    // and needs 174763 pieces; "<b>x" has 4 and needs exactly 262144.
    while (text.size() < 1024 * 1024)
        text += piece;
    return text;
}

/// The rule of the hidden elements written as one pattern: each element from its opening
/// tag to the nearest closing tag of the same name. Correct, but quadratic on opening tags
/// that are never closed, so it only checks small texts here.
QString stripByPattern(const QString &html)
{
    // The lazy .*? together with \1 stops at the nearest closing tag of the same name. [^>]* lets
    // a name run on, so "<scripts>" opens a script. The options make names match in any case and
    // let the content span line breaks.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style|nav|header|footer|aside|iframe|noscript)[^>]*>.*?</\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString stripped = html;
    stripped.remove(hidden);
    return stripped;
}

} // namespace

class TestHtmlToDelta : public QObject
{
    Q_OBJECT

private slots:
    // Blank input, as HTML and as Markdown, must give the one-line body.
    void blankInputGivesSingleLineBody_data();
    void blankInputGivesSingleLineBody();
    void convertsHtml_data();
    void convertsHtml();
    void tableBecomesOneEmbedWithHeaderRow();
    void nestedTableIsWrittenOnceInsideItsCell();
    void neverWritesAlign();
    void prepareForHtmlReader_data();
    void prepareForHtmlReader();
    void ownHtmlReadsBackWithItsFormatting();
    void stripsHiddenElements_data();
    void stripsHiddenElements();
    void strippingMatchesTheElementPattern();
    void hostilePasteConvertsWhole_data();
    void hostilePasteConvertsWhole();
};

void TestHtmlToDelta::blankInputGivesSingleLineBody_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces and line breaks") << "  \n\t\r\n ";
}

void TestHtmlToDelta::blankInputGivesSingleLineBody()
{
    QFETCH(QString, text);
    QCOMPARE(compact(HtmlToDelta::convert(text)), SingleLineBody);
    QCOMPARE(compact(HtmlToDelta::fromMarkdown(text)), SingleLineBody);
}

void TestHtmlToDelta::convertsHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");

    // A document with no text still gives one line.
    QTest::newRow("document without content") << "<html><body></body></html>" << SingleLineBody;
    QTest::newRow("plain text") << "plain text only"
                                << R"([{"insert":"plain text only"},{"insert":"\n"}])";
    QTest::newRow("paragraph with a bold word")
        << "<p>Hello <b>world</b></p>"
        << R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}])";
    // Weight 600 stays plain and 800 is bold, so bold begins somewhere between them.
    QTest::newRow("bold needs weight 700")
        << R"(<p><span style="font-weight:600">semi</span><span style="font-weight:800">x</span></p>)"
        << R"([{"insert":"semi"},{"insert":"x","attributes":{"bold":true}},{"insert":"\n"}])";
    // The heading level goes on the line end's attributes, not on the text.
    QTest::newRow("heading level 2 (its weight makes the text bold)")
        << "<h2>Head</h2>"
        << R"([{"insert":"Head","attributes":{"bold":true}},
               {"insert":"\n","attributes":{"header":2}}])";
    QTest::newRow("unordered list")
        << "<ul><li>one</li><li>two</li></ul>"
        << R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"two"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    // Roman, letter and default decimal numbering all map to the one "ordered" list.
    QTest::newRow("roman, alphabetic and decimal lists are ordered")
        << R"(<ol type="i"><li>r</li></ol><ol type="A"><li>A</li></ol><ol><li>1</li></ol>)"
        << R"([{"insert":"r"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"A"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"1"},{"insert":"\n","attributes":{"list":"ordered"}}])";
    QTest::newRow("circle and square lists are bullets")
        << R"(<ul type="circle"><li>c</li></ul><ul style="list-style-type: square"><li>s</li></ul>)"
        << R"([{"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"s"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    // The link text carries only the link, with no underline. The address is kept byte for byte,
    // including %2F and %1.
    QTest::newRow("link without underline, percent-encoded address kept; underline")
        << R"(<p><a href="https://e.com/x%2Fy?q=%1">l</a> <u>u</u></p>)"
        << R"([{"insert":"l","attributes":{"link":"https://e.com/x%2Fy?q=%1"}},{"insert":" "},
               {"insert":"u","attributes":{"underline":true}},{"insert":"\n"}])";
    // An anchor without href gives plain text.
    QTest::newRow("italic and an anchor without address")
        << R"(<p><i>i</i><a name="top">t</a></p>)"
        << R"([{"insert":"i","attributes":{"italic":true}},{"insert":"t"},{"insert":"\n"}])";
    // Four struck runs with equal attributes merge into one insert, "abcd".
    QTest::newRow("del, strike and s are struck, in any letter case")
        << "<p><del>a</del><STRIKE>b</STRIKE><s>c</s><Del datetime=\"2024\">d</Del></p>"
        << R"([{"insert":"abcd","attributes":{"strike":true}},{"insert":"\n"}])";
    QTest::newRow("monospace family is inline code")
        << R"(<p><code>c</code> <tt>t</tt> <kbd>k</kbd> <samp>s</samp> )"
           R"(<span style="font-family: Menlo, monospace">m</span></p>)"
        << R"([{"insert":"c","attributes":{"code":true}},{"insert":" "},
               {"insert":"t","attributes":{"code":true}},{"insert":" "},
               {"insert":"k","attributes":{"code":true}},{"insert":" "},
               {"insert":"s","attributes":{"code":true}},{"insert":" "},
               {"insert":"m","attributes":{"code":true}},{"insert":"\n"}])";
    // Each line of a pre ends with its own line end marked code-block.
    QTest::newRow("pre gives code block lines, one line per line")
        << "<pre>x\ny</pre>"
        << R"([{"insert":"x"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"y"},{"insert":"\n","attributes":{"code-block":true}}])";
    // A br becomes U+2028 inside the text, not a new line end.
    QTest::newRow("line break inside a paragraph stays in its line")
        << "<p>a<br>b</p>"
        << QString::fromUtf8(R"([{"insert":"a%1b"},{"insert":"\n"}])")
               .arg(QChar(QChar::LineSeparator));
    // Only the zentrio-notes attachment scheme gives an attachment embed. An empty source gives
    // nothing, and any other source gives an image embed.
    QTest::newRow("attachment image, empty source, other image")
        << R"(<p><img src="zentrio-notes://attachment/9b2e"><img src=""><img src="https://e.com/a.png"></p>)"
        << R"([{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/9b2e"}},
               {"insert":{"image":"https://e.com/a.png"}},{"insert":"\n"}])";
    // Embeds carry no attributes, so the image inside the link has no link, and &amp; in its
    // source is decoded to &.
    QTest::newRow("images and text of one paragraph keep their order, formats and links")
        << R"(<p>a<img src="x.png"><b>b<IMG SRC='zentrio-notes://attachment/1' width=9/></b>)"
           R"(<a href="u">c<img src="y.png?a=1&amp;b=2"></a></p>)"
        << R"([{"insert":"a"},{"insert":{"image":"x.png"}},
               {"insert":"b","attributes":{"bold":true}},
               {"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/1"}},
               {"insert":"c","attributes":{"link":"u"}},{"insert":{"image":"y.png?a=1&b=2"}},
               {"insert":"\n"}])";
    QTest::newRow("characters of the private use area in the text stay, images too")
        << QString::fromUtf8("<p>\uE000\uE001\uE00B<img src=\"x.png\"></p>")
        << R"([{"insert":"\uE000\uE001\uE00B"},{"insert":{"image":"x.png"}},{"insert":"\n"}])";
    // &#xE000; and &#57345; become U+E000 and U+E001, the same as the literal characters.
    QTest::newRow("characters of the private use area written as references stay, images too")
        << R"(<p>a &#xE000; b &#57345;&#xE00B; c<img src="x.png"> d</p>)"
        << R"([{"insert":"a \uE000 b \uE001\uE00B c"},{"insert":{"image":"x.png"}},
               {"insert":" d"},{"insert":"\n"}])";
    // Equal images next to each other are not merged.
    QTest::newRow("two equal images side by side stay two")
        << R"(<p><img src="a.png"><img src="a.png"></p>)"
        << R"([{"insert":{"image":"a.png"}},{"insert":{"image":"a.png"}},{"insert":"\n"}])";
    // A scheme in another letter case is not an attachment and gives an ordinary image.
    QTest::newRow("attachment address is case-sensitive; a link around an image is dropped")
        << R"(<p><a href="u"><img src="Zentrio-Notes://attachment/x"></a></p>)"
        << R"([{"insert":{"image":"Zentrio-Notes://attachment/x"}},{"insert":"\n"}])";
    // Script, style, header, footer, nav, aside, iframe and noscript go with their content. h1
    // stays even though its name begins like header.
    QTest::newRow("hidden elements removed with their content, headings stay")
        << "<SCRIPT type=\"x\">\nalert(1)\n</Script><p>kept</p><header><p>h</p></header>"
           "<h1>T</h1><footer>f</footer><nav>n</nav><aside>a</aside>"
           "<Style>\np { color: red }\n</STYLE><iframe src=\"x\">i</iframe><noscript>ns</noscript>"
        << R"([{"insert":"kept"},{"insert":"\n"},
               {"insert":"T","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":1}}])";
    // The style element is removed before the reader sees it, so its rule cannot make b normal
    // again.
    QTest::newRow("style sheet removed, so its rules never apply")
        << "<style>b { font-weight: normal }</style><p><b>x</b></p>"
        << R"([{"insert":"x","attributes":{"bold":true}},{"insert":"\n"}])";
    // The hr becomes a divider embed followed by a line end of its own, and align adds nothing.
    QTest::newRow("blockquote is quoted, alignment is dropped, horizontal rule is a divider")
        << R"(<blockquote>q</blockquote><p align="center">c</p><hr><p>d</p>)"
        << R"([{"insert":"q"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"c"},{"insert":"\n"},
               {"insert":{"divider":"hr"}},{"insert":"\n"},{"insert":"d"},{"insert":"\n"}])";
    QTest::newRow("every paragraph of a quote is quoted")
        << R"(<blockquote><p>q1</p><p>q2</p></blockquote><p>after</p>)"
        << R"([{"insert":"q1"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"q2"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"after"},{"insert":"\n"}])";
    // What a browser shows stays: Qt's reader takes every "<" for a tag, folds every
    // Unicode space, and drops text inside a table that stands outside its cells.
    QTest::newRow("a less-than sign that opens no tag is text")
        << "<p>a <6div> b 1<2 c, x < y > z, <</p>"
        << R"([{"insert":"a <6div> b 1<2 c, x < y > z, <"},{"insert":"\n"}])";
    // &emsp;, &#x2009; and &nbsp; become U+2003, U+2009 and U+00A0. Like the literal U+3000 and
    // U+2003, they are not folded into ASCII spaces.
    QTest::newRow("spaces that are no ASCII white space stay, as characters and references")
        << "<p>\u3000lead a\u3000b\u2003c &emsp;d&#x2009;e &nbsp;f</p>"
        << R"([{"insert":"\u3000lead a\u3000b\u2003c \u2003d\u2009e \u00A0f"},{"insert":"\n"}])";
    // Text outside the cells ends up as a line before the table. A table of one row still gets
    // hasHeader true.
    QTest::newRow("text inside a table but outside its cells goes before the table")
        << "<table>first <b>bold</b><tr>row<td>cell\u3000x</td></tr></table><p>after</p>"
        << R"([{"insert":"first "},{"insert":"bold","attributes":{"bold":true}},{"insert":"row"},
               {"insert":"\n"},
               {"insert":{"table":"{\"cells\":[[[{\"insert\":\"cell\u3000x\"}]]],\"hasHeader\":true}"}},
               {"insert":"\n"},{"insert":"after"},{"insert":"\n"}])";
    // The class checked or unchecked sets the list kind, and an item without a class is a bullet.
    QTest::newRow("checklist items keep their tick")
        << R"(<ul><li class="checked">a</li><li class="unchecked">b</li><li>c</li></ul>)"
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"checked"}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"unchecked"}},
               {"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}}])";
}

void TestHtmlToDelta::convertsHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    // The expected body is put through canonical so that only values and the converter's key order
    // decide the result.
    QCOMPARE(compact(HtmlToDelta::convert(html)), canonical(body));
}

void TestHtmlToDelta::tableBecomesOneEmbedWithHeaderRow()
{
    // The empty paragraphs the reader puts before a table that opens the document and
    // after every table are no lines of the note: the table's line end stands for them.
    const QJsonArray ops = HtmlToDelta::convert(
        "<table><tr><td>a</td><td><b>b</b><del>s</del></td></tr>"
        "<tr><td>c<br>d</td><td><p>e</p><p>f</p></td></tr></table><p>after</p>");
    // The table value is compared as raw text, so its keys must be written in the order the
    // converter writes them: attributes before insert. In a cell, two paragraphs are joined by a
    // "\n" insert with no trailing line end.
    const QString table =
        QString::fromUtf8(
            R"({"cells":[[[{"insert":"a"}],[{"attributes":{"bold":true},"insert":"b"},)"
            R"({"attributes":{"strike":true},"insert":"s"}]],)"
            R"([[{"insert":"c%1d"}],[{"insert":"e"},{"insert":"\n"},{"insert":"f"}]]],)"
            R"("hasHeader":true})")
            .arg(QChar(QChar::LineSeparator));
    QJsonArray expected{QJsonObject{{"insert", QJsonObject{{"table", table}}}},
                        QJsonObject{{"insert", "\n"}}, QJsonObject{{"insert", "after"}},
                        QJsonObject{{"insert", "\n"}}};
    QCOMPARE(compact(ops), compact(expected));

    // Cells hold no images: an image in a cell is left out, its text stays.
    const QJsonObject withImage = onlyTable(HtmlToDelta::convert(
        "<table><tr><td>t<img src=\"y.png\">u</td><td><img src=\"z.png\"></td></tr></table>"));
    // The cell holding only an image is an empty array, not a missing cell.
    QCOMPARE(compact(withImage.value("cells").toArray()), canonical(R"([[[{"insert":"tu"}],[]]])"));

    // A merged cell gives its content at every position it covers.
    const QJsonObject merged = onlyTable(HtmlToDelta::convert(
        "<table><tr><td colspan=\"2\">m</td></tr><tr><td>a</td><td>b</td></tr></table>"));
    // colspan="2" repeats m in both columns, so every row has two cells.
    QCOMPARE(
        compact(merged.value("cells").toArray()),
        canonical(R"([[[{"insert":"m"}],[{"insert":"m"}]],[[{"insert":"a"}],[{"insert":"b"}]]])"));
}

void TestHtmlToDelta::nestedTableIsWrittenOnceInsideItsCell()
{
    const QJsonArray ops = HtmlToDelta::convert(
        "<table><tr><td>a</td><td>b<table><tr><td>inner</td></tr></table></td></tr></table>");
    // onlyTable returning a table shows that the inner table is not a second embed among the
    // top-level ops.
    const QJsonObject table = onlyTable(ops);
    QVERIFY2(!table.isEmpty(), qPrintable(compact(ops)));
    // Counting "inner" over the whole output shows that its text is written nowhere else.
    QCOMPARE(compact(ops).count(QLatin1String("inner")), 1);
    // Cells are indexed by row and then by column, so this is the second cell of the first row.
    const QJsonArray cell = table.value("cells").toArray().at(0).toArray().at(1).toArray();
    QVERIFY(compact(cell).contains(QLatin1String("inner")));
}

void TestHtmlToDelta::neverWritesAlign()
{
    const QString html =
        QStringLiteral("<p align=\"right\">r</p><div style=\"text-align:center\">d</div><h3 "
                       "align=\"center\">h</h3>");
    const QString markdown = QStringLiteral("<p align=\"right\">r</p>\n\ntext\n");
    // Both the HTML path and the Markdown path, which contains raw HTML, are checked.
    for (const QJsonArray &ops :
         {HtmlToDelta::convert(html), HtmlToDelta::fromMarkdown(markdown)}) {
        for (const QJsonValue &op : ops) {
            const QJsonObject attributes = op.toObject().value("attributes").toObject();
            // Every op is checked, not only the line ends, since align could appear on any of
            // them.
            QVERIFY2(!attributes.contains(QLatin1String("align")), qPrintable(compact(ops)));
        }
    }
}

void TestHtmlToDelta::prepareForHtmlReader_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("prepared");

    // del and strike become s, keeping their attributes, and their closing tags become </s>
    // whatever their case.
    QTest::newRow("del and strike, attributes kept")
        << R"(<del>a</del><STRIKE class="x">b</Strike>)"
        << R"(<s>a</s><s class="x">b</s>)";
    // A tag is renamed only when the whole name is del or strike, so details, delta and strikes
    // stay.
    QTest::newRow("other tags that begin alike are left alone")
        << "<details><delta>x</delta><strikes/><s>y</s></details>"
        << "<details><delta>x</delta><strikes/><s>y</s></details>";
    QTest::newRow("text mentioning del is left alone") << "del and strike"
                                                       << "del and strike";
}

void TestHtmlToDelta::prepareForHtmlReader()
{
    QFETCH(QString, html);
    QFETCH(QString, prepared);
    QCOMPARE(HtmlToDelta::prepareForHtmlReader(html), prepared);
}

void TestHtmlToDelta::ownHtmlReadsBackWithItsFormatting()
{
    // Our HTML export writes <del>; read back (as a paste of it is), every inline format
    // and every kind of line survives.
    const QString lines = QStringLiteral(R"(
        {"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},
        {"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}},
        {"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},
        {"insert":"open"},{"insert":"\n","attributes":{"list":"unchecked"}},
        {"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":true}},
        {"insert":"y = 2"},{"insert":"\n","attributes":{"code-block":true}},
        {"insert":"said"},{"insert":"\n","attributes":{"blockquote":true}},
        {"insert":"twice"},{"insert":"\n","attributes":{"blockquote":true}},
        {"insert":{"divider":"hr"}},{"insert":"\n"},
        {"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/9b2e"}},
        {"insert":"\n"})");
    // arg replaces the lowest-numbered marker, %1. The %2F in the link address is a higher number
    // and stays as written.
    const QJsonDocument body = QJsonDocument::fromJson(QStringLiteral(R"([
        {"insert":"Title"},{"insert":"\n","attributes":{"header":3}},
        {"insert":"b","attributes":{"bold":true}},{"insert":"i","attributes":{"italic":true}},
        {"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strike":true}},
        {"insert":"c","attributes":{"code":true}},
        {"insert":"l","attributes":{"link":"https://e.com/a%2Fb?x=1&y=2"}},{"insert":"\n"},%1])")
                                                           .arg(lines)
                                                           .toUtf8());
    // toHtml and then convert: the round trip of a copy and paste inside the app.
    const QJsonArray read = HtmlToDelta::convert(DeltaConverter::toHtml(body.array()));
    // Headings come back bold: the reader sets their text in a bold weight.
    const QString expected = canonical(QStringLiteral(R"([
        {"insert":"Title","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":3}},
        {"insert":"b","attributes":{"bold":true}},{"insert":"i","attributes":{"italic":true}},
        {"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strike":true}},
        {"insert":"c","attributes":{"code":true}},
        {"insert":"l","attributes":{"link":"https://e.com/a%2Fb?x=1&y=2"}},{"insert":"\n"},%1])")
                                           .arg(lines));
    QCOMPARE(compact(read), expected);
}

void TestHtmlToDelta::stripsHiddenElements_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("stripped");

    QTest::newRow("element with attributes and content, across lines, any letter case")
        << "a<SCRIPT type=\"x\">\nif (a < b) {}\n</Script>b"
        << "ab";
    // Each style ends at its own nearest </style>, so the y between the two stays.
    QTest::newRow("each element ends at the nearest closing tag of its name")
        << "<style>x</style>y<style>z</style>"
        << "y";
    // </aside> does not end nav, so the element runs on to </nav> and takes the b with it.
    QTest::newRow("a closing tag of another name does not end it") << "<nav>a</aside>b</nav>c"
                                                                   << "c";
    // The script has no closing tag and stays. The search goes on inside it and removes the closed
    // style.
    QTest::newRow("an element never closed is left, one closed later is removed")
        << "<script>a<style>b</style>c"
        << "<script>ac";
    // Without a ">" the opening tag never ends, so nothing is removed.
    QTest::newRow("an opening tag without its \">\" is left") << "x<iframe src=y"
                                                              << "x<iframe src=y";
    QTest::newRow("a name that goes on is still the element") << "<scripts>a</script>b"
                                                              << "b";
    // "</footer >" does not close the footer, so the footer is never closed and is kept.
    QTest::newRow("closing tag with a space is not the closing tag") << "<footer>a</footer >b"
                                                                     << "<footer>a</footer >b";
    QTest::newRow("headings stay") << "<header>h</header><h1>t</h1>"
                                   << "<h1>t</h1>";
    QTest::newRow("text without any of them is unchanged") << "<p>a &lt; b</p>"
                                                           << "<p>a &lt; b</p>";
}

void TestHtmlToDelta::stripsHiddenElements()
{
    QFETCH(QString, html);
    QFETCH(QString, stripped);
    // The single pass and the reference pattern must both give the expected text.
    QCOMPARE(HtmlToDelta::stripHiddenElements(html), stripped);
    QCOMPARE(stripByPattern(html), stripped);
}

// Texts made of the pieces that decide where an element begins and ends, in every order:
// the single pass removes exactly what the pattern removes.
void TestHtmlToDelta::strippingMatchesTheElementPattern()
{
    // Besides full tags, the pieces include unfinished tags, stray brackets, line breaks, mixed
    // case and a name spelled with U+017F, where the two ways of stripping could differ.
    const QStringList pieces = {
        "<script>",
        "<SCRIPT a='1'>",
        "</script>",
        "</ScRiPt>",
        "<style>",
        "</style>",
        "<nav>",
        "</nav>",
        "<noscript>",
        "</noscript>",
        "<scriptx>",
        "<script",
        "<style ",
        ">",
        "<",
        "</",
        "x",
        "\n",
        "</script",
        "</style >",
        "<aside\n>",
        "</aside>",
        "<\u017Fcript>",
        "</\u017Fcript>",
    };
    // A fixed seed makes every run check the same 4000 texts, so a failure can be reproduced.
    QRandomGenerator random(16);
    for (int round = 0; round < 4000; ++round) {
        QString html;
        // Each text is made of 1 to 13 pieces.
        const int count = random.bounded(1, 14);
        for (int i = 0; i < count; ++i)
            html += pieces.at(random.bounded(int(pieces.size())));
        QCOMPARE(HtmlToDelta::stripHiddenElements(html), stripByPattern(html));
    }
}

void TestHtmlToDelta::hostilePasteConvertsWhole_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");

    // The whole input gives an empty note, so no script text reaches the body.
    QTest::newRow("script elements never closed hide what follows")
        << megabyteOf(QStringLiteral("<script>x")) << SingleLineBody;
    // 1048576 / 11 rounds up to 95326 pieces. Only the final ">" closes a tag, so all the text
    // lies inside one tag.
    QTest::newRow("style tags with one \">\" at the very end")
        << megabyteOf(QStringLiteral("<style a=1 ")) + QLatin1Char('>') << SingleLineBody;
    // No nav is closed, so stripping removes none of them and each of the 174763 pieces gives one
    // x.
    QTest::newRow("navigation elements never closed keep their text")
        << megabyteOf(QStringLiteral("<nav>x"))
        << QStringLiteral(R"([{"insert":"%1"},{"insert":"\n"}])")
               .arg(QString(174763, QLatin1Char('x')));
    // The 262144 x characters must all come through as one bold run.
    QTest::newRow("bold elements never closed keep text and weight")
        << megabyteOf(QStringLiteral("<b>x"))
        << QStringLiteral(R"([{"insert":"%1","attributes":{"bold":true}},{"insert":"\n"}])")
               .arg(QString(262144, QLatin1Char('x')));
}

// Each of these took minutes to convert (the pattern above, and Qt's reader on elements
// nested a hundred thousand deep); now each converts, to what the reader makes of it.
void TestHtmlToDelta::hostilePasteConvertsWhole()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    // Taking too long fails this row by timing out, not by comparing.
    QCOMPARE(compact(HtmlToDelta::convert(html)), canonical(body));
}

QTEST_MAIN(TestHtmlToDelta)
#include "tst_htmltodelta.moc"
