// SPDX-License-Identifier: MIT
#include "document/converters/markdowntable.h"

#include "document/converters/markdownbuilder.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"

#include <QJsonDocument>

#include <md4c.h>

#include <algorithm>
#include <vector>

namespace MarkdownReader {

namespace {

// The character that a line break inside a cell's text arrives as; cellOps() splits the runs of a
// cell on it.
const QChar LineSeparator(QChar::LineSeparator);

// The delta ops of one cell. For a run "a", U+2028, "b" this gives an "a" op, a "\n" op and a "b"
// op; a run that is only the separator gives a lone "\n", since empty pieces add no text op.
QJsonArray cellOps(const QList<Run> &runs, bool header)
{
    // A line break in a cell (written "<br>") parts two paragraphs of the cell; header
    // cells are bold, as the editor shows them.
    QJsonArray ops;
    // Taken by value, so Bold is added to a copy and the caller's runs keep their own attributes.
    for (Run run : runs) {
        if (run.isImage())
            continue;
        // Images are dropped above because a cell holds only text runs.
        if (header)
            run.attributes |= Bold;
        const QJsonObject attributes = inlineAttributes(run);
        const QStringList pieces = run.text.split(LineSeparator);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
            if (!pieces.at(i).isEmpty())
                ops.append(textOp(pieces.at(i), attributes));
        }
    }
    return ops;
}

// Byte versions of the character tests, for scanning the UTF-8 source that md4c reads.
bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

/**
 * Finds the tables md4c reads in a text and the places of their header and delimiter rows:
 * the header row is the line that holds the text of a header cell, or the line two above
 * the first body row that holds text.
 */
class TableFinder
{
public:
    // The only thing kept per table is where its header line begins; the delimiter row is found
    // from it with nextLine().
    struct Table
    {
        qsizetype headerLine = -1; ///< where the header row's line begins in the text
    };

    // md_parse() runs to the end inside the constructor, so tables() is complete once construction
    // returns. The callbacks get `this` back as their user data, and each returns 0 so that
    // parsing goes on. m_source is a reference, so `source` must outlive the finder.
    TableFinder(const QByteArray &source, unsigned flags) : m_source(source)
    {
        MD_PARSER parser{};
        parser.flags = flags;
        parser.enter_block = [](MD_BLOCKTYPE type, void *, void *self) {
            static_cast<TableFinder *>(self)->enterBlock(type);
            return 0;
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void *, void *self) {
            static_cast<TableFinder *>(self)->leaveBlock(type);
            return 0;
        };
        // Spans do nothing here; only blocks and the places of text matter.
        parser.enter_span = [](MD_SPANTYPE, void *, void *) {
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE, void *, void *) {
            return 0;
        };
        // Only the text pointer is used, as an offset into the source; addText() drops pointers
        // that lie outside it.
        parser.text = [](MD_TEXTTYPE, const MD_CHAR *text, MD_SIZE, void *self) {
            static_cast<TableFinder *>(self)->addText(text);
            return 0;
        };
        md_parse(source.constData(), MD_SIZE(source.size()), &parser, this);
    }

    const std::vector<Table> &tables() const { return m_tables; }

    qsizetype lineStart(qsizetype at) const
    {
        while (at > 0 && !isLineEnd(m_source.at(at - 1)))
            --at;
        return at;
    }

    qsizetype lineEnd(qsizetype at) const
    {
        while (at < m_source.size() && !isLineEnd(m_source.at(at)))
            ++at;
        return at;
    }

    // Treats "\r\n" as one break. For "a\r\nb", lineEnd(0) is 1, the '\r' moves to 2, the '\n'
    // moves to 3. For "a\nb" the result is 2. On the last line it returns the source's size.
    qsizetype nextLine(qsizetype at) const
    {
        at = lineEnd(at);
        if (at < m_source.size() && m_source.at(at) == '\r')
            ++at;
        else if (at < m_source.size())
            return at + 1;
        if (at < m_source.size() && m_source.at(at) == '\n')
            ++at;
        return at;
    }

