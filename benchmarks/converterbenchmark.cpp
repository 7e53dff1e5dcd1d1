// SPDX-License-Identifier: MIT
// Converter: HTML pasted or imported into a note body, an ordinary page and pages made to
// be slow to read (1 MB each): every paste of HTML goes through HtmlToDelta::convert.
// Markdown read into a note body (import, paste), texts of 60 KB made to be slow to read
// and a note of 1 MB; 1 MB and 10 MB of varied notes read into bodies beside md4c's bare
// parse and Qt's own Markdown reader of the same text; a note of 1 MB and a line of
// bare addresses written as Markdown (export, copy); and three inputs that once took time in
// the square of their length, at 1 MB and 10 MB: a tag spread over many lines, an HTML block
// of list items, and a note of backtick runs written as Markdown.

#include "benchmarks/benchmark.h"

#include "document/converters/deltaconverter.h"
#include "document/converters/htmltodelta.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <functional>

#include <md4c.h>

namespace {

using Benchmark::measure;
using Benchmark::report;

constexpr int PageBytes = 1024 * 1024;
constexpr int SmallTextBytes = 60 * 1024;
constexpr double TargetMilliseconds = 1000;
/// Reading takes time in proportion to the text: 60 KB is a sixteenth of a megabyte.
constexpr double SmallTextTargetMilliseconds = 100;

/// `piece` repeated up to `bytes` characters.
QString repeated(const QString &piece, int bytes = PageBytes)
{
    QString page;
    page.reserve(bytes + piece.size());
    while (page.size() < bytes)
        page += piece;
    return page;
}

/// A long note as people write them: headings, paragraphs with formatting and links,
/// lists, tasks, quotes, code and a table, repeated to `bytes` characters.
QString ordinaryMarkdown(int bytes)
{
    const QString section = QStringLiteral(
        "## Meeting notes\n\nThe **budget** review with the _team_ is [here](https://e.com/a), "
        "tomorrow at ten; see www.example.com and `make all`.\nA second line of the same "
        "paragraph, with ~~old~~ text and a <br> break.\n\n- draft the plan\n- call the "
        "office\n  - nested item\n1. first\n2. second\n- [x] done\n- [ ] open\n\n> quoted "
        "text\n> - quoted item\n\n```cpp\nint x = 1;\nreturn x;\n```\n\n| item | cost |\n"
        "|---|--:|\n| rent | 900 |\n| food | *120* |\n\n---\n\n");
    return repeated(section, bytes);
}

/**
 * Notes of several kinds one after another, each a little different from the last:
 * headings, paragraphs with emphasis, code and links, bullet, numbered and task lists,
 * quotes, fenced code and tables, up to `bytes` characters.
 */
QString variedNotes(int bytes)
{
    QString text;
    text.reserve(bytes + 4096);
    for (int n = 0; text.size() < bytes; ++n) {
        const QString number = QString::number(n);
        switch (n % 4) {
        case 0:
            text += QStringLiteral("# Meeting %1\n\nThe **budget** for quarter %1 is _due_ on "
                                   "[the %1th](https://e.com/m/%1); ask me@e.com or see "
                                   "www.e.com/%1.\nA second line with `code %1` and ~~old~~ "
                                   "text.\n\n- [x] send notes %1\n- [ ] book the room\n"
                                   "  - nested item %1\n\n")
                        .arg(number);
            break;
        case 1:
            text += QStringLiteral("## Recipe %1\n\n1. Heat the *oven* to %1 degrees\n2. Mix "
                                   "the **flour** and water\n3. Bake\n\n> Tip %1: a *quoted* "
                                   "line\n> - and a quoted item\n\n---\n\n")
                        .arg(number);
            break;
        case 2:
            text += QStringLiteral("### Snippet %1\n\n```cpp\nint value = %1;\nreturn value * "
                                   "2;\n```\n\n    indented code %1\n\nSee ![](a%1.png) "
                                   "and <b>tag %1</b> &amp; &copy; done.\n\n")
                        .arg(number);
            break;
        default:
            text += QStringLiteral("| item %1 | cost | note |\n|---|--:|:-:|\n| rent | %1 | "
                                   "*paid* |\n| food | 12%1 | `x\\|y` |\n\nPlain paragraph "
                                   "%1 with nothing special in it at all, only words.\n\n")
                        .arg(number);
            break;
        }
    }
    return text;
}

/// md4c reading the text with the reader's extensions and building nothing.
int bareParse(const QByteArray &utf8)
{
    int blocks = 0;
    MD_PARSER parser{};
    parser.flags =
        MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = [](MD_BLOCKTYPE, void *, void *count) {
        ++*static_cast<int *>(count);
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void *, void *) {
        return 0;
    };
    parser.enter_span = [](MD_SPANTYPE, void *, void *) {
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE, void *, void *) {
        return 0;
    };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) {
        return 0;
    };
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &blocks);
    return blocks;
}

