// SPDX-License-Identifier: MIT
#include "deltaconverter.h"

#include "bodytext.h"
#include "deltaembed.h"
#include "deltaop.h"
#include "deltaparser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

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

/// One piece of a line's text with the inline attributes of its operation.
struct Segment
{
    QString text;
    QJsonObject attributes;
};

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
            runs.append({op.text, op.attributes});
    }
    return runs;
}

/**
 * Walks the operations of a body and hands every finished line, divider and
 * table to the writer. The text of a line waits as segments until its line
 * feed comes; the attributes of the operation holding that line feed are the
 * line's attributes. Embeds other than dividers and tables add nothing and
 * leave the line open, so the text around an image joins into one line.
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
                    writer.segments.append({op.text.mid(start, end - start), op.attributes});
                writer.writeLine(op.attributes);
                start = end + 1;
            }
            if (start < op.text.size())
                writer.segments.append({op.text.mid(start), op.attributes});
        } else if (op.type == DeltaOp::InsertEmbed) {
            const QString key = op.embedKey();
            if (key == DeltaEmbed::DividerKey) {
                flushPending();
                writer.writeDivider();
            } else if (key == DeltaEmbed::TableKey) {
                flushPending();
                writer.writeTable(op.embed.value(DeltaEmbed::TableKey).toString());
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

/**
 * Builds the Markdown text line by line. List items and code lines stand on
 * adjacent lines and form one block; every other line is a block of its own
 * followed by a blank line.
 */
struct MarkdownWriter
{
    enum class Block { Start, Paragraph, Heading, ListItem, CodeLine, Quote, Divider };

    QList<Segment> segments;
    QString output;
    /// The kind of the last block written; decides where blank lines go.
    Block lastBlock = Block::Start;

    static bool isTight(Block block)
    {
        return block == Block::ListItem || block == Block::CodeLine;
    }

    void ensureBlankLine()
    {
        if (output.isEmpty() || output.endsWith(QLatin1String("\n\n")))
            return;
        output += output.endsWith(LineFeed) ? QLatin1String("\n") : QLatin1String("\n\n");
    }

    static QString inlineText(const Segment &segment, bool headingLine)
    {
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

    void writeLineText(const QJsonObject &lineAttributes)
    {
        const int level = headingLevel(lineAttributes);
        const QString listType = lineAttributes.value(ListKey).toString();
        const bool code = lineAttributes.contains(CodeBlockKey);
        const bool quote = isTrue(lineAttributes, BlockquoteKey);
        const bool heading = level > 0;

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
            if (listType == QLatin1String("bullet"))
                text = QLatin1String("- ");
            else if (listType == QLatin1String("ordered"))
                text = QLatin1String("1. ");
            else if (listType == QLatin1String("checked"))
                text = QLatin1String("- [x] ");
            else if (listType == QLatin1String("unchecked"))
                text = QLatin1String("- [ ] ");
            text += inlineTextOfLine;
            kind = Block::ListItem;
        } else if (code) {
            text = QLatin1String("    ") + inlineTextOfLine;
            kind = Block::CodeLine;
        } else if (quote) {
            text = QLatin1String("> ") + inlineTextOfLine;
            kind = Block::Quote;
        } else {
            text = inlineTextOfLine;
        }

        // Empty paragraphs in a row collapse into one blank line.
        if (kind == Block::Paragraph && text.trimmed().isEmpty()) {
            ensureBlankLine();
            lastBlock = Block::Paragraph;
            return;
        }

        if (isTight(lastBlock) && lastBlock != kind)
            ensureBlankLine();
        if (isTight(kind) && lastBlock != Block::Start && !isTight(lastBlock))
            ensureBlankLine();
        output += text;
        output += isTight(kind) ? QLatin1String("\n") : QLatin1String("\n\n");
        lastBlock = kind;
    }

    void writeDivider()
    {
        if (isTight(lastBlock))
            ensureBlankLine();
        output += QLatin1String("---\n\n");
        lastBlock = Block::Divider;
    }

    void writeTable(const QString &tableText)
    {
        if (isTight(lastBlock))
            ensureBlankLine();
        output += tableToMarkdown(tableText);
        output += LineFeed;
        lastBlock = Block::Paragraph;
    }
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

/// Builds the HTML body: one element on one line of text per line of the note.
struct HtmlWriter
{
    QList<Segment> segments;
    QString output;

    void writeLine(const QJsonObject &lineAttributes)
    {
        QString html;
        for (const Segment &segment : std::as_const(segments))
            html += wrapHtml(escapeHtml(segment.text), segment.attributes);
        segments.clear();

        const auto element = [this, &html](const QString &open, const QString &close) {
            output += open + html + close + LineFeed;
        };
        if (const int level = headingLevel(lineAttributes)) {
            const QString number = QString::number(level);
            element(QLatin1String("<h") + number + QLatin1Char('>'),
                    QLatin1String("</h") + number + QLatin1Char('>'));
        } else if (isTrue(lineAttributes, BlockquoteKey)) {
            element(QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>"));
        } else if (lineAttributes.contains(CodeBlockKey)) {
            element(QStringLiteral("<pre><code>"), QStringLiteral("</code></pre>"));
        } else {
            element(QStringLiteral("<p>"), QStringLiteral("</p>"));
        }
    }

    void writeDivider() { output += QLatin1String("<hr>\n"); }

    void writeTable(const QString &tableText) { output += tableToHtml(tableText); }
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

    QString &output = writer.output;
    while (output.endsWith(LineFeed) || output.endsWith(QLatin1Char(' ')))
        output.chop(1);
    if (!output.isEmpty())
        output += LineFeed;
    return output;
}

QString DeltaConverter::toHtml(const QJsonArray &ops)
{
    HtmlWriter writer;
    writer.output = QStringLiteral("<html><body>\n");
    walkOps(ops, writer);
    writer.output += QLatin1String("</body></html>");
    return writer.output;
}
