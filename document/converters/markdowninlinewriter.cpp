// SPDX-License-Identifier: MIT
#include "document/converters/markdowninlinewriter.h"

#include "document/converters/markdowncharacters.h"
#include "document/converters/markdownreader.h"
#include "document/converters/markdownrenderer.h"

#include <vector>

using namespace DeltaWalk;
using namespace MarkdownCharacters;
using MarkdownReader::Run;

namespace MarkdownInlineWriter {

namespace {

const QChar LineSeparator(QChar::LineSeparator);
const QChar Placeholder(QChar::ObjectReplacementCharacter);

/// One character of the line with its formatting, so that white space can leave the
/// edges of a span of bold, italic or struck text in one pass per formatting.
struct Cell
{
    QChar character;
    Piece::Kind kind = Piece::Kind::Text;
    int attributes = 0;
    int source = 0; ///< the segment it came from: its link, and an image's address
};

bool isBreakOrSpace(const Cell &cell)
{
    return cell.kind == Piece::Kind::Break ||
           (cell.kind == Piece::Kind::Text && isWhitespace(cell.character));
}

/**
 * The pieces of a line: text, code, line breaks and images, each with its formatting.
 * Bold, italic and struck spans begin and end with neither white space nor a line break
 * (those move outside the markers, which could not be read otherwise); code keeps its
 * spaces, and a line break is never code. White space and breaks at the end go.
 */
QList<Piece> piecesOf(const QList<Segment> &segments)
{
    std::vector<Cell> cells;
    QStringList links;
    QStringList addresses;
    for (const Segment &segment : segments) {
        const int source = int(links.size());
        if (!segment.embed.isEmpty()) {
            links.append(QString());
            addresses.append(embedAddress(segment));
            cells.push_back({Placeholder, Piece::Kind::Image, 0, source});
            continue;
        }
        const QJsonObject &attributes = segment.attributes;
        int flags = 0;
        if (isTrue(attributes, BoldKey))
            flags |= Bold;
        if (isTrue(attributes, ItalicKey))
            flags |= Italic;
        if (isTrue(attributes, UnderlineKey))
            flags |= Underline;
        if (isTrue(attributes, StrikeKey))
            flags |= Strike;
        const bool code = isTrue(attributes, CodeKey);
        links.append(linkTarget(attributes));
        addresses.append(QString());
        for (const QChar c : segment.text) {
            if (c == LineSeparator)
                cells.push_back({c, Piece::Kind::Break, flags, source});
            else
                cells.push_back({c, code ? Piece::Kind::Code : Piece::Kind::Text, flags, source});
        }
    }

    while (!cells.empty() && isBreakOrSpace(cells.back()))
        cells.pop_back();
    const size_t count = cells.size();
    for (const int flag : {Strike, Bold, Italic, Underline}) {
        for (size_t start = 0; start < count;) {
            if (!(cells[start].attributes & flag)) {
                ++start;
                continue;
            }
            size_t end = start;
            while (end < count && (cells[end].attributes & flag))
                ++end;
            // Underline is a tag, which takes any text: only its breaks move out.
            const auto moves = [flag](const Cell &cell) {
                return flag == Underline ? cell.kind == Piece::Kind::Break : isBreakOrSpace(cell);
            };
            size_t first = start;
            while (first < end && moves(cells[first]))
                cells[first++].attributes &= ~flag;
            size_t last = end;
            while (last > first && moves(cells[last - 1]))
                cells[--last].attributes &= ~flag;
            start = end;
        }
    }

    QList<Piece> pieces;
    for (const Cell &cell : cells) {
        const QString &link = links.at(cell.source);
        if (cell.kind == Piece::Kind::Image) {
            Piece image;
            image.kind = Piece::Kind::Image;
            image.address = addresses.at(cell.source);
            pieces.append(image);
            continue;
        }
        const int attributes = cell.attributes;
        const bool joins = !pieces.isEmpty() && pieces.last().kind == cell.kind &&
                           cell.kind != Piece::Kind::Break &&
                           pieces.last().attributes == attributes && pieces.last().link == link;
        if (joins) {
            pieces.last().text += cell.character;
            continue;
        }
        Piece piece;
        piece.kind = cell.kind;
        piece.attributes = attributes;
        piece.link = link;
        if (cell.kind != Piece::Kind::Break)
            piece.text = cell.character;
        pieces.append(piece);
    }
    return pieces;
}

/// What the reader should make of the pieces: the runs it reads.
QList<Run> expectedRuns(const QList<Piece> &pieces)
{
    QList<Run> runs;
    for (const Piece &piece : pieces) {
        Run run;
        run.link = piece.link;
        run.attributes = piece.attributes;
        switch (piece.kind) {
        case Piece::Kind::Image:
            run.image = piece.address;
            run.attributes = 0;
            run.link.clear();
            runs.append(run);
            continue;
        case Piece::Kind::Code:
            run.attributes |= MarkdownReader::Code;
            run.text = piece.text;
            break;
        case Piece::Kind::Break:
            run.text = LineSeparator;
            break;
        case Piece::Kind::Text:
            run.text = piece.text;
            break;
        }
        MarkdownReader::appendRun(runs, run);
    }
    return runs;
}

bool isTaskMarker(QStringView line)
{
    return line.size() >= 3 && line.at(0) == u'[' && line.at(2) == u']' &&
           QStringView(u" xX").contains(line.at(1)) &&
           (line.size() == 3 || isSpaceOrTab(line.at(3)));
}

/// Whether the line is three or more of `c` with nothing but spaces between: a rule.
bool isRuleOf(QStringView line, QChar c)
{
    qsizetype count = 0;
    for (const QChar character : line) {
        if (character == c)
            ++count;
        else if (!isSpaceOrTab(character))
            return false;
    }
    return count >= 3;
}

/// Whether the line is a table's delimiter row, such as "|---|" or "-|:-:".
bool isDelimiterRow(QStringView line)
{
    if (!line.contains(u'|') || !line.contains(u'-'))
        return false;
    for (const QChar c : line) {
        if (c != u'|' && c != u'-' && c != u':' && !isSpaceOrTab(c))
            return false;
    }
    return true;
}

/// Escapes what would open a block at the start of a line: a heading, quote, list item,
/// rule, fence, setext underline or table delimiter row, or code made by indentation.
void escapeLineStart(QString &line, Place place, bool firstLine)
{
    if (line.isEmpty())
        return;
    const QChar first = line.at(0);
    if (isSpaceOrTab(first)) {
        line.replace(0, 1, first == u' ' ? QStringLiteral("&#32;") : QStringLiteral("&#9;"));
        return;
    }
    if (place == Place::Heading || place == Place::TableCell ||
        (place == Place::TaskItem && firstLine)) {
        return;
    }
    const auto endsOrSpace = [&line](qsizetype at) {
        return at >= line.size() || isSpaceOrTab(line.at(at));
    };
    qsizetype run = 0;
    while (run < line.size() && line.at(run) == first)
        ++run;
    const QStringView trimmed = QStringView(line).trimmed();
    bool escape = false;
    switch (first.unicode()) {
    case '#':
        escape = run <= 6 && endsOrSpace(run);
        break;
    case '>':
        escape = true;
        break;
    case '[':
        escape = firstLine && place == Place::ListItem && isTaskMarker(line);
        break;
    case '-':
    case '+':
    case '*':
    case '_':
        escape = (first != u'_' && endsOrSpace(1)) || (first != u'+' && isRuleOf(trimmed, first)) ||
                 (first == u'-' && trimmed.count(first) == trimmed.size());
        break;
    case '=':
        escape = trimmed.count(first) == trimmed.size();
        break;
    case '~':
        escape = run >= 3;
        break;
    default:
        break;
    }
    if (!escape && (first == u'|' || first == u'-' || first == u':'))
        escape = isDelimiterRow(line);
    if (escape) {
        line.prepend(u'\\');
        return;
    }
    if (isAsciiDigit(first)) {
        qsizetype digits = 0;
        while (digits < line.size() && isAsciiDigit(line.at(digits)))
            ++digits;
        if (digits <= 9 && digits < line.size() &&
            (line.at(digits) == u'.' || line.at(digits) == u')') && endsOrSpace(digits + 1)) {
            line.insert(digits, u'\\');
        }
    }
}

QStringList renderLines(const QList<Piece> &pieces, Place place, Form form)
{
    QStringList lines = Renderer(pieces, place, form).render();
    for (qsizetype i = 0; i < lines.size(); ++i)
        escapeLineStart(lines[i], place, i == 0);
    return lines;
}

/// Whether the reader makes of the lines, written in their place, what the pieces hold.
bool readsBack(const QStringList &lines, const QList<Piece> &pieces, Place place)
{
    QString prefix;
    QJsonObject attributes;
    switch (place) {
    case Place::Paragraph:
        break;
    case Place::ListItem:
        prefix = QStringLiteral("- ");
        attributes.insert(ListKey, QStringLiteral("bullet"));
        break;
    case Place::TaskItem:
        prefix = QStringLiteral("- [ ] ");
        attributes.insert(ListKey, QStringLiteral("unchecked"));
        break;
    case Place::Heading:
        prefix = QStringLiteral("# ");
        attributes.insert(HeaderKey, 1);
        break;
    case Place::TableCell:
        prefix = QStringLiteral("| |\n| --- |\n| ");
        break;
    }
    // Every line after the first stands where a list item's text goes on.
    const QString indent(place == Place::Paragraph ? 0 : 2, u' ');
    QString markdown = prefix + lines.join(u'\n' + indent);
    if (place == Place::TableCell)
        markdown += QLatin1String(" |");

    const QList<Run> expected = expectedRuns(pieces);
    const QList<MarkdownReader::Line> read = MarkdownReader::readLines(markdown);
    if (read.isEmpty())
        return place == Place::Paragraph && expected.isEmpty();
    if (read.size() != 1)
        return false;
    const MarkdownReader::Line &line = read.first();
    if (place == Place::TableCell) {
        return line.cells.size() == 2 && line.cells.at(1).size() == 1 &&
               line.cells.at(1).first() == expected;
    }
    return line.cells.isEmpty() && line.attributes == attributes && line.runs == expected;
}

} // namespace

QStringList write(const QList<Segment> &segments, Place place)
{
    const QList<Piece> pieces = piecesOf(segments);
    QStringList lines;
    for (const Form form : {Form::Markdown, Form::Tags, Form::EscapeAll}) {
        lines = renderLines(pieces, place, form);
        if (readsBack(lines, pieces, place))
            break;
    }
    return lines;
}

QString infoString(const QString &info)
{
    // The reader takes the first word of the info string for the language: white space
    // inside the language, and at its ends, is written as references, which the reader
    // decodes into the word.
    const QString escaped = escapeBackslashesAndReferences(info, false);
    QString written;
    written.reserve(escaped.size());
    for (const QChar c : escaped) {
        if (c.isSpace())
            written += QStringLiteral("&#%1;").arg(c.unicode());
        else
            written += c;
    }
    return written;
}

} // namespace MarkdownInlineWriter
