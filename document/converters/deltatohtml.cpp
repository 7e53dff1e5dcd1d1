// SPDX-License-Identifier: MIT
// Note bodies as HTML documents, for export, copying and printing.
#include "document/converters/deltaconverter.h"

#include "document/converters/deltawalk.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocale>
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

/// Escaped text, its line breaks (Shift+Enter) as <br>.
QString inlineHtml(const QString &text)
{
    QString html = escapeHtml(text);
    html.replace(QChar(QChar::LineSeparator), QLatin1String("<br>"));
    return html;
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
        return inlineHtml(cell.toString());

    QString result;
    for (const Segment &run : cellRuns(cell)) {
        if (run.text == QString(LineFeed)) {
            result += QLatin1String("<br>");
            continue;
        }
        QString html = inlineHtml(run.text);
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

/// The style attribute of a centred, right-aligned or justified line; empty for left.
QString alignment(const QJsonObject &lineAttributes)
{
    const QString align = lineAttributes.value(QLatin1String("align")).toString();
    if (align != QLatin1String("center") && align != QLatin1String("right") &&
        align != QLatin1String("justify")) {
        return QString();
    }
    return QLatin1String(" style=\"text-align:") + align + QLatin1String("\"");
}

/**
 * Builds the HTML body. Headings and paragraphs are one element each; the items
 * of a list and the lines of a code block are gathered into one list and one
 * preformatted block, and consecutive quoted lines, whatever their kind, into
 * one quote.
 */
struct HtmlWriter
{
    /// The element that holds consecutive lines of one kind.
    enum class Container { None, BulletList, OrderedList, Checklist, Code };

    QList<Segment> segments;
    QString output;
    bool quoteOpen = false;
    Container open = Container::None;
    DeltaConverter::AttachmentHtml attachmentHtml;

    QString imageHtml(const Segment &segment) const
    {
        const QString address = embedAddress(segment);
        if (attachmentHtml && DeltaEmbed::isAttachmentAddress(address))
            return attachmentHtml(address);
        return QLatin1String("<img src=\"") + escapeHtml(address) + QLatin1String("\" alt=\"\">");
    }

    void closeContainer()
    {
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
        case Container::None:
            break;
        }
        open = Container::None;
    }

    void switchTo(bool quoted, Container container, const QString &language = QString())
    {
        if (quoted != quoteOpen) {
            closeContainer();
            output += quoted ? QLatin1String("<blockquote>\n") : QLatin1String("</blockquote>\n");
            quoteOpen = quoted;
        }
        if (open == container)
            return;
        closeContainer();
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
            // The language names the code's class, as Markdown renderers write it.
            output += language.isEmpty() ? QLatin1String("<pre><code>")
                                         : QLatin1String("<pre><code class=\"language-") +
                                               escapeHtml(language) + QLatin1String("\">");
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
        const bool quoted = isTrue(lineAttributes, BlockquoteKey);
        const QString style = alignment(lineAttributes);

        QString html;
        for (const Segment &segment : std::as_const(segments)) {
            if (!segment.embed.isEmpty()) {
                html += imageHtml(segment);
            } else if (code) {
                QString text = escapeHtml(segment.text);
                text.replace(QChar(QChar::LineSeparator), LineFeed);
                html += text;
            } else {
                html += wrapHtml(inlineHtml(segment.text), segment.attributes);
            }
        }
        segments.clear();

        if (level) {
            switchTo(quoted, Container::None);
            const QString number = QString::number(level);
            output += QLatin1String("<h") + number + style + QLatin1Char('>') + html +
                      QLatin1String("</h") + number + QLatin1String(">\n");
        } else if (listType == QLatin1String("checked") || listType == QLatin1String("unchecked")) {
            const bool ticked = listType == QLatin1String("checked");
            switchTo(quoted, Container::Checklist);
            output += QLatin1String("<li class=\"") + listType + QLatin1Char('"') + style +
                      (ticked ? QLatin1String("><input type=\"checkbox\" checked disabled> ")
                              : QLatin1String("><input type=\"checkbox\" disabled> "));
            output += html + QLatin1String("</li>\n");
        } else if (!listType.isEmpty()) {
            switchTo(quoted, listType == QLatin1String("ordered") ? Container::OrderedList
                                                                  : Container::BulletList);
            output +=
                QLatin1String("<li") + style + QLatin1Char('>') + html + QLatin1String("</li>\n");
        } else if (code) {
            const QString language =
                lineAttributes.value(CodeBlockKey).toString().simplified().section(u' ', 0, 0);
            // One block, named by its first line: its lines are parted by line feeds.
            if (open == Container::Code && quoteOpen == quoted)
                output += LineFeed;
            else
                switchTo(quoted, Container::Code, language);
            output += html;
        } else {
            switchTo(quoted, Container::None);
            output +=
                QLatin1String("<p") + style + QLatin1Char('>') + html + QLatin1String("</p>\n");
        }
    }

    void writeDivider(const QJsonObject &lineAttributes)
    {
        switchTo(isTrue(lineAttributes, BlockquoteKey), Container::None);
        output += QLatin1String("<hr>\n");
    }

    void writeTable(const QString &tableText)
    {
        switchTo(false, Container::None);
        output += tableToHtml(tableText);
    }

    void finish() { switchTo(false, Container::None); }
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
    // The language of the user's locale, for readers, hyphenation and screen readers.
    writer.output = QLatin1String("<!DOCTYPE html>\n<html lang=\"") +
                    escapeHtml(QLocale().bcp47Name()) +
                    QLatin1String("\">\n<head>\n<meta charset=\"utf-8\">\n<title>") +
                    escapeHtml(title) + QLatin1String("</title>\n</head>\n<body>\n");
    walkOps(ops, writer);
    writer.finish();
    // Nothing follows the closing tags: the HTML reader would add it to the last line as a
    // space.
    writer.output += QLatin1String("</body></html>");
    return writer.output;
}
