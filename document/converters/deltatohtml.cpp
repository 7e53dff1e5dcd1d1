// SPDX-License-Identifier: MIT
// Note bodies as HTML documents, for export, copying and printing.
#include "document/converters/deltaconverter.h"

#include "document/converters/deltawalk.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <algorithm>

using namespace DeltaWalk;

// Values are never filled into a template with chained QString::arg(): the
// second arg() would read a "%1" or "%2" inside the first value as its own
// placeholder, which mangles percent-encoded addresses ("x%2Fy") and typed
// text alike. Every output below is joined piece by piece instead.

namespace {

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

/// Wraps already escaped text in the tags of its inline attributes; the
/// first tag is the innermost and a link encloses all of them.
QString wrapHtml(QString html, const QJsonObject &attributes)
{
    const auto tag = [&html](QLatin1String name) {
        html = QLatin1Char('<') + name + QLatin1Char('>') + html + QLatin1String("</") + name +
               QLatin1Char('>');
    };
    if (isTrue(attributes, BoldKey))
        tag(QLatin1String("strong"));
    if (isTrue(attributes, ItalicKey))
        tag(QLatin1String("em"));
    if (isTrue(attributes, UnderlineKey))
        tag(QLatin1String("u"));
    if (isTrue(attributes, StrikeKey))
        tag(QLatin1String("del"));
    if (isTrue(attributes, CodeKey))
        tag(QLatin1String("code"));
    if (attributes.contains(LinkKey)) {
        html = QLatin1String("<a href=\"") + escapeHtml(linkTarget(attributes)) +
               QLatin1String("\">") + html + QLatin1String("</a>");
    }
    return html;
}

QString cellToHtml(const QJsonValue &cell)
{
    if (cell.isString())
        return escapeHtml(cell.toString());

    QString result;
    for (const Segment &run : cellRuns(cell)) {
        if (run.text == QString(LineFeed)) {
            result += QLatin1String("<br>");
            continue;
        }
        QString html = escapeHtml(run.text);
        html.replace(LineFeed, QLatin1String("<br>"));
        result += wrapHtml(html, run.attributes);
    }
    return result;
}

QString tableToHtml(const QString &tableText)
{
    const std::optional<DeltaEmbed::Table> table = DeltaEmbed::readTable(tableText);
    if (!table)
        return QString();

    QString result = QStringLiteral("<table border=\"1\" cellpadding=\"6\" cellspacing=\"0\" "
                                    "style=\"border-collapse:collapse\">\n");
    for (qsizetype r = 0; r < table->rows.size(); ++r) {
        const QLatin1String cellTag =
            table->hasHeader && r == 0 ? QLatin1String("th") : QLatin1String("td");
        result += QLatin1String("  <tr>");
        for (const QJsonValue &cell : table->rows.at(r).toArray()) {
            QString text = cellToHtml(cell);
            if (text.isEmpty())
                text = QStringLiteral("&nbsp;");
            result += QLatin1Char('<') + cellTag + QLatin1Char('>') + text + QLatin1String("</") +
                      cellTag + QLatin1Char('>');
        }
        result += QLatin1String("</tr>\n");
    }
    result += QLatin1String("</table>\n");
    return result;
}

/**
 * Builds the HTML body. Headings and paragraphs are one element each; the items
 * of a list, the lines of a code block and the lines of a quote are gathered
 * into one list, one preformatted block and one quote.
 */
struct HtmlWriter
{
    /// The element that holds consecutive lines of one kind.
    enum class Container { None, BulletList, OrderedList, Checklist, Code, Quote };

    QList<Segment> segments;
    QString output;
    Container open = Container::None;
    DeltaConverter::AttachmentHtml attachmentHtml;

    QString imageHtml(const Segment &segment) const
    {
        const QString address = embedAddress(segment);
        if (attachmentHtml && DeltaEmbed::isAttachmentAddress(address))
            return attachmentHtml(address);
        return QLatin1String("<img src=\"") + escapeHtml(address) + QLatin1String("\" alt=\"\">");
    }

