// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"
#include "document/converters/htmltodelta.h"
#include "document/converters/markdownbuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// Serialises ops without whitespace so that a read body and an expected body can be compared as
// strings, and QCOMPARE prints both sides in full when they differ.
QString compact(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// Expected bodies are written by hand; reading and writing them again puts their keys in
// the order the reader writes them. "\u2028" in them is a line break (Shift+Enter).
QString canonical(QString body)
{
    body.replace(QLatin1String("\\u2028"), QString(QChar(QChar::LineSeparator)));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // A malformed expected body stops the whole run. Otherwise it would parse to an empty array
    // and fail with a misleading difference.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("expected body is not a JSON array: %s", qPrintable(body));
    // Writing the parsed array out again removes the hand-written spacing and line breaks. The
    // comparison then depends only on content and on the order QJsonObject gives its keys.
    return compact(document.array());
}

/// The words of a text: its runs of letters and digits.
QStringList wordsOf(const QString &text)
{
    // The pattern is static so it compiles once. \p{L} and \p{N} are the Unicode letter and number
    // classes, so any punctuation, markup sign or space splits words: "snake_case_name, 2*3" gives
    // snake, case, name, 2, 3.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QStringList words;
    // globalMatch yields non-overlapping matches left to right, so the list keeps the text's word
    // order, which keepsEveryWord relies on.
    for (auto it = word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

/// The characters of a body: its text and the text of its tables' cells, each cell after
/// `beforeCell`.
QString charactersOf(const QJsonArray &ops, QChar beforeCell = u'|')
{
    // The cells' text is appended after the body's plain text. A changed cell therefore changes
    // the result even if the plain text leaves tables out.
    QString text = DeltaConverter::toPlainText(ops);
    for (const QJsonValue &op : ops) {
        // A table op carries its grid as a JSON string under insert.table, not as a nested object.
        // For any other op the value is an empty string, which parses to no cells, so the inner
        // loops run zero times.
        const QString table = op.toObject().value("insert").toObject().value("table").toString();
        for (const QJsonValue &row :
             QJsonDocument::fromJson(table.toUtf8()).object().value("cells").toArray()) {
            // Each row is an array of cells and each cell is itself a delta array. With the
            // default '|', cells A and B add "|A|B", so text moving from one cell to another
            // changes the string. keepsEveryWord passes a space so cells only part words.
            for (const QJsonValue &cell : row.toArray())
                text += beforeCell + DeltaConverter::toPlainText(cell.toArray());
        }
    }
    // The order is the body's text first, then every table's cells in op order and row order.
    return text;
}

} // namespace

/**
 * Markdown read into note bodies: CommonMark with GitHub's tables, task items,
 * strike-through and bare links, as other programs (Joplin and Markdown note apps) write
 * it. Cases follow what the CommonMark reference renderer makes of them, for what a body
 * can hold.
 */
class TestMarkdownReader : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each _data function first, then runs its test once per row.
    // failedReadKeepsTheText has no data function and runs once.
    void readsMarkdown_data();
    void readsMarkdown();
    void readsTables_data();
    void readsTables();
    void keepsEveryWord_data();
    void keepsEveryWord();
    void failedReadKeepsTheText();
};

// Each row gives Markdown input and the body expected from it, written as JSON by hand.
// readsMarkdown passes the body through canonical, so key order and spacing in these strings do
// not matter.
void TestMarkdownReader::readsMarkdown_data()
{
    // The column names and types must match the QFETCH calls in readsMarkdown, or QtTest fails the
    // row.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("body");

    // Inline HTML: a tag that is never closed takes no text with it.
    QTest::newRow("line break tags in any spelling")
        << "a<br>b<BR/>c<br />d</br>e"
        << R"([{"insert":"a\u2028b\u2028c\u2028d\u2028e"},{"insert":"\n"}])";
    // A break tag becomes U+2028 inside the same insert, not a new line op. So "second line."
    // stays in the first paragraph, and "two" stays in the first bullet, whose closing newline
    // alone carries the list attribute.
    QTest::newRow("text after a line break tag, in lists and paragraphs, stays")
        << "First line<br>second line.\n\nMore text.\n\n- one<br>two\n- three\n"
        << R"([{"insert":"First line\u2028second line."},{"insert":"\n"},
               {"insert":"More text."},{"insert":"\n"},
               {"insert":"one\u2028two"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"three"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    // None of these names a format the body holds, so each is kept character for character,
    // including the span and its style attribute. The expected JSON escapes that attribute's
    // quotes inside the insert.
    QTest::newRow("tags a note cannot hold stay as written")
        << "Returns a List<String> of names.\n\nx<y and y>z\n\nPress <Enter> to go on, "
           "<span style=\"color:red\">red</span>."
        << R"([{"insert":"Returns a List<String> of names."},{"insert":"\n"},
               {"insert":"x<y and y>z"},{"insert":"\n"},
               {"insert":"Press <Enter> to go on, <span style=\"color:red\">red</span>."},
               {"insert":"\n"}])";
    // Each tag maps to one attribute; s and del both give strike. The href's &amp; is decoded, so
    // the link attribute holds a plain ampersand.
    QTest::newRow("tags the note can hold take effect")
        << "<b>b</b> <i>i</i> <u>u</u> <s>s</s> <del>d</del> <code>c</code> "
           "<a href=\"https://e.com/?a=1&amp;b=2\">l</a>"
        << R"([{"insert":"b","attributes":{"bold":true}},{"insert":" "},
               {"insert":"i","attributes":{"italic":true}},{"insert":" "},
               {"insert":"u","attributes":{"underline":true}},{"insert":" "},
               {"insert":"s","attributes":{"strike":true}},{"insert":" "},
               {"insert":"d","attributes":{"strike":true}},{"insert":" "},
               {"insert":"c","attributes":{"code":true}},{"insert":" "},
               {"insert":"l","attributes":{"link":"https://e.com/?a=1&b=2"}},{"insert":"\n"}])";
    // The unclosed b formats only "b", because the blank line ends its paragraph and "c" is plain.
    // The </i> that closes nothing is kept as literal text.
    QTest::newRow("an unclosed tag holds to the end of its paragraph; a stray closing tag stays")
        << "a <b>b\n\nc </i> d"
        << R"([{"insert":"a "},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"},
               {"insert":"c </i> d"},{"insert":"\n"}])";
    // An src in the attachment scheme gives an attachment embed. The unquoted src=x gives an image
    // embed. Width and empty alt are dropped, and each embed is followed by its own newline op.
    QTest::newRow("an image tag with its size, alone on its line, is an image")
        << "<img src=\"zentrio-notes://attachment/9b2e\" alt=\"\" width=\"300\">\n\n<img src=x>"
        << R"([{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/9b2e"}},
               {"insert":"\n"},{"insert":{"image":"x"}},{"insert":"\n"}])";
    // The div opens an HTML block that ends at the blank line, so p and b inside it are read as
    // HTML: "One " plain, "two" bold. "*after*" below the blank line is Markdown italic.
    QTest::newRow("an HTML block is read as HTML, the Markdown after it as Markdown")
        << "<div>\n<p>One <b>two</b></p>\n</div>\n\n*after*"
        << R"([{"insert":"One "},{"insert":"two","attributes":{"bold":true}},{"insert":"\n"},
               {"insert":"after","attributes":{"italic":true}},{"insert":"\n"}])";

    // An HTML block is the note's own text: a browser shows all of it but scripts and
    // style sheets.
    QTest::newRow("side bars, page headers and footers and navigation in HTML blocks stay")
        << "<aside>\nImportant aside words\n</aside>\n\n<header>\nHead\n</header>\n\n"
           "<nav>menu</nav>\n\n<footer>\nfoot\n</footer>\n\n"
           "<div>x<script>var a;</script><style>p{}</style>y</div>"
        << R"([{"insert":"Important aside words"},{"insert":"\n"},{"insert":"Head"},
               {"insert":"\n"},{"insert":"menu"},{"insert":"\n"},{"insert":"foot"},
               {"insert":"\n"},{"insert":"xy"},{"insert":"\n"}])";
    // A tag name must start with a letter, so "<6div>", "1<2" and "< b >" open no tag and stay as
    // text inside the block.
    QTest::newRow("a less-than sign that opens no tag is text in an HTML block")
        << "<div>a <6div> b 1<2 c</div>\n\n<div>a < b > c</div>"
        << R"([{"insert":"a <6div> b 1<2 c"},{"insert":"\n"},{"insert":"a < b > c"},
               {"insert":"\n"}])";
    // U+3000 and U+2003 are not ASCII white space, so HTML space collapsing leaves them as they
    // are. &#x2003; decodes to the same em space beside an ordinary space.
    QTest::newRow("spaces that are no ASCII white space stay in an HTML block")
        << "<div>\u3000lead a\u3000b\u2003c &#x2003;d</div>"
        << R"([{"insert":"\u3000lead a\u3000b\u2003c \u2003d"},{"insert":"\n"}])";

    // A leading pair of rules is no front matter: every word stays.
    QTest::newRow("rule, setext heading, paragraph")
        << "---\nFoo\n---\nBar"
        << R"([{"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":"Foo"},{"insert":"\n","attributes":{"header":2}},
               {"insert":"Bar"},{"insert":"\n"}])";
    // The first --- is a rule because no paragraph stands above it. "title: x" followed by --- is
    // a setext heading of level 2, so the would-be metadata keeps its words as a heading.
    QTest::newRow("what looks like front matter is read as Markdown")
        << "---\ntitle: x\n---\n# T"
        << R"([{"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":"title: x"},{"insert":"\n","attributes":{"header":2}},
               {"insert":"T"},{"insert":"\n","attributes":{"header":1}}])";

    // Emphasis as CommonMark reads it.
    QTest::newRow("underscores and asterisks: italic and bold, never underline")
        << "_x_ __y__ *z* **w** ***v***"
        << R"([{"insert":"x","attributes":{"italic":true}},{"insert":" "},
               {"insert":"y","attributes":{"bold":true}},{"insert":" "},
               {"insert":"z","attributes":{"italic":true}},{"insert":" "},
               {"insert":"w","attributes":{"bold":true}},{"insert":" "},
               {"insert":"v","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])";
    // An underscore inside a word cannot open or close emphasis, and a "*" with spaces on both
    // sides flanks nothing. "__init__" opens after a space and closes before a comma, so "init" is
    // bold; " ** x" stays.
    QTest::newRow("markers inside words and beside spaces stay text")
        << "snake_case_name, 2*3 and a * b, __init__ ** x"
        << R"([{"insert":"snake_case_name, 2*3 and a * b, "},
               {"insert":"init","attributes":{"bold":true}},{"insert":" ** x"},
               {"insert":"\n"}])";
    // The bold run nested in the italic one carries both attributes. Two tildes and one tilde both
    // strike, and a tilde between spaces stays text.
    QTest::newRow("nested emphasis and strike-through by two tildes or one, as GitHub reads it")
        << "*a **b** c* ~~s~~ ~t~ a ~ b"
        << R"([{"insert":"a ","attributes":{"italic":true}},
               {"insert":"b","attributes":{"bold":true,"italic":true}},
               {"insert":" c","attributes":{"italic":true}},{"insert":" "},
               {"insert":"s","attributes":{"strike":true}},{"insert":" "},
               {"insert":"t","attributes":{"strike":true}},{"insert":" a ~ b"},{"insert":"\n"}])";
    QTest::newRow("escapes and character references")
        << "\\*not\\* \\# 1984\\. \\\\server &copy; &#35; &#x41; &nosuch; AT&T"
        << R"([{"insert":"*not* # 1984. \\server © # A &nosuch; AT&T"},{"insert":"\n"}])";
    // A two-backtick fence may hold a single backtick. One space is stripped from each end only
    // when both ends have one, so "` `` `" gives "``". Markup and tags inside a span stay literal.
    QTest::newRow("code spans: longer fences, spaces, and markup inside stays")
        << "`` a`b `` `**x**` ` `` ` `<b>`"
        << R"([{"insert":"a`b","attributes":{"code":true}},{"insert":" "},
               {"insert":"**x**","attributes":{"code":true}},{"insert":" "},
               {"insert":"``","attributes":{"code":true}},{"insert":" "},
               {"insert":"<b>","attributes":{"code":true}},{"insert":"\n"}])";
    QTest::newRow("names of character references HTML 4 did not have")
        << "&ngE; &HilbertSpace; &bne; &fjlig; &#x1F600; &#0; &nosuchname;"
        << "[{\"insert\":\"\u2267\u0338 \u210B =\u20E5 fj \U0001F600 \uFFFD &nosuchname;\"},"
           "{\"insert\":\"\\n\"}]";
    // Labels match after full Unicode case folding: U+1E9E folds to "ss" and matches [SS], and
    // "Straße" folds to "strasse" and matches [STRASSE]. Definition lines leave no text.
    QTest::newRow("a reference label matches whatever its letters' case, folded fully")
        << "[\u1E9E] [Stra\u00DFe]\n\n[SS]: /ss\n[STRASSE]: /street"
        << R"([{"insert":"\u1E9E","attributes":{"link":"/ss"}},{"insert":" "},
               {"insert":"Stra\u00DFe","attributes":{"link":"/street"}},{"insert":"\n"}])";
    // A backtick run needs a closing run of the same length, so the single and the double backtick
    // never pair and both stay literal.
    QTest::newRow("lone backticks are text") << "a ` b `` c"
                                             << R"([{"insert":"a ` b `` c"},{"insert":"\n"}])";

    // Line breaks stay in their paragraph or item.
    QTest::newRow("hard breaks: two spaces and a backslash; a soft break is a space")
        << "foo  \nbar\\\nbaz\nqux"
        << R"([{"insert":"foo\u2028bar\u2028baz qux"},{"insert":"\n"}])";
    // In C++, "\\\n" is a backslash before a newline, which is a hard break. "  b" is indented to
    // the item's content, so the break and "b" stay in the first bullet.
    QTest::newRow("hard break in a list item stays in the item")
        << "- a\\\n  b\n- c"
        << R"([{"insert":"a\u2028b"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}}])";

    // Quotes keep what they hold, on the same lines.
    QTest::newRow("quote holding a list")
        << "> - a\n> - b\n>\n> 1. c\n>    - d"
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"blockquote":true,"list":"bullet"}},
               {"insert":"b"},{"insert":"\n","attributes":{"blockquote":true,"list":"bullet"}},
               {"insert":"c"},{"insert":"\n","attributes":{"blockquote":true,"list":"ordered"}},
               {"insert":"d"},{"insert":"\n","attributes":{"blockquote":true,"indent":1,"list":"bullet"}}])";
    // The heading, code and rule each keep blockquote on their newline. "lazy" has no ">", but it
    // continues the open paragraph and joins it with a space. "> > deep" nests a quote, yet the
    // body marks only blockquote true, with no depth.
    QTest::newRow("quote holding a heading, code and a rule; lazy and nested lines")
        << "> # h\n> ```js\n> x\n> ```\n> ---\n> a\nlazy\n> > deep"
        << R"([{"insert":"h"},{"insert":"\n","attributes":{"blockquote":true,"header":1}},
               {"insert":"x"},{"insert":"\n","attributes":{"blockquote":true,"code-block":"js"}},
               {"insert":{"divider":"hr"}},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"a lazy"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"deep"},{"insert":"\n","attributes":{"blockquote":true}}])";

    // Lists.
    QTest::newRow("empty items stay items")
        << "- a\n-\n- b\n- \n- c"
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    // The fence opens inside the item, so only its first code line carries the bullet and later
    // lines are code alone. "-" plus five spaces makes the item's content indented code, which
    // gives code-block true with bullet.
    QTest::newRow("code block that opens a list item")
        << "- ```sh\n  make\n  make install\n  ```\n- b\n-     indented"
        << R"([{"insert":"make"},{"insert":"\n","attributes":{"code-block":"sh","list":"bullet"}},
               {"insert":"make install"},{"insert":"\n","attributes":{"code-block":"sh"}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"indented"},{"insert":"\n","attributes":{"code-block":true,"list":"bullet"}}])";
    // Each two spaces of indent adds one level, giving indent 1 and 2. "3." and "4)" both become
    // ordered lines and their start numbers are not kept. [x] and [X] give checked and [ ] gives
    // unchecked, even after a number.
    QTest::newRow("nested bullets as Joplin writes them keep their levels; numbered and task items")
        << "- First\n- Second\n  - Nested A\n    - Deeper\n- Third\n\n3. Step\n4) Other\n\n"
           "- [x] done\n- [ ] open\n  - [X] nested\n1. [ ] numbered task"
        << R"([{"insert":"First"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"Second"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"Nested A"},{"insert":"\n","attributes":{"indent":1,"list":"bullet"}},
               {"insert":"Deeper"},{"insert":"\n","attributes":{"indent":2,"list":"bullet"}},
               {"insert":"Third"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"Step"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"Other"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},
               {"insert":"open"},{"insert":"\n","attributes":{"list":"unchecked"}},
               {"insert":"nested"},{"insert":"\n","attributes":{"indent":1,"list":"checked"}},
               {"insert":"numbered task"},{"insert":"\n","attributes":{"list":"unchecked"}}])";
    // "b" follows a blank line but is indented to the item's content, so it is a second paragraph
    // of the item. In the body it becomes a plain line; only each item's first paragraph is a list
    // line.
    QTest::newRow("an item's later paragraphs are lines of their own")
        << "- a\n\n  b\n- c"
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"b"},{"insert":"\n"},
               {"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}}])";

    // Links and images.
    QTest::newRow("image whose alt text holds emphasis is one image")
        << "![*foo* bar](/url \"title\") and ![](zentrio-notes://attachment/abc)"
        << R"([{"insert":{"image":"/url"}},{"insert":" and "},
               {"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/abc"}},
               {"insert":"\n"}])";
    // Angle brackets allow a space. "x\(y" unescapes to x(y and balanced parentheses need no
    // escape. The C++ "C:\\\\dir" is C:\\dir in Markdown and C:\dir as a link. The full [f][ref]
    // and the shortcut [ref] both resolve, and the title is dropped.
    QTest::newRow("link targets with spaces, parentheses, backslashes and references")
        << "[a](<https://e.com/a b>) [b](x\\(y) [c](x(y)z) [d](C:\\\\dir) [e](?a=1&amp;b=2) "
           "[f][ref] [ref]\n\n[ref]: https://e.com/r 'title'"
        << R"([{"insert":"a","attributes":{"link":"https://e.com/a b"}},{"insert":" "},
               {"insert":"b","attributes":{"link":"x(y"}},{"insert":" "},
               {"insert":"c","attributes":{"link":"x(y)z"}},{"insert":" "},
               {"insert":"d","attributes":{"link":"C:\\dir"}},{"insert":" "},
               {"insert":"e","attributes":{"link":"?a=1&b=2"}},{"insert":" "},
               {"insert":"f","attributes":{"link":"https://e.com/r"}},{"insert":" "},
               {"insert":"ref","attributes":{"link":"https://e.com/r"}},{"insert":"\n"}])";
    QTest::newRow("autolinks and bare addresses, percent-encoding kept")
        << "<https://e.com/x%2Fy> <me@e.com> see www.e.com/a_b. or https://e.com/x%2Fy, "
           "mail to me@e.com."
        << R"([{"insert":"https://e.com/x%2Fy","attributes":{"link":"https://e.com/x%2Fy"}},
               {"insert":" "},{"insert":"me@e.com","attributes":{"link":"mailto:me@e.com"}},
               {"insert":" see "},
               {"insert":"www.e.com/a_b","attributes":{"link":"http://www.e.com/a_b"}},
               {"insert":". or "},
               {"insert":"https://e.com/x%2Fy","attributes":{"link":"https://e.com/x%2Fy"}},
               {"insert":", mail to "},
               {"insert":"me@e.com","attributes":{"link":"mailto:me@e.com"}},
               {"insert":"."},{"insert":"\n"}])";

    // Lines that open with a space other than a space or tab keep it: Japanese paragraphs
    // open with an ideographic space.
    QTest::newRow(
        "paragraph, item, heading and quote opening with a no-break, em or ideographic space")
        << "\u00A0a\n\n- \u2003b\n\n# \u3000c\n\n> \u3000d\n\n\u3000\u65E5\u672C"
        << R"([{"insert":"\u00A0a"},{"insert":"\n"},
               {"insert":"\u2003b"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"\u3000c"},{"insert":"\n","attributes":{"header":1}},
               {"insert":"\u3000d"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"\u3000\u65E5\u672C"},{"insert":"\n"}])";

    // Code blocks.
    QTest::newRow("a fence's language is the first word of its info string")
        << "```ruby startline=3 $%@#$\nputs 1\n```\n~~~ c++ {.numbered}\nx;\n~~~"
        << R"([{"insert":"puts 1"},{"insert":"\n","attributes":{"code-block":"ruby"}},
               {"insert":"x;"},{"insert":"\n","attributes":{"code-block":"c++"}}])";
    // Tabs advance to the next multiple of four columns. After "-", one column serves as the
    // marker's space and the remaining six exceed the four of indented code by two, giving "
    // foo". "1.\t    bar" likewise leaves " bar".
    QTest::newRow("a tab after a list marker leaves the item's code indented")
        << "-\t\tfoo\n\n1.\t    bar"
        << R"([{"insert":"  foo"},{"insert":"\n","attributes":{"code-block":true,"list":"bullet"}},
               {"insert":" bar"},{"insert":"\n","attributes":{"code-block":true,"list":"ordered"}}])";
    // Only a tilde fence may have a backtick in its info string, so the language is "a`b". The
    // HTML comment inside the code stays literal.
    QTest::newRow("tilde fence whose info string holds a backtick")
        << "~~~a`b\nx <!-- note --> y\n~~~\nafter"
        << R"([{"insert":"x <!-- note --> y"},{"insert":"\n","attributes":{"code-block":"a`b"}},
               {"insert":"after"},{"insert":"\n"}])";
    // A blank line inside the fence is an empty code line, and "# y" is no heading there. Four
    // spaces give code without a language. A fence with no lines still yields one empty code line,
    // so the block is not lost.
    QTest::newRow("fenced code keeps blank lines and markup; indented code; empty fence")
        << "```py\nx = 1\n\n# y\n```\n\n    z\n\n```\n```"
        << R"([{"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":"py"}},
               {"insert":"\n","attributes":{"code-block":"py"}},
               {"insert":"# y"},{"insert":"\n","attributes":{"code-block":"py"}},
               {"insert":"z"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"\n","attributes":{"code-block":true}}])";
    // Tabs inside code stay tabs. When a fence's indent removes only part of a tab, the rest
    // becomes spaces: "\tx" under a two-space fence gives "  x". "\t\tindented" loses one tab to
    // the four-column code indent.
    QTest::newRow("tabs in code stay tabs; only the fence's and the container's indentation goes")
        << "```go\nfunc f() {\n\treturn\n}\n```\n\n  ```\n\tx\n  \ty\n  ```\n\n- ```\n  \tz\n  "
           "```\n\n    \tw\n\n> ```\n>\t\tq\n> ```\n\n\t\tindented\n"
        << R"([{"insert":"func f() {"},{"insert":"\n","attributes":{"code-block":"go"}},
               {"insert":"\treturn"},{"insert":"\n","attributes":{"code-block":"go"}},
               {"insert":"}"},{"insert":"\n","attributes":{"code-block":"go"}},
               {"insert":"  x"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"\ty"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"\tz"},{"insert":"\n","attributes":{"code-block":true,"list":"bullet"}},
               {"insert":"  w"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"  \tq"},{"insert":"\n","attributes":{"blockquote":true,"code-block":true}},
               {"insert":"\tindented"},{"insert":"\n","attributes":{"code-block":true}}])";
    // CR is not kept. The empty line becomes an empty code line, and a line holding just a tab
    // keeps that tab rather than being trimmed to nothing.
    QTest::newRow("a code line of nothing but a tab, with CRLF line ends")
        << "```make\r\nall:\r\n\r\n\t\r\n\tcc -o a a.c\r\n```\r\n"
        << R"([{"insert":"all:"},{"insert":"\n","attributes":{"code-block":"make"}},
               {"insert":"\n","attributes":{"code-block":"make"}},
               {"insert":"\t"},{"insert":"\n","attributes":{"code-block":"make"}},
               {"insert":"\tcc -o a a.c"},{"insert":"\n","attributes":{"code-block":"make"}}])";
    // The explicit length of 48 bytes covers the whole literal, so reading does not stop at the
    // first embedded NUL. Each NUL becomes exactly one U+FFFD in code, text, a code span, a link
    // target and an HTML block.
    QTest::newRow("a NUL is the replacement character once, wherever it stands")
        << QString::fromUtf8("```\na\0b\n```\n\nc\0d `e\0f` [g](h\0i)\n\n<div>j\0k</div>\n", 48)
        << R"([{"insert":"a\uFFFDb"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"c\uFFFDd "},{"insert":"e\uFFFDf","attributes":{"code":true}},
               {"insert":" "},{"insert":"g","attributes":{"link":"h\uFFFDi"}},{"insert":"\n"},
               {"insert":"j\uFFFDk"},{"insert":"\n"}])";
    // With no closing fence, the code block takes every following line to the end, including the
    // blank one, as code lines.
    QTest::newRow("an unclosed fence runs to the end")
        << "```\na\n\nb"
        << R"([{"insert":"a"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"\n","attributes":{"code-block":true}},
               {"insert":"b"},{"insert":"\n","attributes":{"code-block":true}}])";

    // A table's header row has as many cells as its delimiter row; other lines are text.
    QTest::newRow("a header row with more cells than its delimiter row is no table")
        << "| abc | def |\n| --- |\n| bar |\n\n| Name | Price | Note |\n|---|---|\n| a | 1 | x |"
        << R"([{"insert":"| abc | def | | --- | | bar |"},{"insert":"\n"},
               {"insert":"| Name | Price | Note | |---|---| | a | 1 | x |"},{"insert":"\n"}])";
    // "| x |" has one cell against two delimiters. The quoted item's header has two cells against
    // one, so its three lines join as one item line. An unescaped pipe inside a code span still
    // parts header cells, which gives three cells against two.
    QTest::newRow("a header row with fewer cells, in a quoted item, or parted by a code span")
        << "| x |\n|---|---|\n| | y |\n\n> - | a | b |\n>   |---|\n>   | c |\n\n"
           "| `p|q` | r |\n|---|---|\n| s | t |"
        << R"([{"insert":"| x | |---|---| | | y |"},{"insert":"\n"},
               {"insert":"| a | b | |---| | c |"},
               {"insert":"\n","attributes":{"blockquote":true,"list":"bullet"}},
               {"insert":"| "},{"insert":"p|q","attributes":{"code":true}},
               {"insert":" | r | |---|---| | s | t |"},{"insert":"\n"}])";

    // Headings and rules.
    QTest::newRow("ATX and setext headings, closing hashes, rules")
        << "# One #\n## Two ##   \n###### Six\n####### seven\n\nTitle\n=====\n\n***\n- - -\n___"
        << R"([{"insert":"One"},{"insert":"\n","attributes":{"header":1}},
               {"insert":"Two"},{"insert":"\n","attributes":{"header":2}},
               {"insert":"Six"},{"insert":"\n","attributes":{"header":6}},
               {"insert":"####### seven"},{"insert":"\n"},
               {"insert":"Title"},{"insert":"\n","attributes":{"header":1}},
               {"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":{"divider":"hr"}},{"insert":"\n"}])";
    // A lone CR ends a line just as CRLF does. A leading tab counts as four columns, which makes
    // indented code, and a tab after "-" is the marker's space.
    QTest::newRow("CRLF and CR line ends, tabs")
        << "# T\r\n\r\n\tcode\r\n\r\n-\ta\r- b\r\n"
        << R"([{"insert":"T"},{"insert":"\n","attributes":{"header":1}},
               {"insert":"code"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    // Cases that Joplin notes hold: strike tags, images without alt text (attachments).
    QTest::newRow("heading and inline formats of Joplin's Markdown basics")
        << "# T\n\nHello **world** *it* _u_ __b__ ~~s~~ `c` [l](https://e.com/x%2Fy)\n"
        << R"([{"insert":"T"},{"insert":"\n","attributes":{"header":1}},
               {"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":" "},
               {"insert":"it","attributes":{"italic":true}},{"insert":" "},
               {"insert":"u","attributes":{"italic":true}},{"insert":" "},
               {"insert":"b","attributes":{"bold":true}},{"insert":" "},
               {"insert":"s","attributes":{"strike":true}},{"insert":" "},
               {"insert":"c","attributes":{"code":true}},{"insert":" "},
               {"insert":"l","attributes":{"link":"https://e.com/x%2Fy"}},{"insert":"\n"}])";
    // "q" and "r" form one paragraph joined by a space. The bare ">" parts it from "s", and each
    // quoted paragraph becomes its own blockquote line.
    QTest::newRow("quote, fenced code with its language, indented code, rule")
        << "> q\n> r\n>\n> s\n\n```py\nx = 1\n\ny\n```\n\n    z\n\n---\n\nend\n"
        << R"([{"insert":"q r"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"s"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":"py"}},
               {"insert":"\n","attributes":{"code-block":"py"}},
               {"insert":"y"},{"insert":"\n","attributes":{"code-block":"py"}},
               {"insert":"z"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":"end"},{"insert":"\n"}])";
    // <strike> gives strike just as <del> does.
    QTest::newRow("HTML strike tags in Markdown are struck")
        << "a <del>b</del> <strike>c</strike>"
        << R"([{"insert":"a "},{"insert":"b","attributes":{"strike":true}},{"insert":" "},
               {"insert":"c","attributes":{"strike":true}},{"insert":"\n"}])";
    // Inside a code span or fenced code, tags are literal text; the same del tag outside them
    // strikes.
    QTest::newRow("strike tags in code spans and fenced code stay as written")
        << "`<del>a</del>` <del>b</del>\n\n```\n<strike>c</strike>\n```\n"
        << R"([{"insert":"<del>a</del>","attributes":{"code":true}},{"insert":" "},
               {"insert":"b","attributes":{"strike":true}},{"insert":"\n"},
               {"insert":"<strike>c</strike>"},{"insert":"\n","attributes":{"code-block":true}}])";
    // An image with empty alt text is still an image embed and not an empty link.
    QTest::newRow("image without alt text") << "![](x.png)"
                                            << R"([{"insert":{"image":"x.png"}},{"insert":"\n"}])";
    // The title after the attachment URL is dropped. "![][r]" resolves through the definition
    // below it to an image embed of y.png.
    QTest::newRow("attachment image without alt text, with a title, and by reference")
        << "a ![](zentrio-notes://attachment/abc \"t\") b ![][r]\n\n[r]: y.png\n"
        << R"([{"insert":"a "},{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/abc"}},
               {"insert":" b "},{"insert":{"image":"y.png"}},{"insert":"\n"}])";
    // "    ![](b.png)" after a blank line is indented past the item's two columns, so it is the
    // item's second paragraph. It comes out as a plain line holding the image.
    QTest::newRow("image without alt text in a list item and in its next paragraph")
        << "- one ![](a.png)\n\n    ![](b.png)\n"
        << R"([{"insert":"one "},{"insert":{"image":"a.png"}},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":{"image":"b.png"}},{"insert":"\n"}])";
    // Indented code cannot interrupt a paragraph, so the indented line continues "text" and joins
    // it with a space.
    QTest::newRow("image without alt text on an indented line that runs on from a paragraph")
        << "text\n    ![](a.png)\n"
        << R"([{"insert":"text "},{"insert":{"image":"a.png"}},{"insert":"\n"}])";
    // In C++, "\\![](b)" is \![](b), so the "!" is literal and "[](b)" is a link with no text,
    // which adds nothing. The x delimiter is needed because the body contains )", which would end
    // R"(.
    QTest::newRow("empty alt text in code spans, fenced and indented code stays as written")
        << "`![](a.png)` \\![](b)\n\n```\n![](c.png)\n```\n\n    ![](d.png)\n"
        << R"x([{"insert":"![](a.png)","attributes":{"code":true}},{"insert":" !"},
               {"insert":"\n"},
               {"insert":"![](c.png)"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"![](d.png)"},{"insert":"\n","attributes":{"code-block":true}}])x";
}