/// Varied notes read into bodies, beside md4c alone and Qt's Markdown reader: reading a
/// body may take no more than a quarter of the time Qt takes for the same text.
void readVariedNotes(const Benchmark::Options &options)
{
    double qtMegabyteMilliseconds = 0;
    for (const int megabytes : {1, 10}) {
        const QString markdown = variedNotes(megabytes * PageBytes);
        const QByteArray utf8 = markdown.toUtf8();
        double qtMilliseconds = 0;
        if (megabytes == 1) {
            int qtBlocks = 0;
            // Qt takes many seconds for a megabyte: one run says enough.
            const Benchmark::Samples qt = measure(1, [&markdown, &qtBlocks] {
                QTextDocument document;
                document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
                qtBlocks = document.blockCount();
            });
            report(QStringLiteral("Qt reads 1 MB of varied notes (QTextDocument::setMarkdown)"), qt,
                   0, QStringLiteral("%1 blocks").arg(qtBlocks));
            qtMegabyteMilliseconds = qt.median();
            qtMilliseconds = qtMegabyteMilliseconds;
        } else {
            // Qt's reader takes more than linear time (hours for 10 MB): ten times its time
            // for 1 MB is less than it would take, so the target below is a strict one.
            qtMilliseconds = qtMegabyteMilliseconds * megabytes;
            Benchmark::print(
                QStringLiteral("  Qt for %1 MB: at least %2 ms (%1 times its 1 MB; not run)")
                    .arg(megabytes)
                    .arg(qtMilliseconds, 0, 'f', 0));
        }
        int blocks = 0;
        const Benchmark::Samples bare =
            measure(options.repeats, [&utf8, &blocks] { blocks = bareParse(utf8); });
        report(QStringLiteral("md4c parses %1 MB of varied notes, building nothing").arg(megabytes),
               bare, 0, QStringLiteral("%1 blocks").arg(blocks));
        int operations = 0;
        const Benchmark::Samples read = measure(options.repeats, [&markdown, &operations] {
            operations = int(HtmlToDelta::fromMarkdown(markdown).size());
        });
        report(QStringLiteral("read %1 MB of varied notes into a body (a quarter of Qt's time)")
                   .arg(megabytes),
               read, qtMilliseconds / 4, QStringLiteral("%1 operations").arg(operations));
    }
}

/// A Markdown paragraph whose one tag spreads its attribute over lines of `bytes` in all.
QString tagOverLines(int bytes)
{
    return QStringLiteral("x <span title=\"") + repeated(QStringLiteral("a>\n"), bytes) +
           QStringLiteral("\">y</span>\n");
}

/// A Markdown note that is one HTML block: a list of items, one to a line.
QString htmlBlockOfItems(int bytes)
{
    return QStringLiteral("<ul>\n") + repeated(QStringLiteral("<li>item</li>\n"), bytes) +
           QStringLiteral("</ul>\n");
}

/// A note of paragraphs of backtick runs, in code and in plain text, as a body.
QJsonArray backtickRuns(int bytes)
{
    QJsonArray ops;
    const QJsonObject code{{QStringLiteral("code"), true}};
    int size = 0;
    for (int n = 0; size < bytes; ++n) {
        const QString run(n % 7 + 1, u'`');
        const QString text = n % 2 ? run + QStringLiteral("a") : QStringLiteral(" ") + run + u' ';
        QJsonObject op{{QStringLiteral("insert"), text}};
        if (n % 2)
            op.insert(QStringLiteral("attributes"), code);
        ops.append(op);
        if (n % 200 == 199)
            ops.append(QJsonObject{{QStringLiteral("insert"), QStringLiteral("\n")}});
        size += int(text.size());
    }
    ops.append(QJsonObject{{QStringLiteral("insert"), QStringLiteral("\n")}});
    return ops;
}

