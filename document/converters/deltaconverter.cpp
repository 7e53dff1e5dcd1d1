// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"

#include "document/converters/deltawalk.h"
#include "storage/bodytext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

using namespace DeltaWalk;

// Values are never filled into a template with chained QString::arg(): the
// second arg() would read a "%1" or "%2" inside the first value as its own
// placeholder, which mangles percent-encoded addresses ("x%2Fy") and typed
// text alike. Every output below is joined piece by piece instead.

namespace {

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