    // `at` is expected to be a line start. The method steps back over the break before it, taking
    // "\r\n" as one, and returns the start of that line. It returns -1 on the first line.
    qsizetype previousLine(qsizetype at) const
    {
        if (at <= 0)
            return -1;
        --at;
        if (m_source.at(at) == '\n' && at > 0 && m_source.at(at - 1) == '\r')
            --at;
        return lineStart(at);
    }

private:
    // Every table starts with cleared header and body state. m_bodyRow counts the body's rows from
    // 0.
    void enterBlock(MD_BLOCKTYPE type)
    {
        switch (type) {
        case MD_BLOCK_TABLE:
            m_inTable = true;
            m_bodyRow = -1;
            m_headerText = -1;
            m_bodyText = -1;
            break;
        case MD_BLOCK_TBODY:
            m_inBody = true;
            break;
        case MD_BLOCK_TR:
            if (m_inBody)
                ++m_bodyRow;
            break;
        default:
            break;
        }
    }

    // Without header text, the header is found from the first body text: body row k lies k + 2
    // lines below the header, past the header and delimiter lines. For k = 1, three steps up are
    // taken. If a step runs past the first line, the header becomes -1 and the table is not
    // recorded. A table with no text at all is never recorded.
    void leaveBlock(MD_BLOCKTYPE type)
    {
        if (type == MD_BLOCK_TBODY)
            m_inBody = false;
        if (type != MD_BLOCK_TABLE)
            return;
        m_inTable = false;
        qsizetype header = -1;
        if (m_headerText >= 0) {
            header = lineStart(m_headerText);
        } else if (m_bodyText >= 0) {
            header = lineStart(m_bodyText);
            for (int up = m_bodyTextRow + 2; up > 0 && header >= 0; --up)
                header = previousLine(header);
        }
        if (header >= 0)
            m_tables.push_back({header});
    }

    // Keeps only the first text offset of the header and the first of the body, together with the
    // body row that holds it.
    void addText(const MD_CHAR *text)
    {
        if (!m_inTable || text < m_source.constData() ||
            text >= m_source.constData() + m_source.size())
            return;
        const qsizetype at = text - m_source.constData();
        if (!m_inBody && m_headerText < 0) {
            m_headerText = at;
        } else if (m_inBody && m_bodyText < 0) {
            m_bodyText = at;
            m_bodyTextRow = m_bodyRow;
        }
    }

    const QByteArray &m_source;
    std::vector<Table> m_tables;
    bool m_inTable = false;
    bool m_inBody = false;
    int m_bodyRow = -1;
    qsizetype m_headerText = -1;
    qsizetype m_bodyText = -1;
    int m_bodyTextRow = 0;
};

/**
 * Where a table row's cells begin on its line: after the marks of the quotes and, on a
 * header row, the list item it opens.
 */
qsizetype rowStart(const QByteArray &line, bool header)
{
    // Each pass skips spaces, tabs and '>' marks. On a header row it then takes one list marker:
    // '-', '+' or '*', or 1 to 9 digits followed by '.' or ')'. The marker must be followed by a
    // space, a tab or the line's end, and the pass then repeats. For "> 1. | a |" the result is 5,
    // the place of the '|'.
    qsizetype at = 0;
    for (;;) {
        while (at < line.size() && (isSpaceOrTab(line.at(at)) || line.at(at) == '>'))
            ++at;
        if (!header || at >= line.size())
            return at;
        qsizetype marker = at;
        if (line.at(at) == '-' || line.at(at) == '+' || line.at(at) == '*') {
            ++marker;
        } else {
            while (marker < line.size() && marker - at < 9 && line.at(marker) >= '0' &&
                   line.at(marker) <= '9')
                ++marker;
            if (marker == at || marker >= line.size() ||
                (line.at(marker) != '.' && line.at(marker) != ')'))
                return at;
            ++marker;
        }
        if (marker < line.size() && !isSpaceOrTab(line.at(marker)))
            return at;
        at = marker;
    }
}

/// The cells of a table row as GitHub counts them: pipes part them, unless escaped, and a
/// pipe at either end of the row only closes it.
int cellCount(const QByteArray &line, bool header)
{
    // Trailing blanks are trimmed and a leading pipe is skipped. A backslash hides the character
    // after it. For "| a | b |" two pipes are counted and the closing one is taken off, giving 2.
    // An empty row counts as 1.
    qsizetype begin = rowStart(line, header);
    qsizetype end = line.size();
    while (end > begin && isSpaceOrTab(line.at(end - 1)))
        --end;
    if (begin < end && line.at(begin) == '|')
        ++begin;
    int pipes = 0;
    bool endsWithPipe = false;
    for (qsizetype at = begin; at < end; ++at) {
        const char c = line.at(at);
        if (c == '\\') {
            ++at;
            endsWithPipe = false;
            continue;
        }
        endsWithPipe = c == '|';
        if (endsWithPipe)
            ++pipes;
    }
    if (endsWithPipe)
        --pipes;
    return pipes + 1;
}

} // namespace

