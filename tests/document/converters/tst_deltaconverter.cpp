// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTest>

namespace {

// Parses a test row's body; qFatal stops the whole run on a body that is not a JSON array, so a
// mistyped row cannot pass as an empty document.
QJsonArray opsOf(const QString &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("test body is not a JSON array: %s", qPrintable(body));
    return document.array();
}

// Every HTML table the converter writes opens with exactly this tag and a line feed.
const QString TableStart = QStringLiteral("<table border=\"1\" cellpadding=\"6\" cellspacing=\"0\" "
                                          "style=\"border-collapse:collapse\">\n");

// The lang attribute is "en" because initTestCase sets an English default locale; the title is
// empty.
const QString HtmlStart =
    QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<title></title>\n</head>\n<body>\n");
// No line feed between the closing body and html tags.
const QString HtmlEnd = QStringLiteral("</body></html>");

} // namespace

/**
 * Each body with its exact plain text, Markdown and HTML. The HTML column
 * holds what stands between HtmlStart and HtmlEnd.
 */
class TestDeltaConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsBody_data();
    void convertsBody();
    void plainTextOfStoredBody_data();
    void plainTextOfStoredBody();
    // Each row switches the default locale and restores English before checking.
    void htmlNamesTheLanguageOfTheLocale_data();
    void htmlNamesTheLanguageOfTheLocale();
};