/**
 * The inputs that took time in the square of their length, each at 1 MB and at 10 MB: 1 MB
 * in under a second, and 10 MB in no more than twelve times what 1 MB took.
 */
void readAndWriteLongInputs(const Benchmark::Options &options)
{
    struct Input
    {
        QString label;
        std::function<int(int bytes)> prepare; ///< makes the input; returns its size
        std::function<int()> run;              ///< returns what it made, for the note
    };
    QString markdown;
    QJsonArray body;
    const auto readMarkdown = [&markdown] {
        return int(HtmlToDelta::fromMarkdown(markdown).size());
    };
    const QList<Input> inputs = {
        {QStringLiteral("read Markdown: a tag over lines"),
         [&markdown](int bytes) {
             markdown = tagOverLines(bytes);
             return int(markdown.size());
         },
         readMarkdown},
        {QStringLiteral("read Markdown: an HTML block of list items"),
         [&markdown](int bytes) {
             markdown = htmlBlockOfItems(bytes);
             return int(markdown.size());
         },
         readMarkdown},
        {QStringLiteral("write Markdown: backtick runs"),
         [&body](int bytes) {
             body = backtickRuns(bytes);
             return int(DeltaConverter::toPlainText(body).size());
         },
         [&body] {
             return int(DeltaConverter::toMarkdown(body).size());
         }},
    };
    for (const Input &input : inputs) {
        double megabyteMilliseconds = 0;
        for (const int megabytes : {1, 10}) {
            const int size = input.prepare(megabytes * PageBytes);
            int made = 0;
            // 10 MB runs at most three times: its median is held against the 1 MB one.
            const Benchmark::Samples samples =
                measure(megabytes == 1 ? options.repeats : std::min(options.repeats, 3),
                        [&input, &made] { made = input.run(); });
            const double target = megabytes == 1 ? TargetMilliseconds : 12 * megabyteMilliseconds;
            report(QStringLiteral("%1, %2 MB").arg(input.label).arg(megabytes), samples, target,
                   QStringLiteral("%1 characters in, %2 out").arg(size).arg(made));
            if (megabytes == 1)
                megabyteMilliseconds = samples.median();
        }
    }
}

/// An ordinary page: paragraphs with formatting and links, lists, a table, and scripts,
/// style sheets and navigation that are dropped.
QString ordinaryPage()
{
    const QString section = QStringLiteral(
        "<nav><a href=\"/\">Home</a> <a href=\"/about\">About</a></nav>"
        "<script>var x = 1; if (x < 2) { x++; }</script><style>p { color: red; }</style>"
        "<h2>Meeting notes</h2><p>The <b>budget</b> review with the <i>team</i> is "
        "<a href=\"https://example.com\">here</a>, tomorrow at ten.</p>"
        "<ul><li>draft the plan</li><li>call the office</li></ul>"
        "<table><tr><th>item</th><th>cost</th></tr><tr><td>rent</td><td>900</td></tr></table>"
        "<footer>Page footer</footer>\n");
    return repeated(section);
}

