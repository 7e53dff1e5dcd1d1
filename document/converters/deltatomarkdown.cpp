// SPDX-License-Identifier: MIT
// Note bodies as Markdown, for export and copying: what the Markdown reader reads back as
// the same note.
#include "document/converters/deltaconverter.h"

#include "document/converters/deltawalk.h"
#include "document/converters/markdowninlinewriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

using namespace DeltaWalk;
using MarkdownInlineWriter::Place;

namespace {

const QChar LineSeparator(QChar::LineSeparator);

/// The segments of a table cell: its paragraphs parted by line breaks.
QList<Segment> cellSegments(const QJsonValue &cell, bool headerRow)
{
    QList<Segment> segments;
    if (cell.isString()) {
        QString text = cell.toString();
        text.replace(LineFeed, LineSeparator);
        segments.append({text, QJsonObject(), QJsonObject()});
        return segments;
    }
    for (Segment run : cellRuns(cell)) {
        run.text.replace(LineFeed, LineSeparator);
        // Header cells are bold already, and read back so.
        if (headerRow)
            run.attributes.remove(BoldKey);
        segments.append(run);
    }
    return segments;
}

/// A pipe table; the separator line always follows the first row, since a pipe table
/// cannot do without a header row.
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
        result += u'|';
        for (qsizetype c = 0; c < columns; ++c) {
            const QString text =
                c < row.size()
                    ? MarkdownInlineWriter::write(
                          cellSegments(row.at(c), table->hasHeader && r == 0), Place::TableCell)
                          .join(QString())
                    : QString();
            result += u' ' + text + QLatin1String(" |");
        }
        result += LineFeed;
        if (r == 0) {
            result += u'|';
            for (qsizetype c = 0; c < columns; ++c)
                result += QLatin1String(" --- |");
            result += LineFeed;
        }
    }
    result.chop(1);
    return result;
}

/// One block of the output: its lines, without the quote's "> ".
struct OutputBlock
{
    bool quoted = false;
    bool listItem = false;
    QStringList lines;
};

/**
 * Builds the Markdown text block by block. A line of the note is a paragraph, a heading,
 * a list item or a line of code, inside a quote or not; a list item may hold a heading
 * or open a code block. List items stand on adjacent lines and form one list; the lines
 * of a code block are gathered into one fenced block; consecutive quoted lines form one
 * quote; every other block is parted from the next by a blank line. Empty lines give a
 * single blank line.
 */
class MarkdownWriter
{
public:
    QList<Segment> segments;

    void writeLine(const QJsonObject &lineAttributes);
    void writeDivider(const QJsonObject &lineAttributes)
    {
        finishCode();
        add({isTrue(lineAttributes, BlockquoteKey), false, {QStringLiteral("---")}});
    }
    void writeTable(const QString &tableText)
    {
        finishCode();
        const QString table = tableToMarkdown(tableText);
        if (!table.isEmpty())
            add({false, false, table.split(LineFeed)});
    }
    QString finish();

private:
    void add(const OutputBlock &block);
    void finishCode();
    /// The indentation of a list item at `level` of nesting (0 for the outermost list):
    /// where the text of the item it nests in begins.
    QString nesting(int level, bool quoted, int markerWidth);

    QString m_output;
    std::optional<OutputBlock> m_last;
    /// Empty lines came since the last block, inside a quote or not.
    bool m_blank = false;
    bool m_blankQuoted = false;

    /// The code block being gathered: its lines, its info string, and the list item
    /// marker it opens with when it is the first thing of an item.
    bool m_codeOpen = false;
    bool m_codeQuoted = false;
    QString m_codeInfo;
    QString m_codeMarker;
    QStringList m_codeLines;

    /// The widths of the markers of the list items the last item nests in, and itself,
    /// and whether they are quoted.
    std::vector<int> m_listWidths;
    bool m_listQuoted = false;
};

QString MarkdownWriter::nesting(int level, bool quoted, int markerWidth)
{
    if (quoted != m_listQuoted) {
        m_listWidths.clear();
        m_listQuoted = quoted;
    }
    const size_t wanted = size_t(std::max(level, 0));
    m_listWidths.resize(std::min(wanted, m_listWidths.size()));
    int columns = 0;
    for (const int width : m_listWidths)
        columns += width;
    QString prefix(columns, u' ');
    // Items it nests in that have no line of their own open on its line.
    while (m_listWidths.size() < wanted) {
        prefix += QLatin1String("- ");
        m_listWidths.push_back(2);
    }
    m_listWidths.push_back(markerWidth);
    return prefix;
}

