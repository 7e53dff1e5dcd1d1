// SPDX-License-Identifier: MIT
// What opens a Markdown block at the start of a line: quotes, headings, fences, HTML
// blocks, tables, rules, list items and indented code.
#include "document/converters/markdownblockparser.h"

#include "document/converters/markdownsyntax.h"

using namespace MarkdownSyntax;

namespace MarkdownBlocks {

namespace {

const QStringList &htmlBlockNames()
{
    // The tag names of HTML block kind 6, split once into a list and kept for every call.
    static const QStringList names =
        QStringLiteral(
            "address article aside base basefont blockquote body caption center col colgroup dd "
            "details dialog dir div dl dt fieldset figcaption figure footer form frame frameset h1 "
            "h2 h3 h4 h5 h6 head header hr html iframe legend li link main menu menuitem nav "
            "noframes ol optgroup option p param search section summary table tbody td tfoot th "
            "thead title tr track ul")
            .split(QLatin1Char(' '));
    return names;
}

/// The kind of HTML block (1 to 7) that a line beginning with "<" opens, or 0.
int htmlBlockStart(QStringView line, bool mayInterruptParagraph)
{
    // The name must follow at from, in any case, and be followed by the line end, a space or tab,
    // or ">". For kind 6 (endTag) "/>" also counts. "<div>" matches "div" and "<divx>" does not.
    const auto nameFollowedBy = [&line](qsizetype from, QStringView name, bool endTag) {
        if (!line.mid(from).startsWith(name, Qt::CaseInsensitive))
            return false;
        const qsizetype after = from + name.size();
        if (after >= line.size() || isSpaceOrTab(line.at(after)) || line.at(after) == u'>')
            return true;
        return endTag && line.mid(after).startsWith(u"/>");
    };
    // Kind 1 is only tried at index 1, so only an opening tag such as "<pre" opens it.
    for (const QStringView name : {u"script", u"pre", u"textarea", u"style"}) {
        if (nameFollowedBy(1, name, false))
            return 1;
    }
    if (line.startsWith(u"<!--"))
        return 2;
    if (line.startsWith(u"<?"))
        return 3;
    // Kind 4 is "<!" followed by an ASCII letter. "<![CDATA[" has "[" at index 2, so it falls
    // through to kind 5.
    if (line.size() > 2 && line.at(1) == u'!' && isAsciiLetter(line.at(2)))
        return 4;
    if (line.startsWith(u"<![CDATA["))
        return 5;
    // Kind 6 accepts an opening or a closing tag.
    const qsizetype nameStart = line.startsWith(u"</") ? 2 : 1;
    for (const QString &name : htmlBlockNames()) {
        if (nameFollowedBy(nameStart, name, true))
            return 6;
    }
    if (!mayInterruptParagraph)
        return 0;
    // Kind 7 is one complete tag at the start of the line that HtmlScanner finds, with nothing but
    // white space after it. Its name must be non-empty and none of the kind-1 names.
    HtmlScanner scanner(line);
    const qsizetype length = scanner.rawHtmlAt(0);
    if (length == 0)
        return 0;
    const HtmlTag tag = readTag(line.mid(0, length));
    if (tag.name.isEmpty() || tag.name == QLatin1String("script") ||
        tag.name == QLatin1String("style") || tag.name == QLatin1String("pre") ||
        tag.name == QLatin1String("textarea")) {
        return 0;
    }
    return line.mid(length).trimmed().isEmpty() ? 7 : 0;
}

/// Whether the line is a thematic break: three or more "*", "-" or "_", with spaces.
bool isThematicBreak(QStringView line)
{
    // The first "*", "-" or "_" found becomes the marker. Any later character that is not white
    // space and differs from it, or a first character that is none of the three, fails at once. "-
    // - -" counts 3 and is a break; "-*-" fails; "--" counts only 2.
    QChar marker;
    int count = 0;
    for (const QChar c : line) {
        if (isSpaceOrTab(c))
            continue;
        if (marker.isNull() && (c == u'*' || c == u'-' || c == u'_'))
            marker = c;
        if (c != marker)
            return false;
        ++count;
    }
    return count >= 3;
}

/// The number of columns a table delimiter row gives ("| --- | :-: |"), or 0 when the line
/// is none.
int delimiterRowColumns(QStringView line)
{
    // A line without a pipe is never a delimiter row, so "---" is left to the heading and break
    // checks. Each cell is an optional ":", one or more "-", and an optional ":". "| --- | :-: |"
    // gives 2; an empty cell gives 0.
    if (!line.contains(u'|'))
        return 0;
    const QStringList cells = tableCells(line);
    for (const QString &cell : cells) {
        QStringView dashes(cell);
        if (dashes.startsWith(u':'))
            dashes = dashes.mid(1);
        if (dashes.endsWith(u':'))
            dashes = dashes.chopped(1);
        if (dashes.isEmpty() || dashes.count(u'-') != dashes.size())
            return 0;
    }
    return int(cells.size());
}

} // namespace

// A backslash skips the character after it, so an escaped pipe stays in its cell as written.
// pipeEnded is true while only spaces follow the last pipe, so a closing pipe adds no empty cell.
// "| a | b |" gives [a, b], "a||" gives [a, ""], and an empty line gives one empty cell.
QStringList tableCells(QStringView line)
{
    QStringView row = line.trimmed();
    if (row.startsWith(u'|'))
        row = row.mid(1);
    QStringList cells;
    qsizetype start = 0;
    bool pipeEnded = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row.at(i) == u'\\') {
            ++i;
            continue;
        }
        if (row.at(i) == u'|') {
            cells.append(row.mid(start, i - start).trimmed().toString());
            start = i + 1;
            pipeEnded = true;
        } else if (!isSpaceOrTab(row.at(i))) {
            pipeEnded = false;
        }
    }
    if (!pipeEnded || start < row.size())
        cells.append(row.mid(start).trimmed().toString());
    return cells;
}