// The HTML names the language of the locale; the tables expect English, whatever the
// machine's own locale is.
void TestDeltaConverter::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestDeltaConverter::convertsBody_data()
{
    // Each row gives one body and what the three converters must write from it.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");

    // An empty array writes nothing in all three; the HTML is only the wrapper.
    QTest::newRow("empty body") << "[]"
                                << ""
                                << ""
                                << "";
    // Embeds add no plain text. The attachment embed with id a1 becomes an image whose source is
    // built from that id, and the two embeds share one last line.
    QTest::newRow("images and attachments without a line end form a last line")
        << R"([{"insert":{"image":"x.png"}},
               {"insert":{"zentrio-notes-attachment":"a1"}}])"
        << ""
        << "![](x.png)![](zentrio-notes://attachment/a1)\n"
        << "<p><img src=\"x.png\" alt=\"\"><img src=\"zentrio-notes://attachment/a1\" "
           "alt=\"\"></p>\n";
    // Line attributes sit on the line feed insert. Markdown parts blocks with a blank line but
    // keeps list items adjacent, and the checked item opens its own checklist list after the blank
    // line.
    QTest::newRow("heading, paragraph, bullets, blank line, checked item")
        << R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},
               {"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"},
               {"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"two"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"\n"},
               {"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}}])"
        << "Title\nHello world\none\ntwo\n\ndone\n"
        << "# Title\n\nHello **world**\n\n- one\n- two\n\n- [x] done\n"
        << "<h1>Title</h1>\n<p>Hello <strong>world</strong></p>\n<ul>\n<li>one</li>\n"
           "<li>two</li>\n</ul>\n<p></p>\n<ul class=\"checklist\" style=\"list-style-type:none\">\n"
           "<li class=\"checked\"><input type=\"checkbox\" checked disabled> done</li>\n</ul>\n";
    // Markdown numbers every ordered item "1."; HTML leaves numbering to the ol.
    QTest::newRow("ordered items are all written 1.")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"c"},{"insert":"\n","attributes":{"list":"ordered"}}])"
        << "a\nb\nc\n"
        << "1. a\n1. b\n1. c\n"
        << "<ol>\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ol>\n";
    // An unknown list type "dash" falls back to a bullet, and a checklist and a bullet list are
    // separate lists in both formats.
    QTest::newRow("unchecked item, then an item of an unknown list type is a bullet")
        << R"([{"insert":"p\n"},
               {"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}},
               {"insert":"x"},{"insert":"\n","attributes":{"list":"dash"}}])"
        << "p\ntodo\nx\n"
        << "p\n\n- [ ] todo\n- x\n"
        << "<p>p</p>\n<ul class=\"checklist\" style=\"list-style-type:none\">\n"
           "<li class=\"unchecked\"><input type=\"checkbox\" disabled> todo</li>\n</ul>\n"
           "<ul>\n<li>x</li>\n</ul>\n";
    // A code-block of true has no language and "cpp" has one, so Markdown writes two fences. HTML
    // keeps both lines in one pre with no language class.
    QTest::newRow("code lines of one language are one fenced block; another language, another")
        << R"([{"insert":"a = 1"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"b = 2"},{"insert":"\n","attributes":{"code-block":"cpp"}},
               {"insert":"after"},{"insert":"\n"}])"
        << "a = 1\nb = 2\nafter\n"
        << "```\na = 1\n```\n\n```cpp\nb = 2\n```\n\nafter\n"
        << "<pre><code>a = 1\nb = 2</code></pre>\n<p>after</p>\n";
    // The code holds a run of three backticks, so the fence takes four. HTML escapes the angle
    // brackets and names the language in a class.
    QTest::newRow("fence longer than any run of backticks in the code; its language")
        << R"([{"insert":"```"},{"insert":"\n","attributes":{"code-block":"js"}},
               {"insert":"x <y>"},{"insert":"\n","attributes":{"code-block":"js"}}])"
        << "```\nx <y>\n"
        << "````js\n```\nx <y>\n````\n"
        << "<pre><code class=\"language-js\">```\nx &lt;y&gt;</code></pre>\n";
    // An empty code line stays inside the block instead of ending it.
    QTest::newRow("empty code line stays a line of the block")
        << R"([{"insert":"x"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"\n","attributes":{"code-block":true}},
               {"insert":"y"},{"insert":"\n","attributes":{"code-block":true}}])"
        << "x\n\ny\n"
        << "```\nx\n\ny\n```\n"
        << "<pre><code>x\n\ny</code></pre>\n";
    // A middle empty bullet is written "- " with its trailing space; compare the last empty bullet
    // below, written "-".
    QTest::newRow("empty bullet between items stays an item")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}}])"
        << "a\n\nb\n"
        << "- a\n- \n- b\n"
        << "<ul>\n<li>a</li>\n<li></li>\n<li>b</li>\n</ul>\n";
    QTest::newRow("list next to a code block is parted by a blank line")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"b"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}}])"
        << "a\nb\nc\n"
        << "- a\n\n```\nb\n```\n\n- c\n"
        << "<ul>\n<li>a</li>\n</ul>\n<pre><code>b</code></pre>\n<ul>\n<li>c</li>\n</ul>\n";
    // Each quoted line becomes its own paragraph, parted inside the quote by a lone ">".
    QTest::newRow("consecutive quote lines are one quote, a paragraph each")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"b"},{"insert":"\n","attributes":{"blockquote":true}}])"
        << "a\nb\n"
        << "> a\n>\n> b\n"
        << "<blockquote>\n<p>a</p>\n<p>b</p>\n</blockquote>\n";
    // Only JSON true makes a quote; the string "yes" does not.
    QTest::newRow("blockquote that is not JSON true is no quote")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"blockquote":"yes"}}])"
        << "a\n"
        << "a\n"
        << "<p>a</p>\n";
    QTest::newRow("bold in a heading is written, as the editor shows it")
        << R"([{"insert":"t","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":2}}])"
        << "t\n"
        << "## **t**\n"
        << "<h2><strong>t</strong></h2>\n";
    // A heading of only spaces writes no Markdown at all; plain text and HTML keep the spaces.
    QTest::newRow("heading of spaces writes no Markdown")
        << R"([{"insert":"   "},{"insert":"\n","attributes":{"header":1}},{"insert":"x\n"}])"
        << "   \nx\n"
        << "x\n"
        << "<h1>   </h1>\n<p>x</p>\n";
    // A heading level must be an integer from 1 to 6: 0, 7 and 2.5 fall outside, and the string
    // "2" is not a number.
    QTest::newRow("header 0, 7, 2.5 and \"2\" make paragraphs")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"header":0}},
               {"insert":"b"},{"insert":"\n","attributes":{"header":7}},
               {"insert":"c"},{"insert":"\n","attributes":{"header":2.5}},
               {"insert":"d"},{"insert":"\n","attributes":{"header":"2"}}])"
        << "a\nb\nc\nd\n"
        << "a\n\nb\n\nc\n\nd\n"
        << "<p>a</p>\n<p>b</p>\n<p>c</p>\n<p>d</p>\n";
    // JSON numbers are read as doubles, so 6.0 equals 6 and makes an h6.
    QTest::newRow("header 6 written as 6.0 is a heading")
        << R"([{"insert":"h"},{"insert":"\n","attributes":{"header":6.0}}])"
        << "h\n"
        << "###### h\n"
        << "<h6>h</h6>\n";
    // In Markdown the link is outermost, then strike, then bold and italic joined as three
    // asterisks.
    QTest::newRow("bold, italic, strike and link nest in order")
        << R"([{"insert":"t","attributes":{"bold":true,"italic":true,"strike":true,"link":"u"}},
               {"insert":"\n"}])"
        << "t\n"
        << "[~~***t***~~](u)\n"
        << "<p><a href=\"u\"><del><em><strong>t</strong></em></del></a></p>\n";
    // Markdown puts code innermost, but in HTML code wraps the strike, underline and emphasis
    // tags; the order differs by format.
    QTest::newRow("every inline attribute at once: code innermost, underline as a tag")
        << R"([{"insert":"t","attributes":{"bold":true,"italic":true,"underline":true,
                                          "strike":true,"code":true,"link":"u"}},
               {"insert":"\n"}])"
        << "t\n"
        << "[~~<u>***`t`***</u>~~](u)\n"
        << "<p><a href=\"u\"><code><del><u><em><strong>t</strong></em></u></del></code></a></p>\n";
    // Unknown attributes such as color, a false bold and the string "true" for italic add no
    // markup.
    QTest::newRow("underline is a tag in Markdown too; unknown attributes and false values drop")
        << R"([{"insert":"t","attributes":{"underline":true}},
               {"insert":"s","attributes":{"color":"#f00","bold":false,"italic":"true"}},
               {"insert":"\n"}])"
        << "ts\n"
        << "<u>t</u>s\n"
        << "<p><u>t</u>s</p>\n";
    // A link of 5 gives an empty href in HTML, while Markdown writes no link at all.
    QTest::newRow("link that is not a string has an empty target: no link in Markdown")
        << R"([{"insert":"t","attributes":{"link":5}},{"insert":"\n"}])"
        << "t\n"
        << "t\n"
        << "<p><a href=\"\">t</a></p>\n";
    // Inline attributes inside a code block are dropped; the text is written as typed.
    QTest::newRow("code is written as typed, without inline markers")
        << R"([{"insert":"t","attributes":{"bold":true}},
               {"insert":"\n","attributes":{"code-block":true}}])"
        << "t\n"
        << "```\nt\n```\n"
        << "<pre><code>t</code></pre>\n";
    // Markdown nests the fenced code in the list item with a two-space indent; HTML writes only
    // the li.
    QTest::newRow("list and code-block make a list item holding code")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet","code-block":true}}])"
        << "a\n"
        << "- ```\n  a\n  ```\n"
        << "<ul>\n<li>a</li>\n</ul>\n";
    // Every fence and code line is prefixed with "> ".
    QTest::newRow("code-block and blockquote make a quoted code line")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"blockquote":true,"code-block":true}}])"
        << "a\n"
        << "> ```\n> a\n> ```\n"
        << "<blockquote>\n<pre><code>a</code></pre>\n</blockquote>\n";
    // A code-block key of false still makes code.
    QTest::newRow("code-block false is still code")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"code-block":false}}])"
        << "a\n"
        << "```\na\n```\n"
        << "<pre><code>a</code></pre>\n";
    QTest::newRow("a quote holds a heading and a list")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"header":3,"blockquote":true}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"bullet","blockquote":true}}])"
        << "a\nb\n"
        << "> ### a\n>\n> - b\n"
        << "<blockquote>\n<h3>a</h3>\n<ul>\n<li>b</li>\n</ul>\n</blockquote>\n";
    // Markdown ignores alignment, and HTML writes text-align only for center, right and justify.
    QTest::newRow("alignment is written in HTML only; left is no alignment")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"align":"center","list":"ordered"}},
               {"insert":"b"},{"insert":"\n","attributes":{"align":"right","header":1}},
               {"insert":"c"},{"insert":"\n","attributes":{"align":"justify"}},
               {"insert":"d"},{"insert":"\n","attributes":{"align":"left"}}])"
        << "a\nb\nc\nd\n"
        << "1. a\n\n# b\n\nc\n\nd\n"
        << "<ol>\n<li style=\"text-align:center\">a</li>\n</ol>\n"
           "<h1 style=\"text-align:right\">b</h1>\n<p style=\"text-align:justify\">c</p>\n"
           "<p>d</p>\n";
    // The '&' in the source is escaped in HTML only.
    QTest::newRow("image between two texts stands in their line")
        << R"([{"insert":"Hello "},{"insert":{"image":"https://e.com/i.png?a=1&b=2"}},
               {"insert":"world"},{"insert":"\n"}])"
        << "Hello world\n"
        << "Hello ![](https://e.com/i.png?a=1&b=2)world\n"
        << "<p>Hello <img src=\"https://e.com/i.png?a=1&amp;b=2\" alt=\"\">world</p>\n";
    // One insert that ends two lines gives each line both the bullet and the bold.
    QTest::newRow("one insert ending several lines gives each its line attributes")
        << R"([{"insert":"a\nb\n","attributes":{"list":"bullet","bold":true}}])"
        << "a\nb\n"
        << "- **a**\n- **b**\n"
        << "<ul>\n<li><strong>a</strong></li>\n<li><strong>b</strong></li>\n</ul>\n";
    // Plain text keeps the missing final line feed; Markdown and HTML end "b" like any line.
    QTest::newRow("text after the last line feed is a last line") << R"([{"insert":"a\nb"}])"
                                                                  << "a\nb"
                                                                  << "a\n\nb\n"
                                                                  << "<p>a</p>\n<p>b</p>\n";
    // Retain, delete, bare values and an empty embed object add nothing; only the "a\n" insert
    // counts.
    QTest::newRow("retain, delete and elements that are not objects add nothing")
        << R"([{"retain":3},{"delete":1},5,"x",null,{"insert":"a\n"},{"insert":{}}])"
        << "a\n"
        << "a\n"
        << "<p>a</p>\n";
    // Plain text shows the divider as an empty line; the line feed after the divider adds none of
    // its own.
    QTest::newRow("divider after a list item; its line end adds nothing")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":{"divider":"hr"}},{"insert":"\n"},{"insert":"b\n"}])"
        << "a\n\nb\n"
        << "- a\n\n---\n\nb\n"
        << "<ul>\n<li>a</li>\n</ul>\n<hr>\n<p>b</p>\n";
    // "a" is closed as its own paragraph before the rule, so it is not lost or joined to it.
    QTest::newRow("divider ends the pending text of its line first")
        << R"([{"insert":"a"},{"insert":{"divider":true}},{"insert":"\n"}])"
        << "a\n"
        << "a\n\n---\n"
        << "<p>a</p>\n<hr>\n";
    // Markdown escapes only what would read as markup: '<' and the asterisks. The '&', '|' and
    // quotes stay, while HTML escapes '<', '>', '&' and quotes.
    QTest::newRow("text escaped where it reads as markup in Markdown, always in HTML")
        << R"([{"insert":"<a&> *x* | \"q\""},{"insert":"\n"},
               {"insert":"l","attributes":{"link":"https://e.com/?a=1&b=\"2\""}},{"insert":"\n"}])"
        << "<a&> *x* | \"q\"\nl\n"
        << "\\<a&> \\*x\\* | \"q\"\n\n[l](https://e.com/?a=1&b=\"2\")\n"
        << "<p>&lt;a&amp;&gt; *x* | &quot;q&quot;</p>\n"
           "<p><a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">l</a></p>\n";
    // Placeholders such as %1 and %2 and percent-encodings such as %2F must survive unchanged in
    // text, headings, links and table cells. Plain text gives the table an empty line.
    QTest::newRow("placeholders in text and percent-encoded links are kept as typed")
        << R"([{"insert":"50%1 of %2","attributes":{"link":"https://e.com/x%2Fy%1"}},
               {"insert":"\n","attributes":{"header":1}},
               {"insert":"%2 then %1"},{"insert":"\n","attributes":{"header":2}},
               {"insert":{"table":"{\"cells\":[[[{\"insert\":\"%1\",\"attributes\":{\"link\":\"a%2Fb\"}}]]],\"hasHeader\":false}"}},
               {"insert":"\n"}])"
        << "50%1 of %2\n%2 then %1\n\n"
        << "# [50%1 of %2](https://e.com/x%2Fy%1)\n\n## %2 then %1\n\n"
           "| [%1](a%2Fb) |\n| --- |\n"
        << "<h1><a href=\"https://e.com/x%2Fy%1\">50%1 of %2</a></h1>\n<h2>%2 then %1</h2>\n" +
               TableStart + "  <tr><td><a href=\"a%2Fb\">%1</a></td></tr>\n</table>\n";
    // Markdown pads the shorter row with an empty cell and escapes the pipe; HTML writes only the
    // cells given and keeps the pipe.
    QTest::newRow("table with a shorter row and an escaped pipe, then a paragraph")
        << R"([{"insert":{"table":"{\"cells\":[[\"a\",\"b|c\"],[\"1\"]],\"hasHeader\":true}"}},
               {"insert":"\n"},{"insert":"x\n"}])"
        << "\nx\n"
        << "| a | b\\|c |\n| --- | --- |\n| 1 |  |\n\nx\n"
        << TableStart + "  <tr><th>a</th><th>b|c</th></tr>\n  <tr><td>1</td></tr>\n</table>\n"
                        "<p>x</p>\n";
    // Markdown always writes a first row and separator, so a table without a header reads the same
    // there; HTML uses td cells and keeps the bold.
    QTest::newRow("table without header: same Markdown, td cells, bold kept")
        << R"([{"insert":{"table":"{\"cells\":[[[{\"insert\":\"B\",\"attributes\":{\"bold\":true}}],\"b\"],[\"1\"]],\"hasHeader\":false}"}},
               {"insert":"\n"}])"
        << "\n"
        << "| **B** | b |\n| --- | --- |\n| 1 |  |\n"
        << TableStart + "  <tr><td><strong>B</strong></td><td>b</td></tr>\n  <tr><td>1</td></tr>\n"
                        "</table>\n";
    // With hasHeader missing, the first row is a header: HTML th keeps the bold, Markdown drops
    // it.
    QTest::newRow("header row drops bold in Markdown; missing hasHeader means a header")
        << R"([{"insert":{"table":"{\"cells\":[[[{\"insert\":\"B\",\"attributes\":{\"bold\":true}}]]]}"}},
               {"insert":"\n"}])"
        << "\n"
        << "| B |\n| --- |\n"
        << TableStart + "  <tr><th><strong>B</strong></th></tr>\n</table>\n";
    // A cell's lines are joined with <br>. The empty header cell is &nbsp; in HTML and blank in
    // Markdown, and missing body cells are written only in Markdown.
    QTest::newRow("cell paragraphs and line breaks are <br>; empty cell")
        << R"([{"insert":{"table":"{\"cells\":[[\"A\",[]],[[{\"insert\":\"1\"},{\"insert\":\"\\n\"},{\"insert\":\"2\"}]],[[{\"insert\":\"x\\ny\"}]]],\"hasHeader\":true}"}},
               {"insert":"\n"}])"
        << "\n"
        << "| A |  |\n| --- | --- |\n| 1<br>2 |  |\n| x<br>y |  |\n"
        << TableStart + "  <tr><th>A</th><th>&nbsp;</th></tr>\n  <tr><td>1<br>2</td></tr>\n"
                        "  <tr><td>x<br>y</td></tr>\n</table>\n";
    // The image in the cell is skipped. Pipes are escaped inside the code and in the link target,
    // and code is innermost in Markdown.
    QTest::newRow("cell markers: code innermost, pipes escaped in targets too; embeds skipped")
        << R"([{"insert":{"table":"{\"cells\":[[\"h\"],[[{\"insert\":{\"image\":\"i\"}},{\"insert\":\"x|<\",\"attributes\":{\"code\":true,\"bold\":true,\"italic\":true,\"strike\":true,\"link\":\"u|v\"}}]]]}"}},
               {"insert":"\n"}])"
        << "\n"
        << "| h |\n| --- |\n| [~~***`x\\|<`***~~](u\\|v) |\n"
        << TableStart + "  <tr><th>h</th></tr>\n  <tr><td><a href=\"u|v\"><code><del><em>"
                        "<strong>x|&lt;</strong></em></del></code></a></td></tr>\n</table>\n";
    // The blank line comes after the closing fence, so the table is not read as code.
    QTest::newRow("table after a code line gets a blank line before it")
        << R"([{"insert":"c"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":{"table":"{\"cells\":[[\"a\"]]}"}},{"insert":"\n"}])"
        << "c\n\n"
        << "```\nc\n```\n\n| a |\n| --- |\n"
        << "<pre><code>c</code></pre>\n" + TableStart + "  <tr><th>a</th></tr>\n</table>\n";
    // A table value must be a JSON string holding an object with rows. A bad string, an object
    // value and an empty cells list write nothing, but each still adds an empty line to plain
    // text: "a\n" plus three "\n" plus "b\n".
    QTest::newRow("table that is not JSON, an object value, or has no rows writes nothing")
        << R"([{"insert":"a\n"},{"insert":{"table":"not json"}},{"insert":"\n"},
               {"insert":{"table":{"cells":[["x"]]}}},{"insert":"\n"},
               {"insert":{"table":"{\"cells\":[]}"}},{"insert":"\n"},{"insert":"b\n"}])"
        << "a\n\n\n\nb\n"
        << "a\n\nb\n"
        << "<p>a</p>\n<p>b</p>\n";
    // Rows that are an empty array or the number 5 write an empty tr each, and no Markdown.
    QTest::newRow("table of empty rows: no Markdown, empty rows in HTML")
        << R"([{"insert":{"table":"{\"cells\":[[],5]}"}},{"insert":"\n"}])"
        << "\n"
        << "" << TableStart + "  <tr></tr>\n  <tr></tr>\n</table>\n";
    // Markdown trims trailing blank lines and spaces; plain text keeps them and HTML writes a
    // paragraph per line.
    QTest::newRow("trailing blank lines and spaces are trimmed")
        << R"([{"insert":"end\n  \n\n\n\n"}])"
        << "end\n  \n\n\n\n"
        << "end\n"
        << "<p>end</p>\n<p>  </p>\n<p></p>\n<p></p>\n<p></p>\n";
    // The last empty bullet is written "-" with no trailing space.
    QTest::newRow("last line an empty bullet item")
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"\n","attributes":{"list":"bullet"}}])"
        << "a\n\n"
        << "- a\n-\n"
        << "<ul>\n<li>a</li>\n<li></li>\n</ul>\n";
    // An image alone on a line is its own paragraph.
    QTest::newRow("heading, image line, paragraph")
        << R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},
               {"insert":{"image":"zentrio-notes://attachment/a1"}},{"insert":"\n"},
               {"insert":"x"},{"insert":"\n"}])"
        << "Title\n\nx\n"
        << "# Title\n\n![](zentrio-notes://attachment/a1)\n\nx\n"
        << "<h1>Title</h1>\n<p><img src=\"zentrio-notes://attachment/a1\" alt=\"\"></p>\n"
           "<p>x</p>\n";
    QTest::newRow("non-ASCII text passes through")
        << R"([{"insert":"Grüße ✓ 日本"},{"insert":"\n"}])"
        << "Grüße ✓ 日本\n"
        << "Grüße ✓ 日本\n"
        << "<p>Grüße ✓ 日本</p>\n";
    QTest::newRow("what Markdown would read as markup is escaped")
        << R"x([{"insert":"2*3*4, \\\\server\\share, C:\\_temp\\*.log, the _config_ file"},
               {"insert":"\n"},
               {"insert":"1984. A year"},{"insert":"\n"},{"insert":"# is the pound sign"},
               {"insert":"\n"},{"insert":"Wrap it in a <div> element, `code`, [x](y), &amp;"},
               {"insert":"\n"},{"insert":"    four spaces"},{"insert":"\n"},
               {"insert":"\ttab"},{"insert":"\n"},{"insert":"- [ ] not a task"},{"insert":"\n"},
               {"insert":"www.e.com and me@e.com"},{"insert":"\n"}])x"
        << "2*3*4, \\\\server\\share, C:\\_temp\\*.log, the _config_ file\n1984. A year\n"
           "# is the pound sign\nWrap it in a <div> element, `code`, [x](y), &amp;\n"
           "    four spaces\n\ttab\n- [ ] not a task\nwww.e.com and me@e.com\n"
        << "2\\*3\\*4, \\\\\\server\\share, C:\\\\\\_temp\\\\\\*.log, the \\_config\\_ file\n\n"
           "1984\\. A year\n\n\\# is the pound sign\n\n"
           "Wrap it in a \\<div> element, \\`code\\`, \\[x](y), \\&amp;\n\n"
           "&#32;   four spaces\n\n&#9;tab\n\n\\- [ ] not a task\n\n"
           "www\\.e.com and me\\@e.com\n"
        << "<p>2*3*4, \\\\server\\share, C:\\_temp\\*.log, the _config_ file</p>\n"
           "<p>1984. A year</p>\n<p># is the pound sign</p>\n"
           "<p>Wrap it in a &lt;div&gt; element, `code`, [x](y), &amp;amp;</p>\n"
           "<p>    four spaces</p>\n<p>\ttab</p>\n<p>- [ ] not a task</p>\n"
           "<p>www.e.com and me@e.com</p>\n";
    // Only a pair of single tildes, which GitHub's Markdown strikes through, is escaped.
    QTest::newRow("ordinary text gets no backslashes")
        << R"x([{"insert":"snake_case and a * b, 5 - 3 = 2, #hashtag, C# and F#, AT&T, "},
               {"insert":"x < y, e.g. (see [1]), 100% sure! ~approx~ 2. and 3) and a+b"},
               {"insert":"\n"}])x"
        << "snake_case and a * b, 5 - 3 = 2, #hashtag, C# and F#, AT&T, x < y, e.g. (see "
           "[1]), 100% sure! ~approx~ 2. and 3) and a+b\n"
        << "snake_case and a * b, 5 - 3 = 2, #hashtag, C# and F#, AT&T, x < y, e.g. (see "
           "[1]), 100% sure! \\~approx\\~ 2. and 3) and a+b\n"
        << "<p>snake_case and a * b, 5 - 3 = 2, #hashtag, C# and F#, AT&amp;T, x &lt; y, e.g. "
           "(see [1]), 100% sure! ~approx~ 2. and 3) and a+b</p>\n";
    // Spaces at a marker's edge move outside it: "bold " becomes "**bold** ". Code holding a
    // backtick uses two-backtick delimiters, padded with a space when it starts or ends with one.
    // HTML keeps the space inside strong.
    QTest::newRow("spaces outside markers, code innermost, a longer fence for backticks")
        << R"x([{"insert":"bold ","attributes":{"bold":true}},{"insert":"after "},
               {"insert":"make all","attributes":{"bold":true,"code":true}},{"insert":" "},
               {"insert":"a`b","attributes":{"code":true}},{"insert":" "},
               {"insert":"`x`","attributes":{"code":true}},{"insert":"\n"}])x"
        << "bold after make all a`b `x`\n"
        << "**bold** after **`make all`** ``a`b`` `` `x` ``\n"
        << "<p><strong>bold </strong>after <code><strong>make all</strong></code> "
           "<code>a`b</code> <code>`x`</code></p>\n";
    // U+2028 is a line break: backslash-newline in Markdown, indented three spaces in an ordered
    // item and prefixed "> " in a quote. It is <br> in a heading and a plain line feed in code.
    QTest::newRow("line breaks: <br> in HTML, a hard break in Markdown, <br> in a heading")
        << R"x([{"insert":"a\u2028b","attributes":{"bold":true}},{"insert":"\n"},
               {"insert":"one\u2028two"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"q\u2028r"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"h\u2028i"},{"insert":"\n","attributes":{"header":2}},
               {"insert":"x\u2028y"},{"insert":"\n","attributes":{"code-block":true}}])x"
        << "a\u2028b\none\u2028two\nq\u2028r\nh\u2028i\nx\u2028y\n"
        << "**a\\\nb**\n\n1. one\\\n   two\n\n> q\\\n> r\n\n## h<br>i\n\n```\nx\ny\n```\n"
        << "<p><strong>a<br>b</strong></p>\n<ol>\n<li>one<br>two</li>\n</ol>\n"
           "<blockquote>\n<p>q<br>r</p>\n</blockquote>\n<h2>h<br>i</h2>\n"
           "<pre><code>x\ny</code></pre>\n";
    // A target with a space or a parenthesis is put in angle brackets, a backslash before '*' is
    // doubled, and angle brackets inside the brackets are escaped. HTML escapes only '<' and '>'
    // there.
    QTest::newRow("link targets that need angle brackets or escapes")
        << R"x([{"insert":"a","attributes":{"link":"https://e.com/a b"}},{"insert":" "},
               {"insert":"b","attributes":{"link":"x(y"}},{"insert":" "},
               {"insert":"c","attributes":{"link":"C:\\dir\\*"}},{"insert":" "},
               {"insert":"d","attributes":{"link":"<x>"}},{"insert":"\n"},
               {"insert":{"image":"my image.png"}},{"insert":"\n"}])x"
        << "a b c d\n\n"
        << "[a](<https://e.com/a b>) [b](<x(y>) [c](C:\\dir\\\\*) [d](<\\<x\\>>)\n\n"
           "![](<my image.png>)\n"
        << "<p><a href=\"https://e.com/a b\">a</a> <a href=\"x(y\">b</a> "
           "<a href=\"C:\\dir\\*\">c</a> <a href=\"&lt;x&gt;\">d</a></p>\n"
           "<p><img src=\"my image.png\" alt=\"\"></p>\n";
    // A language with a backtick cannot follow a backtick fence, so a tilde fence is used, one
    // longer than the "~~~" in the code: four tildes.
    QTest::newRow("a code block whose language holds a backtick gets a tilde fence")
        << R"x([{"insert":"x"},{"insert":"\n","attributes":{"code-block":"a`b"}},
               {"insert":"~~~"},{"insert":"\n","attributes":{"code-block":"a`b"}}])x"
        << "x\n~~~\n"
        << "~~~~a`b\nx\n~~~\n~~~~\n"
        << "<pre><code class=\"language-a`b\">x\n~~~</code></pre>\n";
}

