// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"
#include "document/converters/htmltodelta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Serializes ops as one-line JSON, so failure messages stay readable and whole bodies can be
// compared as strings.
QString compact(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// Parses a test body written as a JSON array of ops; the body is taken by value because it is
// edited before parsing.
QJsonArray opsOf(QString body)
{
    body.replace(QLatin1String("\\u2028"), QString(QChar(QChar::LineSeparator)));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // A body that is not valid JSON or not an array stops the whole test run through qFatal,
    // rather than failing one row, since it is a mistake in the test itself.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("test body is not a JSON array: %s", qPrintable(body));
    return document.array();
}

/// A table embed's op, its text made from the rows given as JSON.
QString tableOp(const QString &rows, bool hasHeader = true)
{
    // The rows are an array of rows, each an array of cells, each an array of ops. They are stored
    // with hasHeader as compact JSON text inside the embed's "table" value, not as a nested
    // object.
    const QJsonObject table{{"cells", opsOf(rows)}, {"hasHeader", hasHeader}};
    const QJsonObject embed{
        {"table", QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact))}};
    // Returns one op without the surrounding brackets, so callers splice it into a body string
    // between commas.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"insert", embed}}).toJson(QJsonDocument::Compact));
}

// Builds a text insert op for the random lines; it has the shape the ops in the test bodies have.
QJsonObject textOp(const QString &text, const QJsonObject &attributes = QJsonObject())
{
    QJsonObject op{{"insert", text}};
    // The attributes key is left out when there are none, so an unformatted run compares equal to
    // a plain {"insert":...} op.
    if (!attributes.isEmpty())
        op.insert("attributes", attributes);
    return op;
}

/// The ops with neighbouring text runs of equal attributes joined, as a reader writes them.
QJsonArray joined(const QJsonArray &ops)
{
    // Merges neighbouring runs; for example {"a"},{"b",bold},{"c",bold} becomes {"a"},{"bc",bold}.
    // Embeds, whose insert is an object, are never merged.
    QJsonArray result;
    for (const QJsonValue &value : ops) {
        const QJsonObject op = value.toObject();
        if (!result.isEmpty()) {
            QJsonObject last = result.last().toObject();
            const QJsonValue lastText = last.value("insert");
            const QJsonValue text = op.value("insert");
            // Only string inserts are joined, and never a lone "\n", since that op carries the
            // line's own attributes. Two runs with no attributes both give an undefined value,
            // which compares equal, so plain runs join too.
            if (lastText.isString() && text.isString() && lastText.toString() != "\n" &&
                text.toString() != "\n" && last.value("attributes") == op.value("attributes")) {
                // last() gave a copy, so the grown op has to be written back into the array.
                last.insert("insert", lastText.toString() + text.toString());
                result[result.size() - 1] = last;
                continue;
            }
        }
        result.append(op);
    }
    return result;
}

} // namespace

/**
 * Bodies as the editor makes them, written as Markdown and read back, are the same
 * bodies: every kind of line, every inline format, characters that Markdown reads as
 * markup, links with odd targets, line breaks.
 */
class TestMarkdownRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    // Supplies one named row per case, each a single body column.
    void bodySurvivesMarkdown_data();
    // Checks each row's body against its own Markdown read back.
    void bodySurvivesMarkdown();
    // Checks that spaces at the edges of an emphasis span are written outside its markers.
    void spacesMoveOutsideEmphasis();
    // Checks random lines of markup pieces against their Markdown read back.
    void randomLinesSurviveMarkdown();
};