QByteArray withoutFalseTables(const QByteArray &source, unsigned flags)
{
    // Escaping a delimiter row leaves its lines to the paragraph above: read again, they
    // may make another table, which is looked at in turn.
    QByteArray text = source;
    // At most three rounds, because each round of escapes can uncover a new table whose rows are
    // read as a table in turn.
    for (int round = 0; round < 3 && text.contains('|'); ++round) {
        const TableFinder finder(text, flags);
        std::vector<qsizetype> escapes;
        for (const TableFinder::Table &table : finder.tables()) {
            const qsizetype header = table.headerLine;
            const qsizetype delimiter = finder.nextLine(header);
            const QByteArray headerRow = text.mid(header, finder.lineEnd(header) - header);
            const QByteArray delimiterRow =
                text.mid(delimiter, finder.lineEnd(delimiter) - delimiter);
            // Equal counts mean the table is a real one, so its delimiter row is left alone.
            if (cellCount(headerRow, true) == cellCount(delimiterRow, false))
                continue;
            const qsizetype dash = delimiterRow.indexOf('-', rowStart(delimiterRow, false));
            const qsizetype colon = delimiterRow.indexOf(':', rowStart(delimiterRow, false));
            // The first '-' or ':' after the row's marks, whichever of the two comes first and
            // exists. A backslash before it keeps the row from being read as a delimiter row.
            const qsizetype mark = dash < 0 ? colon : colon < 0 ? dash : std::min(dash, colon);
            if (mark >= 0)
                escapes.push_back(delimiter + mark);
        }
        if (escapes.empty())
            break;
        // The copy below inserts the backslashes from left to right in one pass, so the places
        // must be in ascending order.
        std::sort(escapes.begin(), escapes.end());
        QByteArray escaped;
        escaped.reserve(text.size() + qsizetype(escapes.size()));
        qsizetype copied = 0;
        for (const qsizetype at : escapes) {
            // The character at `at` is not copied here; it is copied after the backslash on the
            // next step or by the final mid().
            escaped += text.mid(copied, at - copied);
            escaped += '\\';
            copied = at;
        }
        escaped += text.mid(copied);
        text = escaped;
    }
    return text;
}

// Must be called before each table: the column count fixes every row's width, and the earlier
// table's rows and cells are dropped.
void TableReader::begin(int columns)
{
    m_columns = columns;
    m_rows = QJsonArray();
    m_cells.clear();
}

void TableReader::beginRow()
{
    m_row = QJsonArray();
    m_cells.append(QList<QList<Run>>());
}

// addCell() needs a beginRow() first, because it appends to the last row of m_cells. A dropped
// cell is left out of both the ops and cells().
void TableReader::addCell(const QList<Run> &runs, bool header)
{
    if (m_row.size() >= m_columns)
        return;
    m_row.append(cellOps(runs, header));
    m_cells.last().append(runs);
}

void TableReader::endRow()
{
    // Missing cells become empty op arrays, so every row of the embed has m_columns cells. The
    // rows of cells() are not padded.
    while (m_row.size() < m_columns)
        m_row.append(QJsonArray());
    m_rows.append(m_row);
}

QJsonObject TableReader::embedOp() const
{
    // The table's JSON is stored as a string under the table key. hasHeader is always true, so the
    // first row added is the header.
    const QJsonObject table{{QLatin1String("cells"), m_rows}, {QLatin1String("hasHeader"), true}};
    return QJsonObject{
        {InsertKey,
         QJsonObject{{DeltaEmbed::TableKey, DeltaSerializer::toJsonText(QJsonDocument(table))}}}};
}

} // namespace MarkdownReader