// Checks a row twice: first the exact ops against the expected body, then a round trip.
void TestMarkdownReader::readsMarkdown()
{
    QFETCH(QString, markdown);
    QFETCH(QString, body);
    const QJsonArray read = HtmlToDelta::fromMarkdown(markdown);
    QCOMPARE(compact(read), canonical(body));
    // Written out as Markdown and read again, the body is the same.
    const QString written = DeltaConverter::toMarkdown(read);
    // Writing the body as Markdown and reading it again must give equal arrays, attributes
    // included. On failure the written Markdown is printed.
    QVERIFY2(HtmlToDelta::fromMarkdown(written) == read, qPrintable(written));
}

// "cells" holds only the grid of the single table each input yields. "before" holds the ops
// expected ahead of it, where an empty string means none.
void TestMarkdownReader::readsTables_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("before");

    // Alignment colons leave no trace in the cells. "a\\|b" in C++ is a\|b, whose escaped pipe
    // gives "a|b" in the code span. Inside a cell, <br> becomes a newline op, not U+2028. The last
    // row has one cell and is padded with [] to the header's two.
    QTest::newRow("header cells are bold, once; formats and escaped pipes in cells")
        << "| A | **B** |\n|:--|--:|\n| *1* | `a\\|b` |\n| x<br>y |"
        << R"([[[{"attributes":{"bold":true},"insert":"A"}],[{"attributes":{"bold":true},"insert":"B"}]],
               [[{"attributes":{"italic":true},"insert":"1"}],[{"attributes":{"code":true},"insert":"a|b"}]],
               [[{"insert":"x"},{"insert":"\n"},{"insert":"y"}],[]]])"
        << "";
    // The escaped pipe keeps "B|C" as one header cell. The one-cell row gets an empty second cell.
    QTest::newRow("strike-through and a row shorter than the header")
        << "| A | B\\|C |\n|---|---|\n| ~~2~~ |\n"
        << R"([[[{"attributes":{"bold":true},"insert":"A"}],[{"attributes":{"bold":true},"insert":"B|C"}]],
               [[{"attributes":{"strike":true},"insert":"2"}],[]]])"
        << "";
    // The table starts on the line right after the closing fence, with no blank line between them.
    QTest::newRow("a table right after a code block has nothing stray in its first cell")
        << "```\nc\n```\n| A | B |\n|---|---|\n| 1 | 2 |"
        << R"([[[{"attributes":{"bold":true},"insert":"A"}],[{"attributes":{"bold":true},"insert":"B"}]],
               [[{"insert":"1"}],[{"insert":"2"}]]])"
        << R"([{"insert":"c"},{"insert":"\n","attributes":{"code-block":true}}])";
    QTest::newRow("a table after a quote and a paragraph")
        << "> q\n\ntext\n\n| A |\n| --- |\n| 1 |"
        << R"([[[{"attributes":{"bold":true},"insert":"A"}]],[[{"insert":"1"}]]])"
        << R"([{"insert":"q"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"text"},{"insert":"\n"}])";
    // A table written in HTML keeps its cells. Text inside the table element but outside any cell
    // becomes a paragraph before the table op.
    QTest::newRow("an HTML block's text inside a table but outside its cells goes before it")
        << "<table>text outside<tr><td>cell</td></tr></table>"
        << R"([[[{"insert":"cell"}]]])"
        << R"([{"insert":"text outside"},{"insert":"\n"}])";
}

