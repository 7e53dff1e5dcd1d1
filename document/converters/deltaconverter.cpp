// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"

#include "document/deltaembed.h"
#include "document/deltaop.h"
#include "document/deltaparser.h"
#include "storage/bodytext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

// Values are never filled into a template with chained QString::arg(): the
// second arg() would read a "%1" or "%2" inside the first value as its own
// placeholder, which mangles percent-encoded addresses ("x%2Fy") and typed
// text alike. Every output below is joined piece by piece instead.

namespace {

const QLatin1String BoldKey("bold");
const QLatin1String ItalicKey("italic");
const QLatin1String UnderlineKey("underline");
const QLatin1String StrikeKey("strike");
const QLatin1String CodeKey("code");
const QLatin1String LinkKey("link");
const QLatin1String HeaderKey("header");
const QLatin1String ListKey("list");
const QLatin1String CodeBlockKey("code-block");
const QLatin1String BlockquoteKey("blockquote");
const QLatin1Char LineFeed('\n');

/// One piece of a line: a run of text with the inline attributes of its operation, or
/// an image or attachment standing in the line (`embed` not empty, `text` empty).
struct Segment
{
    QString text;
    QJsonObject attributes;
    QJsonObject embed;
};

/// The address an image or attachment segment shows; empty for text.
QString embedAddress(const Segment &segment)
{
    if (segment.embed.contains(DeltaEmbed::AttachmentKey))
        return DeltaEmbed::attachmentAddress(
            segment.embed.value(DeltaEmbed::AttachmentKey).toString());
    return segment.embed.value(DeltaEmbed::ImageKey).toString();
}

bool isTrue(const QJsonObject &attributes, QLatin1String key)
{
    const QJsonValue value = attributes.value(key);
    return value.isBool() && value.toBool();
}

/// The link target; empty when the value is not a string.
QString linkTarget(const QJsonObject &attributes)
{
    return attributes.value(LinkKey).toString();
}

/// The heading level 1 to 6 of a line, or 0: any other value, a fraction or
/// a value that is not a number makes no heading.
int headingLevel(const QJsonObject &lineAttributes)
{
    const QJsonValue value = lineAttributes.value(HeaderKey);
    if (!value.isDouble())
        return 0;
    const double level = value.toDouble();
    if (level < 1 || level > 6 || level != std::floor(level))
        return 0;
    return int(level);
}

/// The text runs of a table cell given as operations, each with its inline
/// attributes; embeds and empty runs add nothing.
QList<Segment> cellRuns(const QJsonValue &cell)
{
    QList<Segment> runs;
    for (const DeltaOp &op : DeltaParser::parse(cell.toArray())) {
        if (op.type == DeltaOp::InsertText && !op.text.isEmpty())
            runs.append({op.text, op.attributes, {}});
    }
    return runs;
}

/**
 * Walks the operations of a body and hands every finished line, divider and
 * table to the writer. The text of a line waits as segments until its line
 * feed comes; the attributes of the operation holding that line feed are the
 * line's attributes. Images and attachments stand in their line as segments of
 * their own; embeds of other kinds add nothing and leave the line open.
 */
template<typename Writer>
void walkOps(const QJsonArray &ops, Writer &writer)
{
    const auto flushPending = [&writer] {
        if (!writer.segments.isEmpty())
            writer.writeLine(QJsonObject());
    };

    for (const DeltaOp &op : DeltaParser::parse(ops)) {
        if (op.type == DeltaOp::InsertText) {
            qsizetype start = 0;
            for (qsizetype end = op.text.indexOf(LineFeed); end >= 0;
                 end = op.text.indexOf(LineFeed, start)) {
                if (end > start)
                    writer.segments.append({op.text.mid(start, end - start), op.attributes, {}});
                writer.writeLine(op.attributes);
                start = end + 1;
            }
            if (start < op.text.size())
                writer.segments.append({op.text.mid(start), op.attributes, {}});
        } else if (op.type == DeltaOp::InsertEmbed) {
            const QString key = op.embedKey();
            if (key == DeltaEmbed::DividerKey) {
                flushPending();
                writer.writeDivider();
            } else if (key == DeltaEmbed::TableKey) {
                flushPending();
                writer.writeTable(op.embed.value(DeltaEmbed::TableKey).toString());
            } else if (key == DeltaEmbed::AttachmentKey || key == DeltaEmbed::ImageKey) {
                Segment image{QString(), QJsonObject(), op.embed};
                if (!embedAddress(image).isEmpty())
                    writer.segments.append(image);
            }
        }
    }
    flushPending();
}

// ---------------------------------------------------------------------------
// Markdown

QString escapeMarkdownCell(QString text)
{
    text.replace(QLatin1Char('|'), QLatin1String("\\|"));
    text.replace(LineFeed, QLatin1Char(' '));
    return text;
}

QString wrap(const QString &text, QLatin1String marker)
{
    return marker + text + marker;
}

QString markdownLink(const QString &text, const QString &target)
{
    return QLatin1Char('[') + text + QLatin1String("](") + target + QLatin1Char(')');
}

// The breaks between a cell's paragraphs are dropped, so its texts run
// together; in cells, unlike lines, code is the innermost marker.
QString cellToMarkdown(const QJsonValue &cell, bool headerRow)
{
    if (cell.isString())
        return escapeMarkdownCell(cell.toString());

    QString result;
    for (const Segment &run : cellRuns(cell)) {
        if (run.text == QString(LineFeed))
            continue;
        const QJsonObject &attributes = run.attributes;
        QString text = escapeMarkdownCell(run.text);
        if (isTrue(attributes, CodeKey))
            text = wrap(text, QLatin1String("`"));
        if (isTrue(attributes, BoldKey) && !headerRow)
            text = wrap(text, QLatin1String("**"));
        if (isTrue(attributes, ItalicKey))
            text = wrap(text, QLatin1String("*"));
        if (isTrue(attributes, StrikeKey))
            text = wrap(text, QLatin1String("~~"));
        if (attributes.contains(LinkKey))
            text = markdownLink(text, linkTarget(attributes));
        result += text;
    }
    return result;
}

// A pipe table; the separator line always follows the first row, since a
// pipe table cannot do without a header row.
QString tableToMarkdown(const QString &tableText)
{
    const std::optional<DeltaEmbed::Table> table = DeltaEmbed::readTable(tableText);
    if (!table)
        return QString();

    const qsizetype columns = table->columnCount();
    if (columns == 0)
        return QString();

    QString result;
    for (qsizetype r = 0; r < table->rows.size(); ++r) {
        const QJsonArray row = table->rows.at(r).toArray();
        const bool headerRow = table->hasHeader && r == 0;
        result += QLatin1Char('|');
        for (qsizetype c = 0; c < columns; ++c) {
            const QString text = c < row.size() ? cellToMarkdown(row.at(c), headerRow) : QString();
            result += QLatin1Char(' ') + text + QLatin1String(" |");
        }
        result += LineFeed;
        if (r == 0) {
            result += QLatin1Char('|');
            for (qsizetype c = 0; c < columns; ++c)
                result += QLatin1String(" --- |");
            result += LineFeed;
        }
    }
    return result;
}

/// The language a code-block line names; empty when its value is not a text.
QString codeLanguage(const QJsonObject &lineAttributes)
{
    return lineAttributes.value(CodeBlockKey).toString().simplified();
}

/**
 * Builds the Markdown text line by line. List items stand on adjacent lines
 * and form one list; the lines of a code block are gathered and written as one
 * fenced block; consecutive quote lines form one quote, a paragraph each;
 * every other line is a block of its own followed by a blank line.
 */
struct MarkdownWriter
{
    enum class Block { Start, Paragraph, Heading, ListItem, CodeLine, Quote, Divider };