Start BlockParser::tryStart(int container)
{
    using StartFunction = Start (BlockParser::*)(int);
    // The order decides ties, since the first start that does not return None wins. A "---" under
    // a paragraph becomes a setext heading before it can be a rule. "* * *" becomes a rule before
    // it can be a list item.
    static constexpr StartFunction starts[] = {
        &BlockParser::startQuote,         &BlockParser::startAtxHeading,
        &BlockParser::startFence,         &BlockParser::startHtmlBlock,
        &BlockParser::startSetextHeading, &BlockParser::startTable,
        &BlockParser::startThematicBreak, &BlockParser::startListItem,
        &BlockParser::startIndentedCode,
    };
    for (const StartFunction start : starts) {
        const Start result = (this->*start)(container);
        if (result != Start::None)
            return result;
    }
    return Start::None;
}

Start BlockParser::startQuote(int container)
{
    // From MaximumDepth on, a ">" opens no quote and stays text of the line.
    if (m_indented || m_nextNonspace >= m_line.size() || m_line.at(m_nextNonspace) != u'>' ||
        block(container).depth >= MaximumDepth) {
        return Start::None;
    }
    advanceNextNonspace();
    advanceOffset(1, false);
    if (m_offset < m_line.size() && isSpaceOrTab(m_line.at(m_offset)))
        advanceOffset(1, true);
    // Unmatched blocks close first, so that m_tip is back on the matched container and the new
    // child is attached there.
    closeUnmatchedBlocks();
    addChild(Kind::Quote);
    return Start::Container;
}

Start BlockParser::startAtxHeading(int)
{
    if (m_indented)
        return Start::None;
    const QStringView rest = m_line.mid(m_nextNonspace);
    int level = 0;
    while (level < rest.size() && rest.at(level) == u'#')
        ++level;
    // A heading needs 1 to 6 "#" followed by a space, a tab or the line end. "#5" and "#######"
    // are not headings.
    if (level < 1 || level > 6 || (level < rest.size() && !isSpaceOrTab(rest.at(level))))
        return Start::None;
    advanceNextNonspace();
    advanceOffset(level, false);
    closeUnmatchedBlocks();
    const int heading = addChild(Kind::Heading);
    block(heading).level = level;
    // The closing run of "#" goes, when white space stands before it or it is all there is.
    QStringView text = m_line.mid(m_offset).trimmed();
    // Example: "## Title ##" leaves "Title ##". The "#" run stops at 6, and index 5 is a space, so
    // the text becomes "Title". In "## Title#" no space comes before the run, so "Title#" stays.
    // In "## ##" the text becomes empty.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'#')
        --end;
    if (end == 0)
        text = QStringView();
    else if (end < text.size() && isSpaceOrTab(text.at(end - 1)))
        text = text.left(end).trimmed();
    block(heading).content = text.toString();
    // The heading's text was copied above, so the whole line is consumed. incorporateLine then
    // finds no rest and starts no paragraph.
    advanceOffset(m_line.size() - m_offset, false);
    return Start::Leaf;
}

