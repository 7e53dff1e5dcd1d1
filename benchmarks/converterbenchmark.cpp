// SPDX-License-Identifier: MIT
// Converter: HTML pasted or imported into a note body, an ordinary page and pages made to
// be slow to read (1 MB each): every paste of HTML goes through HtmlToDelta::convert.

#include "benchmarks/benchmark.h"

#include "document/converters/htmltodelta.h"

#include <QJsonArray>
#include <QString>

namespace {

using Benchmark::measure;
using Benchmark::report;

constexpr int PageBytes = 1024 * 1024;
constexpr double TargetMilliseconds = 1000;

/// `piece` repeated up to PageBytes characters.
QString repeated(const QString &piece)
{
    QString page;
    page.reserve(PageBytes + piece.size());
    while (page.size() < PageBytes)
        page += piece;
    return page;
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
    return true;
}

const Benchmark::Registration
    registration("converter", "convert 1 MB of pasted HTML, ordinary and hostile", runConverter);

} // namespace
