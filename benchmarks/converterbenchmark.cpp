// SPDX-License-Identifier: MIT
// Converter: HTML pasted or imported into a note body, an ordinary page and pages made to
// be slow to read (1 MB each): every paste of HTML goes through HtmlToDelta::convert.
// Markdown read into a note body (import, paste), texts of 60 KB made to be slow to read
// and a note of 1 MB, and a note of 1 MB written as Markdown (export, copy).

#include "benchmarks/benchmark.h"

#include "document/converters/deltaconverter.h"
#include "document/converters/htmltodelta.h"

#include <QJsonArray>
#include <QString>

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
    return true;
}

const Benchmark::Registration
    registration("converter",
                 "read HTML and Markdown into notes, ordinary and hostile, and write Markdown",
                 runConverter);

} // namespace