Start BlockParser::startFence(int)
{
    if (m_indented || m_nextNonspace >= m_line.size())
        return Start::None;
    const QChar fenceChar = m_line.at(m_nextNonspace);
    if (fenceChar != u'`' && fenceChar != u'~')
        return Start::None;
    qsizetype end = m_nextNonspace;
    while (end < m_line.size() && m_line.at(end) == fenceChar)
        ++end;
    const qsizetype length = end - m_nextNonspace;
    // A backtick fence's info string holds no backtick.
    if (length < 3 || (fenceChar == u'`' && m_line.mid(end).contains(u'`')))
        return Start::None;
    closeUnmatchedBlocks();
    const int code = addChild(Kind::CodeBlock);
    Block &fence = block(code);
    fence.fenced = true;
    fence.fenceChar = fenceChar;
    fence.fenceLength = int(length);
    // fenceOffset keeps the fence's indent; continueBlock strips up to that many spaces from each
    // code line.
    fence.fenceOffset = int(m_indent);
    advanceNextNonspace();
    advanceOffset(length, false);
    return Start::Leaf;
}

Start BlockParser::startHtmlBlock(int container)
{
    if (m_indented || m_nextNonspace >= m_line.size() || m_line.at(m_nextNonspace) != u'<')
        return Start::None;
    // A kind-7 block may not interrupt a paragraph. That covers a paragraph container, and also a
    // line that would lazily continue a paragraph left open.
    const bool lazyParagraph = !m_allClosed && !m_blank && block(m_tip).kind == Kind::Paragraph;
    const bool mayInterrupt = block(container).kind != Kind::Paragraph && !lazyParagraph;
    const int type = htmlBlockStart(m_line.mid(m_nextNonspace), mayInterrupt);
    if (type == 0)
        return Start::None;
    closeUnmatchedBlocks();
    // The spaces before the tag are part of the block; the offset stays.
    const int html = addChild(Kind::HtmlBlock);
    block(html).htmlType = type;
    return Start::Leaf;
}

Start BlockParser::startSetextHeading(int container)
{
    // Only a paragraph's next line can underline it, and that line must be all "=" or all "-" once
    // trimmed.
    if (m_indented || block(container).kind != Kind::Paragraph)
        return Start::None;
    const QStringView rest = m_line.mid(m_nextNonspace).trimmed();
    if (rest.isEmpty() || (rest.count(u'=') != rest.size() && rest.count(u'-') != rest.size()))
        return Start::None;
    closeUnmatchedBlocks();
    Block &paragraph = block(container);
    // Leading link definitions are taken out first. If nothing else remains, no heading is made,
    // and the line goes on to later starts, for example a rule.
    takeReferences(paragraph);
    if (paragraph.content.trimmed().isEmpty())
        return Start::None;
    // The paragraph becomes the heading in place: level 1 for "=", level 2 for "-".
    paragraph.kind = Kind::Heading;
    paragraph.level = rest.at(0) == u'=' ? 1 : 2;
    paragraph.content = QStringView(paragraph.content).trimmed().toString();
    advanceOffset(m_line.size() - m_offset, false);
    return Start::Leaf;
}

Start BlockParser::startTable(int container)
{
    if (m_indented || block(container).kind != Kind::Paragraph)
        return Start::None;
    const int columns = delimiterRowColumns(m_line.mid(m_nextNonspace));
    if (columns == 0)
        return Start::None;
    // The header row is the paragraph's last line; the lines before it stay a paragraph.
    Block &paragraph = block(container);
    // chopped(1) drops the line feed that addLine put at the end of the paragraph. The header is
    // the line after its last line feed.
    const QStringView content = QStringView(paragraph.content).chopped(1);
    const qsizetype headerStart = content.lastIndexOf(u'\n') + 1;
    const QStringList header = tableCells(content.mid(headerStart));
    if (header.size() != columns)
        return Start::None;
    closeUnmatchedBlocks();
    int table = container;
    // Example: content "intro\n| a | b |\n" and line "|---|---|". headerStart is 6 and the header
    // is [a, b], 2 cells as the row asks. The paragraph keeps "intro\n", and addChild finalizes it
    // so the table follows it as a sibling. With no earlier lines, the paragraph turns into the
    // table in place.
    if (headerStart > 0) {
        paragraph.content.truncate(headerStart);
        table = addChild(Kind::Table);
    } else {
        paragraph.kind = Kind::Table;
        paragraph.content.clear();
    }
    block(table).columns = columns;
    block(table).rows.append(header);
    advanceOffset(m_line.size() - m_offset, false);
    return Start::Leaf;
}