// Builds the expected body: the "before" ops, one table embed, then the newline that closes its
// line.
void TestMarkdownReader::readsTables()
{
    QFETCH(QString, markdown);
    QFETCH(QString, cells);
    QFETCH(QString, before);

    QJsonArray expected =
        before.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(before.toUtf8()).array();
    // The table value is compared as a string inside a string, so its compact JSON, keys sorted by
    // QJsonObject, must match the reader's text exactly.
    const QJsonObject table{{"cells", QJsonDocument::fromJson(cells.toUtf8()).array()},
                            {"hasHeader", true}};
    expected.append(
        QJsonObject{{"insert", QJsonObject{{"table", QString::fromUtf8(QJsonDocument(table).toJson(
                                                         QJsonDocument::Compact))}}}});
    expected.append(QJsonObject{{"insert", "\n"}});
    const QJsonArray read = HtmlToDelta::fromMarkdown(markdown);
    QCOMPARE(compact(read), compact(expected));
    // After a Markdown round trip only the characters must match, with cell boundaries marked by
    // '|'. Formats inside cells are not compared here.
    QCOMPARE(charactersOf(HtmlToDelta::fromMarkdown(DeltaConverter::toMarkdown(read))),
             charactersOf(read));
}

// These inputs have no expected body. Each is broken, unclosed or deeply nested, and
// keepsEveryWord checks only that no word is lost.
void TestMarkdownReader::keepsEveryWord_data()
{
    QTest::addColumn<QString>("markdown");

    // The b, i and u tags never close, and span and div inside cells open tags that never close.
    QTest::newRow("unclosed tags before paragraphs, a list and a table")
        << "First line<br>second line.\n\n<b>Bold <i>never closed\n\n- item <u>one\n"
           "- item two\n\n| cell <span> a | cell b |\n|---|---|\n| c <div> | d |\n";
    QTest::newRow("tags that look like generics and comparisons")
        << "Returns a List<String> of names.\nx<y and y>z, Press <Enter>, <Ctrl+C>, a <- b.";
    QTest::newRow("divider pairs at the start") << "---\nFoo\n---\nBar\n---\nBaz";
    QTest::newRow("a table's rows right under a paragraph line") << "text\n| A |\n| --- |\n| 1 |";
    // One hundred ">" characters nest quotes one hundred deep before the words.
    QTest::newRow("a hundred nested quotes") << QString(100, QLatin1Char('>')) + " deep words";
    // Item i is indented 2*i spaces (0, 2, ..., 198), so each nests under the one before. The
    // words level0 to level99 must all survive.
    QTest::newRow("a hundred nested items") << [] {
        QString text;
        for (int i = 0; i < 100; ++i)
            text += QString(i * 2, QLatin1Char(' ')) + "- level" + QString::number(i) + "\n";
        return text;
    }();
    // Each opener here lacks its closer. The attribute quote runs into a blank line, and the tilde
    // fence is never closed.
    QTest::newRow("unmatched brackets, parentheses, fences and entities")
        << "[a [b (c ![d ``e &f; &#; <g h=\"i\n\n~~~\nj";
    // An unclosed comment must not swallow the paragraph after the blank line.
    QTest::newRow("an HTML comment that is never closed, inline")
        << "text <!-- never closed\n\nmore words";
}