    QList<Segment> segments;
    QString output;
    /// The kind of the last block written; decides where blank lines go.
    Block lastBlock = Block::Start;
    /// The lines of the code block being gathered, and its language.
    QStringList codeLines;
    QString codeBlockLanguage;

    void ensureBlankLine()
    {
        if (output.isEmpty() || output.endsWith(QLatin1String("\n\n")))
            return;
        output += output.endsWith(LineFeed) ? QLatin1String("\n") : QLatin1String("\n\n");
    }

    static QString inlineText(const Segment &segment, bool headingLine)
    {
        if (!segment.embed.isEmpty())
            return QLatin1String("![](") + embedAddress(segment) + QLatin1Char(')');
        const QJsonObject &attributes = segment.attributes;
        QString text = segment.text;
        if (isTrue(attributes, BoldKey) && !headingLine)
            text = wrap(text, QLatin1String("**"));
        if (isTrue(attributes, ItalicKey))
            text = wrap(text, QLatin1String("*"));
        if (isTrue(attributes, CodeKey))
            text = wrap(text, QLatin1String("`"));
        if (isTrue(attributes, StrikeKey))
            text = wrap(text, QLatin1String("~~"));
        if (attributes.contains(LinkKey))
            text = markdownLink(text, linkTarget(attributes));
        return text;
    }

    void writeLine(const QJsonObject &lineAttributes)
    {
        writeLineText(lineAttributes);
        segments.clear();
    }