Start BlockParser::startThematicBreak(int)
{
    // The rest of the line is consumed, so no paragraph is started from it.
    if (m_indented || !isThematicBreak(m_line.mid(m_nextNonspace)))
        return Start::None;
    closeUnmatchedBlocks();
    addChild(Kind::ThematicBreak);
    advanceOffset(m_line.size() - m_offset, false);
    return Start::Leaf;
}

bool BlockParser::parseListMarker(int container, ListData *data)
{
    // An indent of 4 or more columns is code, not a list marker.
    if (m_indent >= CodeIndent)
        return false;
    const QStringView rest = m_line.mid(m_nextNonspace);
    const bool inParagraph = block(container).kind == Kind::Paragraph;
    qsizetype markerLength = 0;
    // Bullets are "-", "+" and "*". Ordered markers are 1 to 9 digits then "." or ")": the loop
    // counts up to 10 so that a tenth digit is rejected.
    if (!rest.isEmpty() && (rest.at(0) == u'-' || rest.at(0) == u'+' || rest.at(0) == u'*')) {
        data->ordered = false;
        data->marker = rest.at(0);
        markerLength = 1;
    } else {
        qsizetype digits = 0;
        while (digits < rest.size() && digits < 10 && isAsciiDigit(rest.at(digits)))
            ++digits;
        if (digits == 0 || digits > 9 || digits >= rest.size() ||
            (rest.at(digits) != u'.' && rest.at(digits) != u')')) {
            return false;
        }
        // Only a list starting at 1 may interrupt a paragraph.
        if (inParagraph && rest.left(digits).toInt() != 1)
            return false;
        data->ordered = true;
        data->marker = rest.at(digits);
        markerLength = digits + 1;
    }
    // The marker must be followed by a space, a tab or the line end. Inside a paragraph the item
    // must also have text, so "-" alone cannot interrupt one.
    if (markerLength < rest.size() && !isSpaceOrTab(rest.at(markerLength)))
        return false;
    if (inParagraph && rest.mid(markerLength).trimmed().isEmpty())
        return false;

    data->markerOffset = int(m_indent);
    advanceNextNonspace();
    advanceOffset(markerLength, true);
    // Counts the columns of white space after the marker, up to 5. With 1 to 4 columns, padding is
    // the marker length plus those columns: "-   foo" gets padding 4. With 5 or more (indented
    // code in the item), none, or a blank item, padding is the marker length + 1, and only one
    // space or tab is consumed after the marker.
    const qsizetype spacesStartColumn = m_column;
    const qsizetype spacesStartOffset = m_offset;
    do {
        advanceOffset(1, true);
    } while (m_column - spacesStartColumn < 5 && m_offset < m_line.size() &&
             isSpaceOrTab(m_line.at(m_offset)));
    const bool blankItem = m_offset >= m_line.size();
    const qsizetype spacesAfterMarker = m_column - spacesStartColumn;
    if (spacesAfterMarker >= 5 || spacesAfterMarker < 1 || blankItem) {
        data->padding = int(markerLength + 1);
        m_column = spacesStartColumn;
        m_offset = spacesStartOffset;
        m_partiallyConsumedTab = false;
        if (m_offset < m_line.size() && isSpaceOrTab(m_line.at(m_offset)))
            advanceOffset(1, true);
    } else {
        data->padding = int(markerLength + spacesAfterMarker);
    }
    return true;
}

Start BlockParser::startListItem(int container)
{
    if ((m_indented && block(container).kind != Kind::List) ||
        block(container).depth >= MaximumDepth) {
        return Start::None;
    }
    ListData data;
    if (!parseListMarker(container, &data))
        return Start::None;
    closeUnmatchedBlocks();
    const Block &tip = block(m_tip);
    // A new List opens unless the tip is a List of the same kind and marker character. "- a"
    // followed by "+ b" gives two lists.
    if (tip.kind != Kind::List || tip.list.ordered != data.ordered ||
        tip.list.marker != data.marker) {
        block(addChild(Kind::List)).list = data;
    }
    // The item keeps its offset and padding, which continueBlock uses to decide which later lines
    // belong to it.
    block(addChild(Kind::Item)).list = data;
    return Start::Container;
}

Start BlockParser::startIndentedCode(int)
{
    const Kind tipKind = block(m_tip).kind;
    // An indented line does not open code while the tip is a paragraph or a table: it is text that
    // continues them. A blank line opens nothing either.
    if (!m_indented || tipKind == Kind::Paragraph || tipKind == Kind::Table || m_blank)
        return Start::None;
    advanceOffset(CodeIndent, true);
    closeUnmatchedBlocks();
    addChild(Kind::CodeBlock);
    return Start::Leaf;
}

} // namespace MarkdownBlocks