// Every word of the text is in the body, in its order; nothing after a strange
// construct is lost.
void TestMarkdownReader::keepsEveryWord()
{
    QFETCH(QString, markdown);
    // The body's text, with table cells joined by spaces so that cell text forms words too.
    const QJsonArray ops = HtmlToDelta::fromMarkdown(markdown);
    const QString text = charactersOf(ops, u' ');
    // The tags that take effect are no words of the text; a line break parts two words.
    static const QRegularExpression effectTags(QStringLiteral("</?(b|i|u|s|br)\\b[^>]*>"));
    const QStringList read = wordsOf(text);
    qsizetype at = 0;
    // Matched tags become spaces, so "line<br>second" yields two words. The copy leaves markdown
    // unmodified.
    for (const QString &word : wordsOf(QString(markdown).replace(effectTags, " "))) {
        // A subsequence check: "at" only moves forward. Read words may include extras, but each
        // source word must appear after the previous one's match. Expected [a, b] passes against
        // [x, a, y, b] and fails against [b, a].
        while (at < read.size() && read.at(at) != word)
            ++at;
        QVERIFY2(at < read.size(),
                 qPrintable(QStringLiteral("\"%1\" is missing from %2").arg(word, compact(ops))));
        // Moving past the match means a repeated word needs a second occurrence in the body.
        ++at;
    }
}