    void switchTo(Container container)
    {
        if (open == container)
            return;
        switch (open) {
        case Container::BulletList:
        case Container::Checklist:
            output += QLatin1String("</ul>\n");
            break;
        case Container::OrderedList:
            output += QLatin1String("</ol>\n");
            break;
        case Container::Code:
            output += QLatin1String("</code></pre>\n");
            break;
        case Container::Quote:
            output += QLatin1String("</blockquote>\n");
            break;
        case Container::None:
            break;
        }
        switch (container) {
        case Container::BulletList:
            output += QLatin1String("<ul>\n");
            break;
        case Container::Checklist:
            output += QLatin1String("<ul class=\"checklist\" style=\"list-style-type:none\">\n");
            break;
        case Container::OrderedList:
            output += QLatin1String("<ol>\n");
            break;
        case Container::Code:
            output += QLatin1String("<pre><code>");
            break;
        case Container::Quote:
            output += QLatin1String("<blockquote>\n");
            break;
        case Container::None:
            break;
        }
        open = container;
    }

    void writeLine(const QJsonObject &lineAttributes)
    {
        const int level = headingLevel(lineAttributes);
        const QString listType = lineAttributes.value(ListKey).toString();
        const bool code = !level && listType.isEmpty() && lineAttributes.contains(CodeBlockKey);

        QString html;
        for (const Segment &segment : std::as_const(segments)) {
            if (!segment.embed.isEmpty())
                html += imageHtml(segment);
            else if (code)
                html += escapeHtml(segment.text);
            else
                html += wrapHtml(escapeHtml(segment.text), segment.attributes);
        }
        segments.clear();

        if (level) {
            switchTo(Container::None);
            const QString number = QString::number(level);
            output += QLatin1String("<h") + number + QLatin1Char('>') + html +
                      QLatin1String("</h") + number + QLatin1String(">\n");
        } else if (listType == QLatin1String("checked") || listType == QLatin1String("unchecked")) {
            const bool ticked = listType == QLatin1String("checked");
            switchTo(Container::Checklist);
            output += ticked ? QLatin1String("<li class=\"checked\"><input type=\"checkbox\" "
                                             "checked disabled> ")
                             : QLatin1String("<li class=\"unchecked\"><input type=\"checkbox\" "
                                             "disabled> ");
            output += html + QLatin1String("</li>\n");
        } else if (!listType.isEmpty()) {
            switchTo(listType == QLatin1String("ordered") ? Container::OrderedList
                                                          : Container::BulletList);
            output += QLatin1String("<li>") + html + QLatin1String("</li>\n");
        } else if (code) {
            // One block: its lines are parted by line feeds inside it.
            if (open == Container::Code)
                output += LineFeed;
            switchTo(Container::Code);
            output += html;
        } else if (isTrue(lineAttributes, BlockquoteKey)) {
            switchTo(Container::Quote);
            output += QLatin1String("<p>") + html + QLatin1String("</p>\n");
        } else {
            switchTo(Container::None);
            output += QLatin1String("<p>") + html + QLatin1String("</p>\n");
        }
    }

    void writeDivider()
    {
        switchTo(Container::None);
        output += QLatin1String("<hr>\n");
    }

    void writeTable(const QString &tableText)
    {
        switchTo(Container::None);
        output += tableToHtml(tableText);
    }

    void finish() { switchTo(Container::None); }
};

} // namespace

QString DeltaConverter::toHtml(const QJsonArray &ops)
{
    return toHtml(ops, QString());
}

QString DeltaConverter::toHtml(const QJsonArray &ops, const QString &title,
                               const AttachmentHtml &attachmentHtml)
{
    HtmlWriter writer;
    writer.attachmentHtml = attachmentHtml;
    writer.output =
        QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
        escapeHtml(title) + QLatin1String("</title>\n</head>\n<body>\n");
    walkOps(ops, writer);
    writer.finish();
    // Nothing follows the closing tags: the HTML reader would add it to the last line as a
    // space.
    writer.output += QLatin1String("</body></html>");
    return writer.output;
}