    /// Writes the gathered code block, fenced by more backticks than any line of it
    /// begins with.
    void finishCodeBlock()
    {
        if (lastBlock != Block::CodeLine)
            return;
        int fence = 3;
        for (const QString &line : std::as_const(codeLines)) {
            const QString trimmed = line.trimmed();
            int run = 0;
            while (run < trimmed.size() && trimmed.at(run) == QLatin1Char('`'))
                ++run;
            fence = std::max(fence, run + 1);
        }
        const QString marks(fence, QLatin1Char('`'));
        output += marks + codeBlockLanguage + LineFeed;
        for (const QString &line : std::as_const(codeLines))
            output += line + LineFeed;
        output += marks + QLatin1String("\n\n");
        codeLines.clear();
        lastBlock = Block::Paragraph;
    }

    /// Ends a list or code block before a block of another kind.
    void endBlockBefore(Block kind)
    {
        if (kind != Block::CodeLine)
            finishCodeBlock();
        if (lastBlock == Block::ListItem && kind != Block::ListItem)
            ensureBlankLine();
    }

    void writeLineText(const QJsonObject &lineAttributes)
    {
        const int level = headingLevel(lineAttributes);
        const QString listType = lineAttributes.value(ListKey).toString();
        const bool code = lineAttributes.contains(CodeBlockKey);
        const bool quote = isTrue(lineAttributes, BlockquoteKey);
        const bool heading = level > 0;

        if (code && !heading && listType.isEmpty()) {
            // Code is written as typed: no inline markers, no images.
            QString plain;
            for (const Segment &segment : std::as_const(segments))
                plain += segment.text;
            if (lastBlock != Block::CodeLine) {
                endBlockBefore(Block::CodeLine);
                ensureBlankLine();
                codeBlockLanguage = codeLanguage(lineAttributes);
            }
            codeLines.append(plain);
            lastBlock = Block::CodeLine;
            return;
        }

        QString inlineTextOfLine;
        for (const Segment &segment : std::as_const(segments))
            inlineTextOfLine += inlineText(segment, heading);

        QString text;
        Block kind = Block::Paragraph;
        if (heading) {
            // A heading without text would read as a stray row of hashes.
            if (inlineTextOfLine.trimmed().isEmpty())
                return;
            text = QString(level, QLatin1Char('#')) + QLatin1Char(' ') + inlineTextOfLine;
            kind = Block::Heading;
        } else if (!listType.isEmpty()) {
            if (listType == QLatin1String("ordered"))
                text = QLatin1String("1. ");
            else if (listType == QLatin1String("checked"))
                text = QLatin1String("- [x] ");
            else if (listType == QLatin1String("unchecked"))
                text = QLatin1String("- [ ] ");
            else
                text = QLatin1String("- ");
            text += inlineTextOfLine;
            kind = Block::ListItem;
        } else if (quote) {
            text = QLatin1String("> ") + inlineTextOfLine;
            kind = Block::Quote;
        } else {
            text = inlineTextOfLine;
        }

        endBlockBefore(kind);
        // Empty paragraphs in a row collapse into one blank line.
        if (kind == Block::Paragraph && text.trimmed().isEmpty()) {
            ensureBlankLine();
            lastBlock = Block::Paragraph;
            return;
        }

        if (kind == Block::ListItem && lastBlock != Block::Start && lastBlock != Block::ListItem)
            ensureBlankLine();
        if (kind == Block::Quote && lastBlock == Block::Quote) {
            // The next paragraph of the same quote: an empty quote line parts the two.
            output.chop(1);
            output += QLatin1String(">\n");
        }
        output += text;
        output += kind == Block::ListItem ? QLatin1String("\n") : QLatin1String("\n\n");
        lastBlock = kind;
    }

    void writeDivider()
    {
        endBlockBefore(Block::Divider);
        ensureBlankLine();
        output += QLatin1String("---\n\n");
        lastBlock = Block::Divider;
    }

    void writeTable(const QString &tableText)
    {
        endBlockBefore(Block::Paragraph);
        ensureBlankLine();
        output += tableToMarkdown(tableText);
        output += LineFeed;
        lastBlock = Block::Paragraph;
    }

    void finish() { finishCodeBlock(); }
};

// ---------------------------------------------------------------------------
// HTML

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

QString DeltaConverter::toPlainText(const QJsonArray &ops)
{
    QString text;
    for (const DeltaOp &op : DeltaParser::parse(ops)) {
        if (op.type == DeltaOp::InsertText)
            text += op.text;
    }
    return text;
}

QString DeltaConverter::toPlainText(const QString &body)
{
    if (body.isEmpty())
        return QString();
    const std::optional<QJsonArray> ops = BodyText::operations(body);
    if (!ops)
        return body;
    return toPlainText(*ops);
}

QString DeltaConverter::toMarkdown(const QJsonArray &ops)
{
    MarkdownWriter writer;
    walkOps(ops, writer);
    writer.finish();

    QString &output = writer.output;
    while (output.endsWith(LineFeed) || output.endsWith(QLatin1Char(' ')))
        output.chop(1);
    if (!output.isEmpty())
        output += LineFeed;
    return output;
}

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