// Should md4c fail partway (it runs out of memory), the body is the text as it is, line by
// line, never the part read before the failure taken for the whole.
void TestMarkdownReader::failedReadKeepsTheText()
{
    // Takes md_parse's parameters and, having no captures, converts to a function pointer. It
    // delivers a document and one paragraph, never leaves the document block, and returns nonzero.
    const auto failing = [](const MD_CHAR *, MD_SIZE, const MD_PARSER *parser, void *self) {
        parser->enter_block(MD_BLOCK_DOC, nullptr, self);
        parser->enter_block(MD_BLOCK_P, nullptr, self);
        // sizeof counts the terminating NUL, so subtracting one passes the seven letters only.
        const char text[] = "partial";
        parser->text(MD_TEXT_NORMAL, text, MD_SIZE(sizeof(text) - 1), self);
        parser->leave_block(MD_BLOCK_P, nullptr, self);
        return -1;
    };
    bool ok = true;
    // The input mixes CRLF and LF. Its text contains "partial", so the result must not be the
    // paragraph delivered before the failure.
    const QJsonArray body =
        MarkdownReader::readBody(QStringLiteral("# Title\r\n\n**partial** and more"), &ok, failing);
    // ok starts true, so this proves readBody sets it false on failure.
    QVERIFY(!ok);
    // Each source line becomes one plain line with its markup kept literal, and the empty line
    // stays an empty line.
    QCOMPARE(compact(body), canonical(R"([{"insert":"# Title"},{"insert":"\n"},{"insert":"\n"},
                                          {"insert":"**partial** and more"},{"insert":"\n"}])"));

    // Starting from false proves fromMarkdown sets ok to true on success.
    ok = false;
    HtmlToDelta::fromMarkdown(QStringLiteral("# Title"), &ok);
    QVERIFY(ok);
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestMarkdownReader)
#include "tst_markdownreader.moc"