void TestMarkdownRoundTrip::bodySurvivesMarkdown_data()
{
    QTest::addColumn<QString>("body");

    // Covers every line kind once. It includes an empty bullet item, an empty code line inside a
    // block, the divider, attachment and image embeds, and a code block with true, meaning no
    // language, beside ones with a language.
    QTest::newRow("every kind of line") << R"x([
        {"insert":"Trip"},{"insert":"\n","attributes":{"header":1}},
        {"insert":"Packing"},{"insert":"\n","attributes":{"header":2}},
        {"insert":"Three"},{"insert":"\n","attributes":{"header":3}},
        {"insert":"Six"},{"insert":"\n","attributes":{"header":6}},
        {"insert":"A paragraph."},{"insert":"\n"},
        {"insert":"Tent"},{"insert":"\n","attributes":{"list":"bullet"}},
        {"insert":"\n","attributes":{"list":"bullet"}},
        {"insert":"Stove"},{"insert":"\n","attributes":{"list":"bullet"}},
        {"insert":"Pack"},{"insert":"\n","attributes":{"list":"ordered"}},
        {"insert":"Drive"},{"insert":"\n","attributes":{"list":"ordered"}},
        {"insert":"Passport"},{"insert":"\n","attributes":{"list":"checked"}},
        {"insert":"Umbrella"},{"insert":"\n","attributes":{"list":"unchecked"}},
        {"insert":"int a = 1;"},{"insert":"\n","attributes":{"code-block":"cpp"}},
        {"insert":"\n","attributes":{"code-block":"cpp"}},
        {"insert":"  return a;"},{"insert":"\n","attributes":{"code-block":"cpp"}},
        {"insert":"Travel light."},{"insert":"\n","attributes":{"blockquote":true}},
        {"insert":"Twice."},{"insert":"\n","attributes":{"blockquote":true}},
        {"insert":{"divider":"hr"}},{"insert":"\n"},
        {"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/9b2e"}},{"insert":"\n"},
        {"insert":"Photo: "},{"insert":{"image":"https://e.com/a b.png"}},{"insert":"\n"},
        {"insert":"plain code"},{"insert":"\n","attributes":{"code-block":true}},
        {"insert":"The end"},{"insert":"\n"}])x";
    // A line's attributes combine here: blockquote with a header, a list or code, code-block with
    // a list, and header with a list. Each must come back with the same attribute set.
    QTest::newRow("quotes holding lists, headings, code and rules; lists holding them")
        << R"x([{"insert":"Quoted"},{"insert":"\n","attributes":{"blockquote":true,"header":2}},
               {"insert":"a"},{"insert":"\n","attributes":{"blockquote":true,"list":"bullet"}},
               {"insert":"b"},{"insert":"\n","attributes":{"blockquote":true,"list":"ordered"}},
               {"insert":"c"},{"insert":"\n","attributes":{"blockquote":true,"list":"checked"}},
               {"insert":"x = 1"},{"insert":"\n","attributes":{"blockquote":true,"code-block":"py"}},
               {"insert":"said"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"make"},{"insert":"\n","attributes":{"code-block":"sh","list":"bullet"}},
               {"insert":"make install"},{"insert":"\n","attributes":{"code-block":"sh"}},
               {"insert":"run"},{"insert":"\n","attributes":{"code-block":true,"list":"ordered"}},
               {"insert":"Item heading"},{"insert":"\n","attributes":{"header":3,"list":"bullet"}},
               {"insert":"after"},{"insert":"\n"}])x";
    // Neighbouring runs whose format sets differ, such as bold then bold+italic then italic, test
    // where markers open and close. The code spans hold backticks and edge spaces, which need
    // longer fences or padding.
    QTest::newRow("every inline format and their mixtures")
        << R"x([{"insert":"b","attributes":{"bold":true}},{"insert":" "},
               {"insert":"i","attributes":{"italic":true}},{"insert":" "},
               {"insert":"u","attributes":{"underline":true}},{"insert":" "},
               {"insert":"s","attributes":{"strike":true}},{"insert":" "},
               {"insert":"c","attributes":{"code":true}},{"insert":" "},
               {"insert":"l","attributes":{"link":"https://e.com/"}},{"insert":" "},
               {"insert":"all","attributes":{"bold":true,"italic":true,"underline":true,
                                             "strike":true,"code":true,"link":"u"}},
               {"insert":" word"},{"insert":"bold","attributes":{"bold":true}},
               {"insert":"both","attributes":{"bold":true,"italic":true}},
               {"insert":"it","attributes":{"italic":true}},{"insert":"after "},
               {"insert":"make all","attributes":{"bold":true,"code":true}},
               {"insert":" and "},{"insert":"a`b","attributes":{"code":true}},
               {"insert":" and "},{"insert":"``x","attributes":{"code":true}},
               {"insert":" "},{"insert":" spaced ","attributes":{"code":true}},
               {"insert":" x"},{"insert":"(\"quoted\")","attributes":{"bold":true}},{"insert":"y"},
               {"insert":"\n"}])x";
    // Indent levels under list items of each kind must come back unchanged. This includes an item
    // holding a line separator, a code line inside an item, and an indented item in a quote.
    QTest::newRow("nested list items keep their levels under items of every kind")
        << R"x([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"nested"},{"insert":"\n","attributes":{"indent":1,"list":"ordered"}},
               {"insert":"deeper\u2028on two lines"},{"insert":"\n","attributes":{"indent":2,"list":"unchecked"}},
               {"insert":"make"},{"insert":"\n","attributes":{"code-block":"sh","indent":2,"list":"bullet"}},
               {"insert":"back"},{"insert":"\n","attributes":{"indent":1,"list":"checked"}},
               {"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}},
               {"insert":"under two"},{"insert":"\n","attributes":{"indent":1,"list":"bullet"}},
               {"insert":"after"},{"insert":"\n"},
               {"insert":"quoted"},{"insert":"\n","attributes":{"blockquote":true,"list":"bullet"}},
               {"insert":"inside"},{"insert":"\n","attributes":{"blockquote":true,"indent":1,"list":"bullet"}}])x";
    // Items at indent 1 and 3 have no parent items at levels 0 or 2. The reader must still give
    // back those levels and no extra lines.
    QTest::newRow("an item nested in items that have no line of their own")
        << R"x([{"insert":"foo"},{"insert":"\n","attributes":{"indent":1,"list":"bullet"}},
               {"insert":"bar"},{"insert":"\n","attributes":{"indent":3,"list":"ordered"}}])x";
    QTest::newRow("formats in headings, quotes and list items")
        << R"x([{"insert":"Bold","attributes":{"bold":true}},{"insert":" title "},
               {"insert":"code","attributes":{"code":true}},{"insert":"\n","attributes":{"header":1}},
               {"insert":"q","attributes":{"italic":true}},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"l","attributes":{"link":"https://e.com/x%2Fy?a=1&b=2"}},
               {"insert":"\n","attributes":{"list":"bullet"}}])x";
    // Each line is plain text full of emphasis, HTML, entity, link and autolink syntax. Every
    // character must come back literally, so the writer has to escape what the reader would
    // otherwise parse.
    QTest::newRow("characters that Markdown reads as markup")
        << R"x([{"insert":"2*3*4 and 2 * 3, \\\\server\\share, C:\\_temp\\*.log, a\\"},{"insert":"\n"},
               {"insert":"the _config_ file, __init__, snake_case, *stars*, **x**, ~~no~~, ~one~"},
               {"insert":"\n"},
               {"insert":"Wrap it in a <div> element, x<y and y>z, List<String>, <br>, <!-- c -->"},
               {"insert":"\n"},
               {"insert":"a `tick`, [brackets](not a link), [ref]: no, ![not](image), &amp; &copy; AT&T"},
               {"insert":"\n"},
               {"insert":"pipes | and # hashes # and \\* backslashed"},{"insert":"\n"},
               {"insert":"www.e.com, https://e.com/x, me@e.com are text here"},{"insert":"\n"}])x";
    // Plain lines that begin like headings, lists, quotes, rules, fences, indented code, HTML
    // blocks or table rows must stay paragraphs. So must text like that inside list items, quotes
    // and headings, including a heading that is only "#".
    QTest::newRow("block markers at the start of a line")
        << R"x([{"insert":"1984. A year"},{"insert":"\n"},{"insert":"1) first"},{"insert":"\n"},
               {"insert":"# is the pound sign"},{"insert":"\n"},{"insert":"###### six"},{"insert":"\n"},
               {"insert":"- dash"},{"insert":"\n"},{"insert":"+ plus"},{"insert":"\n"},
               {"insert":"* star"},{"insert":"\n"},{"insert":"> not quoted"},{"insert":"\n"},
               {"insert":"---"},{"insert":"\n"},{"insert":"***"},{"insert":"\n"},
               {"insert":"___"},{"insert":"\n"},{"insert":"==="},{"insert":"\n"},
               {"insert":"```"},{"insert":"\n"},{"insert":"~~~"},{"insert":"\n"},
               {"insert":"    four spaces"},{"insert":"\n"},{"insert":"\ttab"},{"insert":"\n"},
               {"insert":"<div>x</div>"},{"insert":"\n"},{"insert":"|-|-|"},{"insert":"\n"},
               {"insert":"[x] not a task"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"- nested?"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"# in a task"},{"insert":"\n","attributes":{"list":"unchecked"}},
               {"insert":"2. in a quote"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"Issue #"},{"insert":"\n","attributes":{"header":2}},
               {"insert":"#"},{"insert":"\n","attributes":{"header":3}}])x";
    // A body that opens with a divider and holds a "title: x" line between dividers must read back
    // as the same dividers and paragraphs, with nothing at its start lost.
    QTest::newRow("a note that opens with a divider keeps its first section")
        << R"x([{"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":"Foo"},{"insert":"\n"},
               {"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":"title: x"},{"insert":"\n"},
               {"insert":{"divider":"hr"}},{"insert":"\n"},
               {"insert":"Bar"},{"insert":"\n"}])x";
    // The code language holds a backtick and a line of the block is itself a fence. So the fence
    // chosen must not collide with either, and the HTML comment must stay code.
    QTest::newRow("code whose language holds a backtick, and HTML in code")
        << R"x([{"insert":"x <!-- note --> y"},{"insert":"\n","attributes":{"code-block":"a`b"}},
               {"insert":"```"},{"insert":"\n","attributes":{"code-block":"a`b"}},
               {"insert":"after"},{"insert":"\n"}])x";
    // Adjacent code blocks differ only in language, so each needs its own fence. Languages with
    // quotes, spaces, a no-break space, a tab and a trailing space must come back exactly, as must
    // a line starting with a tab.
    QTest::newRow("code blocks side by side keep their own languages, of several words too")
        << R"x([{"insert":"echo hi"},{"insert":"\n","attributes":{"code-block":"sh"}},
               {"insert":"int x;"},{"insert":"\n","attributes":{"code-block":"cpp"}},
               {"insert":"plain"},{"insert":"\n","attributes":{"code-block":true}},
               {"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":"python title=\"a b\""}},
               {"insert":"y"},{"insert":"\n","attributes":{"code-block":"\u00A0lead\ttab "}},
               {"insert":"\tindented"},{"insert":"\n","attributes":{"code-block":"make"}},
               {"insert":"after"},{"insert":"\n"}])x";
    // Link targets hold spaces, brackets, unmatched and matched parentheses, backslashes, angle
    // brackets, entities, quotes, non-ASCII characters and raw line breaks. Each must be written
    // so the reader gets the same string, and link text with brackets must survive too.
    QTest::newRow("links with odd targets")
        << R"x([{"insert":"space","attributes":{"link":"https://e.com/a b"}},{"insert":" "},
               {"insert":"bracket","attributes":{"link":"https://e.com/[x]"}},{"insert":" "},
               {"insert":"paren","attributes":{"link":"https://e.com/a(b"}},{"insert":" "},
               {"insert":"pair","attributes":{"link":"https://e.com/a_(b)"}},{"insert":" "},
               {"insert":"back","attributes":{"link":"C:\\dir\\*.txt"}},{"insert":" "},
               {"insert":"angle","attributes":{"link":"<x>"}},{"insert":" "},
               {"insert":"amp","attributes":{"link":"?a=1&amp;b=2&copy"}},{"insert":" "},
               {"insert":"quote","attributes":{"link":"x\"y'z"}},{"insert":" "},
               {"insert":"[text] with ] brackets","attributes":{"link":"u"}},{"insert":" "},
               {"insert":"attachment","attributes":{"link":"zentrio-notes://attachment/9b2e"}},
               {"insert":" "},{"insert":"über","attributes":{"link":"https://e.com/ü?q=%20"}},
               {"insert":" "},{"insert":"broken","attributes":{"link":"https://e.com/a\nb\r\nc \"&amp;"}},
               {"insert":"\n"}])x";
    // Line separators inside a block, at its start, doubled, and inside a bold run must stay
    // breaks. The text after a break, like "- more", "# two", "===" or "-|-", must not start a new
    // block.
    QTest::newRow("line breaks in paragraphs, items, quotes, headings and code")
        << R"x([{"insert":"a\u2028b\u2028\u2028c"},{"insert":"\n"},
               {"insert":"\u2028starts with a break"},{"insert":"\n"},
               {"insert":"x"},{"insert":"y\u2028z","attributes":{"bold":true}},{"insert":"\n"},
               {"insert":"item\u2028- more"},{"insert":"\n","attributes":{"list":"bullet"}},
               {"insert":"one\u2028# two"},{"insert":"\n","attributes":{"blockquote":true}},
               {"insert":"title\u2028line"},{"insert":"\n","attributes":{"header":2}},
               {"insert":"para\u2028==="},{"insert":"\n"},
               {"insert":"a|b\u2028-|-"},{"insert":"\n"}])x";
    // The cells hold formats, literal pipes, a pipe in code, a newline op, a link target with a
    // pipe and newline, and an empty cell. A table opens the body and the second ends it, with a
    // cell that looks like a list item.
    QTest::newRow("tables with formats, pipes, breaks and empty cells; a table first and last")
        << "[" + tableOp(R"x([[[{"insert":"Item","attributes":{"bold":true}}],
                          [{"insert":"a|b","attributes":{"bold":true}}]],
                          [[{"insert":"x","attributes":{"italic":true}},{"insert":" | "},
                            {"insert":"c|d","attributes":{"code":true}}],[]],
                          [[{"insert":"1"},{"insert":"\n"},{"insert":"2"}],
                           [{"insert":"l","attributes":{"link":"https://e.com/a|b"}},
                            {"insert":"m","attributes":{"link":"https://e.com/c|\nd"}}]]])x") +
               R"(,{"insert":"\n"},{"insert":"between"},{"insert":"\n"},)" +
               tableOp(
                   R"x([[[{"insert":"H","attributes":{"bold":true}}]],[[{"insert":"- not a list"}]]])x") +
               R"x(,{"insert":"\n"}])x";
}

// Writes the body as Markdown, reads it back and demands the exact ops. So each body must already
// be in the merged form the reader gives, with equal neighbouring runs joined.
void TestMarkdownRoundTrip::bodySurvivesMarkdown()
{
    QFETCH(QString, body);
    const QJsonArray ops = opsOf(body);
    const QString markdown = DeltaConverter::toMarkdown(ops);
    const QJsonArray read = HtmlToDelta::fromMarkdown(markdown);
    // Line by line first, so that a failure names the line.
    for (qsizetype i = 0; i < std::min(read.size(), ops.size()); ++i) {
        // Ops are compared one at a time over the shorter length; the message shows both ops and
        // the whole Markdown.
        QVERIFY2(read.at(i) == ops.at(i),
                 qPrintable(QStringLiteral("op %1: %2 instead of %3 in\n%4")
                                .arg(i)
                                .arg(compact({read.at(i)}), compact({ops.at(i)}), markdown)));
    }
    // The count is checked last, so a changed op at a shared position is reported before a missing
    // or extra op at the end.
    QCOMPARE(read.size(), ops.size());
}

// Markers with a space inside them would be read as text; the spaces move outside.
void TestMarkdownRoundTrip::spacesMoveOutsideEmphasis()
{
    // "bold " ends in a space and " it " has spaces at both ends. These spaces must end up outside
    // the ** and * markers.
    const QJsonArray ops = opsOf(R"x([{"insert":"bold ","attributes":{"bold":true}},
        {"insert":"after"},{"insert":" it ","attributes":{"italic":true}},{"insert":"x"},
        {"insert":"\n"}])x");
    const QString markdown = DeltaConverter::toMarkdown(ops);
    // The trailing space of "bold " moves after the closing ** and the spaces of " it " go around
    // *it*, giving exactly this line.
    QCOMPARE(markdown, QStringLiteral("**bold** after *it* x\n"));
    // Reading back gives trimmed spans, with the moved spaces joined into the plain runs: " after
    // " and " x".
    QCOMPARE(compact(HtmlToDelta::fromMarkdown(markdown)),
             compact(opsOf(R"x([{"insert":"bold","attributes":{"bold":true}},{"insert":" after "},
                 {"insert":"it","attributes":{"italic":true}},{"insert":" x"},{"insert":"\n"}])x")));
}

// Lines of pieces that Markdown reads as markup, in random orders and formats, each read
// back as written: what a table of cases would not think of.
void TestMarkdownRoundTrip::randomLinesSurviveMarkdown()
{
    // Pieces that are markup alone or in combination, plus spaces, a tab and a line separator.
    // Random joins of up to three pieces form each run.
    const QStringList pieces = {
        "a",
        "b",
        "*",
        "**",
        "_",
        "__",
        "`",
        "``",
        "\\",
        "[",
        "]",
        "(",
        ")",
        "<",
        ">",
        "&",
        "&amp;",
        "#",
        "|",
        "~",
        "~~",
        "!",
        "-",
        "+",
        "1.",
        "2)",
        "www.e.com",
        "x@y.io",
        "http://e.com",
        "<b>",
        "</i>",
        ":",
        "'",
        "\"",
        "=",
        "---",
        "ü",
        "&#35;",
        "![",
        " ",
        "  ",
        "\t",
        "\u2028",
        ".",
        "![x](y)",
        "[x](y)",
        "<u>",
        "ü*",
    };
    // Each random line ends with one of these attribute sets; the empty one means a plain
    // paragraph.
    const QList<QJsonObject> lineKinds = {
        QJsonObject(),
        QJsonObject{{"list", "bullet"}},
        QJsonObject{{"list", "ordered"}},
        QJsonObject{{"list", "checked"}},
        QJsonObject{{"blockquote", true}},
        QJsonObject{{"header", 2}},
        QJsonObject{{"blockquote", true}, {"list", "unchecked"}},
    };
    // Each formatted run gets exactly one of these, and sometimes a link as well.
    const QStringList formats = {"bold", "italic", "underline", "strike", "code"};
    // The fixed seed makes every run build the same 300 bodies, so a failure can be reproduced.
    QRandomGenerator random(30);
    // One line of random pieces; its formats on whole words only, as the spaces at the
    // edges of a span move outside it.
    const auto randomLine = [&] {
        QJsonArray ops;
        // bounded's upper limit is exclusive, so a line has 1 to 8 runs, and below, each run has 1
        // to 3 pieces.
        for (int i = random.bounded(1, 9); i > 0; --i) {
            QString text;
            for (int k = random.bounded(1, 4); k > 0; --k)
                text += pieces.at(random.bounded(int(pieces.size())));
            QJsonObject attributes;
            // About one run in three is formatted, and only if it is not blank, has no white space
            // at its ends and holds no line separator. Otherwise moved spaces or split spans would
            // stop the read-back ops from matching.
            if (random.bounded(3) == 0 && !text.trimmed().isEmpty() && text.trimmed() == text &&
                !text.contains(QChar(QChar::LineSeparator))) {
                attributes.insert(formats.at(random.bounded(int(formats.size()))), true);
                // One formatted run in four also links to a target built from its own text, which
                // tests escaping of link targets too.
                if (random.bounded(4) == 0)
                    attributes.insert("link", "https://e.com/" + text);
            }
            ops.append(textOp(text, attributes));
        }
        // The line ends with its "\n" op, carrying the chosen kind when it is not a plain
        // paragraph.
        QJsonObject line{{"insert", "\n"}};
        const QJsonObject kind = lineKinds.at(random.bounded(int(lineKinds.size())));
        if (!kind.isEmpty())
            line.insert("attributes", kind);
        ops.append(line);
        return ops;
    };
    // What the writer leaves out by design: white space and line breaks at the ends of a
    // line, and empty lines.
    const auto keepsItsEnds = [](const QJsonArray &line) {
        // chopped(1) drops the final character, the line's end, leaving only the line's text.
        const QString plain = DeltaConverter::toPlainText(line).chopped(1);
        const QChar separator(QChar::LineSeparator);
        // Lines that are empty, or begin or end with white space or a line separator, are not
        // used, since the writer does not keep those.
        return plain.trimmed() == plain && !plain.isEmpty() && !plain.endsWith(separator) &&
               !plain.startsWith(separator);
    };

    // Each of the 300 rounds builds 1 to 4 lines. A rejected line does not count down, so the loop
    // draws again until enough lines are kept.
    for (int round = 0; round < 300; ++round) {
        QJsonArray ops;
        for (int lines = random.bounded(1, 5); lines > 0;) {
            const QJsonArray line = randomLine();
            if (!keepsItsEnds(line))
                continue;
            for (const QJsonValue &op : line)
                ops.append(op);
            --lines;
        }
        const QString markdown = DeltaConverter::toMarkdown(ops);
        const QJsonArray read = HtmlToDelta::fromMarkdown(markdown);
        // The expected ops are joined first, because the reader merges equal neighbouring runs
        // that randomLine wrote apart. The message shows the ops, their Markdown and what was
        // read.
        QVERIFY2(read == joined(ops), qPrintable(QStringLiteral("%1\nwritten as\n%2\nread as\n%3")
                                                     .arg(compact(ops), markdown, compact(read))));
    }
}

// Creates the application the tests need and runs every private slot of the class.
QTEST_MAIN(TestMarkdownRoundTrip)
#include "tst_markdownroundtrip.moc"