void TestDeltaConverter::convertsBody()
{
    QFETCH(QString, body);
    QFETCH(QString, plain);
    QFETCH(QString, markdown);
    QFETCH(QString, html);

    // The same parsed ops feed all three converters.
    const QJsonArray ops = opsOf(body);
    QCOMPARE(DeltaConverter::toPlainText(ops), plain);
    QCOMPARE(DeltaConverter::toMarkdown(ops), markdown);
    // Rows give only the part between the fixed wrapper strings.
    QCOMPARE(DeltaConverter::toHtml(ops), HtmlStart + html + HtmlEnd);
}

void TestDeltaConverter::plainTextOfStoredBody_data()
{
    // This overload takes the stored body as a string, not parsed ops.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plain");

    // An empty string gives empty text.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("Delta array")
        << R"([{"insert":"Hi"},{"insert":{"divider":"hr"}},{"insert":"\n"}])"
        << "Hi\n";
    // Text that does not parse, a JSON object, and a truncated array all come back exactly as
    // stored.
    QTest::newRow("text that is not JSON comes back unchanged") << "just text\n[x]"
                                                                << "just text\n[x]";
    QTest::newRow("JSON object comes back unchanged") << R"({"insert":"a"})"
                                                      << R"({"insert":"a"})";
    QTest::newRow("truncated array comes back unchanged") << R"([{"insert":"a"})"
                                                          << R"([{"insert":"a"})";
}