void MarkdownWriter::add(const OutputBlock &block)
{
    if (!block.listItem)
        m_listWidths.clear();
    if (m_last) {
        bool separate = true;
        bool quotedSeparator = m_last->quoted && block.quoted;
        if (m_blank) {
            quotedSeparator = quotedSeparator && m_blankQuoted;
        } else if (m_last->listItem && block.listItem && m_last->quoted == block.quoted) {
            separate = false;
        }
        if (separate)
            m_output += quotedSeparator ? QLatin1String(">\n") : QLatin1String("\n");
    }
    for (const QString &line : block.lines) {
        if (block.quoted)
            m_output += line.isEmpty() ? QLatin1String(">") : QLatin1String("> ") + line;
        else
            m_output += line;
        m_output += LineFeed;
    }
    m_last = block;
    m_blank = false;
}

void MarkdownWriter::finishCode()
{
    if (!m_codeOpen)
        return;
    m_codeOpen = false;
    // A fence of backticks cannot carry an info string that holds one; a fence is longer
    // than any run of its character that begins a line of the code.
    const QChar fenceChar = m_codeInfo.contains(u'`') ? u'~' : u'`';
    qsizetype length = 3;
    for (const QString &line : std::as_const(m_codeLines)) {
        qsizetype start = 0;
        while (start < line.size() && start < 4 && line.at(start) == u' ')
            ++start;
        if (start > 3)
            continue;
        qsizetype run = 0;
        while (start + run < line.size() && line.at(start + run) == fenceChar)
            ++run;
        length = std::max(length, run + 1);
    }
    const QString fence(length, fenceChar);
    const QString indent(m_codeMarker.size(), u' ');
    OutputBlock block{m_codeQuoted, !m_codeMarker.isEmpty(), {}};
    block.lines.append(m_codeMarker + fence + MarkdownInlineWriter::infoString(m_codeInfo));
    for (const QString &line : std::as_const(m_codeLines))
        block.lines.append(line.isEmpty() ? QString() : indent + line);
    block.lines.append(indent + fence);
    m_codeLines.clear();
    add(block);
}

void MarkdownWriter::writeLine(const QJsonObject &lineAttributes)
{
    const QList<Segment> line = std::exchange(segments, {});
    const int level = headingLevel(lineAttributes);
    const QString listType = lineAttributes.value(ListKey).toString();
    const bool quoted = isTrue(lineAttributes, BlockquoteKey);
    const bool task =
        listType == QLatin1String("checked") || listType == QLatin1String("unchecked");
    QString marker;
    if (listType == QLatin1String("ordered"))
        marker = QStringLiteral("1. ");
    else if (!listType.isEmpty())
        marker = QStringLiteral("- ");
    const QString taskMarker = listType == QLatin1String("checked") ? QStringLiteral("[x] ")
                               : task                               ? QStringLiteral("[ ] ")
                                                                    : QString();

    // Consecutive code lines of one language are one block, as the editor shows them; a
    // line of another language begins a block of its own.
    const bool code = lineAttributes.contains(CodeBlockKey) && level == 0 && !task;
    const QString info = lineAttributes.value(CodeBlockKey).toString();
    const bool joins =
        code && m_codeOpen && marker.isEmpty() && m_codeQuoted == quoted && m_codeInfo == info;
    if (!joins)
        finishCode();
    if (!marker.isEmpty())
        marker.prepend(nesting(listIndent(lineAttributes), quoted, int(marker.size())));

    if (code) {
        // Code is written as typed: no inline markers, no images.
        QString text;
        for (const Segment &segment : line)
            text += segment.text;
        if (!joins) {
            m_codeOpen = true;
            m_codeQuoted = quoted;
            m_codeInfo = info;
            m_codeMarker = marker;
        }
        m_codeLines += text.split(LineSeparator);
        return;
    }
    finishCode();

    if (level > 0 && !task) {
        QString text = MarkdownInlineWriter::write(line, Place::Heading).join(QString());
        // A heading without text would read as a stray row of hashes.
        if (text.isEmpty())
            return;
        add({quoted, !marker.isEmpty(), {marker + QString(level, u'#') + u' ' + text}});
        return;
    }
    if (!marker.isEmpty()) {
        QStringList lines =
            MarkdownInlineWriter::write(line, task ? Place::TaskItem : Place::ListItem);
        const QString indent(marker.size(), u' ');
        for (qsizetype i = 1; i < lines.size(); ++i)
            lines[i].prepend(indent);
        lines[0].prepend(marker + taskMarker);
        add({quoted, true, lines});
        return;
    }
    const QStringList lines = MarkdownInlineWriter::write(line, Place::Paragraph);
    if (lines.size() == 1 && lines.first().isEmpty()) {
        // Empty paragraphs in a row collapse into one blank line.
        m_blankQuoted = m_blank ? m_blankQuoted && quoted : quoted;
        m_blank = true;
        return;
    }
    add({quoted, false, lines});
}

QString MarkdownWriter::finish()
{
    finishCode();
    while (m_output.endsWith(LineFeed) || m_output.endsWith(u' '))
        m_output.chop(1);
    if (!m_output.isEmpty())
        m_output += LineFeed;
    return m_output;
}

} // namespace

QString DeltaConverter::toMarkdown(const QJsonArray &ops)
{
    MarkdownWriter writer;
    walkOps(ops, writer);
    return writer.finish();
}