bool runConverter(const Benchmark::Options &options)
{
    struct Page
    {
        QString label;
        QString html;
    };
    const QList<Page> pages = {
        {QStringLiteral("ordinary page"), ordinaryPage()},
        {QStringLiteral("opening script tags, never closed"),
         repeated(QStringLiteral("<script>x"))},
        {QStringLiteral("opening style tags, one \">\" at the end"),
         repeated(QStringLiteral("<style a=1 ")) + QLatin1Char('>')},
        {QStringLiteral("closed script tags with an open one first"),
         QStringLiteral("<script>") + repeated(QStringLiteral("<p>a</script>"))},
        {QStringLiteral("bold tags, never closed"), repeated(QStringLiteral("<b>"))},
        {QStringLiteral("list items in lists, never closed"),
         repeated(QStringLiteral("<ul><li>x"))},
    };

    for (const Page &page : pages) {
        int operations = 0;
        const Benchmark::Samples samples = measure(options.repeats, [&page, &operations] {
            operations = int(HtmlToDelta::convert(page.html).size());
        });
        report(QStringLiteral("paste 1 MB of HTML: %1").arg(page.label), samples,
               TargetMilliseconds, QStringLiteral("%1 operations").arg(operations));
    }

    // HTML of 60 KB that is all images or all list items.
    const QList<Page> smallPages = {
        {QStringLiteral("images"), repeated(QStringLiteral("<img src=\"a.png\">"), SmallTextBytes)},
        {QStringLiteral("list items"), repeated(QStringLiteral("<li>x</li>"), SmallTextBytes)},
    };
    for (const Page &page : smallPages) {
        int operations = 0;
        const Benchmark::Samples samples = measure(options.repeats, [&page, &operations] {
            operations = int(HtmlToDelta::convert(page.html).size());
        });
        report(QStringLiteral("paste 60 KB of HTML: %1").arg(page.label), samples,
               SmallTextTargetMilliseconds, QStringLiteral("%1 operations").arg(operations));
    }

    struct Text
    {
        QString label;
        QString markdown;
        double target;
    };
    const auto small = [](const char *label, const QString &markdown) {
        return Text{QString::fromUtf8(label), markdown, SmallTextTargetMilliseconds};
    };
    const QList<Text> texts = {
        small("one paragraph of short lines", repeated(QStringLiteral("a\n"), SmallTextBytes)),
        small("rules between lines of text",
              repeated(QStringLiteral("---\ntext\n"), SmallTextBytes)),
        small("bare www. addresses", repeated(QStringLiteral("www.e.co "), SmallTextBytes)),
        small("table rows", QStringLiteral("| a |\n|---|\n") +
                                repeated(QStringLiteral("| b |\n"), SmallTextBytes)),
        small("numbered items", repeated(QStringLiteral("1. a\n"), SmallTextBytes)),
        small("a lazy quote",
              QStringLiteral("> a\n") + repeated(QStringLiteral("b\n"), SmallTextBytes)),
        small("images without alt text", repeated(QStringLiteral("![](a)"), SmallTextBytes)),
        small("backslashes", repeated(QStringLiteral("\\"), SmallTextBytes)),
        small("lone backticks", repeated(QStringLiteral("a`"), SmallTextBytes)),
        small("opening brackets", repeated(QStringLiteral("[a"), SmallTextBytes)),
        small("unclosed emphasis", repeated(QStringLiteral("*a _b "), SmallTextBytes)),
        small("unclosed tags", repeated(QStringLiteral("<b>a<i>"), SmallTextBytes)),
        small("nested quotes", repeated(QStringLiteral(">"), SmallTextBytes)),
        {QStringLiteral("an ordinary note of 1 MB"), ordinaryMarkdown(PageBytes),
         TargetMilliseconds},
    };
    for (const Text &text : texts) {
        int operations = 0;
        const Benchmark::Samples samples = measure(options.repeats, [&text, &operations] {
            operations = int(HtmlToDelta::fromMarkdown(text.markdown).size());
        });
        report(QStringLiteral("read %1 KB of Markdown: %2")
                   .arg(text.markdown.size() / 1024)
                   .arg(text.label),
               samples, text.target, QStringLiteral("%1 operations").arg(operations));
    }

    const QJsonArray note = HtmlToDelta::fromMarkdown(ordinaryMarkdown(PageBytes));
    int characters = 0;
    const Benchmark::Samples written = measure(options.repeats, [&note, &characters] {
        characters = int(DeltaConverter::toMarkdown(note).size());
    });
    report(QStringLiteral("write an ordinary note of 1 MB as Markdown"), written,
           TargetMilliseconds, QStringLiteral("%1 characters").arg(characters));

    // One line of bare addresses, each of which the writer must keep from becoming a link.
    const QString addresses =
        repeated(QStringLiteral("www.e.com me@e.com http://e.com "), 132 * 1024);
    const QJsonArray line{QJsonObject{{QStringLiteral("insert"), addresses + u'\n'}}};
    const Benchmark::Samples addressLine = measure(options.repeats, [&line, &characters] {
        characters = int(DeltaConverter::toMarkdown(line).size());
    });
    report(QStringLiteral("write a line of 132 KB of bare addresses as Markdown"), addressLine,
           TargetMilliseconds * addresses.size() / PageBytes,
           QStringLiteral("%1 characters").arg(characters));

    readAndWriteLongInputs(options);
    readVariedNotes(options);
    return true;
}

const Benchmark::Registration
    registration("converter",
                 "read HTML and Markdown into notes, ordinary and hostile, and write Markdown",
                 runConverter);

} // namespace