void TestDeltaConverter::plainTextOfStoredBody()
{
    QFETCH(QString, body);
    QFETCH(QString, plain);
    QCOMPARE(DeltaConverter::toPlainText(body), plain);
}

void TestDeltaConverter::htmlNamesTheLanguageOfTheLocale_data()
{
    // The expected lang tag per locale: Brazil gives "pt" while Portugal gives "pt-PT", and China
    // gives "zh".
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");

    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "de";
    QTest::newRow("Brazilian Portuguese") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "pt";
    QTest::newRow("Portuguese of Portugal")
        << QLocale(QLocale::Portuguese, QLocale::Portugal) << "pt-PT";
    QTest::newRow("Simplified Chinese") << QLocale(QLocale::Chinese, QLocale::China) << "zh";
}

void TestDeltaConverter::htmlNamesTheLanguageOfTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, language);

    // The default locale is read at conversion time, so it is set just before converting.
    QLocale::setDefault(locale);
    const QString html = DeltaConverter::toHtml(opsOf(R"([{"insert":"a\n"}])"));
    // English is restored before the check, so a failing row cannot leave its locale on for later
    // rows or slots.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(html.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\">\n").arg(language)),
             qPrintable(html));
}

// No application object is created; the converters run without one.
QTEST_APPLESS_MAIN(TestDeltaConverter)
#include "tst_deltaconverter.moc"
