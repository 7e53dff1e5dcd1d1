// SPDX-License-Identifier: MIT
#include "document/converters/markdownblocks.h"

#include "document/converters/markdownblockparser.h"
#include "document/converters/markdownsyntax.h"

using namespace MarkdownSyntax;

namespace MarkdownBlocks {

namespace {

bool acceptsLines(Kind kind)
{
    return kind == Kind::Paragraph || kind == Kind::CodeBlock || kind == Kind::HtmlBlock ||
           kind == Kind::Table;
}

bool canContain(Kind parent, Kind child)
{
    switch (parent) {
    case Kind::Document:
    case Kind::Quote:
    case Kind::Item:
        return child != Kind::Item;
    case Kind::List:
        return child == Kind::Item;
    default:
        return false;
    }
}

/// Whether the line ends an HTML block of kind 1 to 5: each ends at the line that holds
/// its end marker.
bool htmlBlockEnds(int type, QStringView line)
{
    switch (type) {
    case 1:
        return line.contains(u"</script>", Qt::CaseInsensitive) ||
               line.contains(u"</pre>", Qt::CaseInsensitive) ||
               line.contains(u"</textarea>", Qt::CaseInsensitive) ||
               line.contains(u"</style>", Qt::CaseInsensitive);
    case 2:
        return line.contains(u"-->");
    case 3:
        return line.contains(u"?>");
    case 4:
        return line.contains(u'>');
    case 5:
        return line.contains(u"]]>");
    default:
        return false;
    }
}

} // namespace

// Turns the whole text into lines and feeds them to incorporateLine one by one, then closes every
// block still open. Each finalize moves m_tip to the finished block's parent, and the document's
// parent is -1, so the loop ends after the document closes.
void BlockParser::parse(QStringView markdown)
{
    // NUL characters are replaced, as CommonMark asks; line ends are LF, CR LF or CR.
    QString text = markdown.toString();
    text.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    const QStringView view(text);
    qsizetype start = 0;
    // A line end that ends the text gives no empty last line: for "a\n", start becomes 2, which is
    // the size, so the loop stops. An empty text incorporates no line at all.
    while (start < view.size()) {
        qsizetype end = start;
        while (end < view.size() && view.at(end) != u'\n' && view.at(end) != u'\r')
            ++end;
        incorporateLine(view.mid(start, end - start));
        // CR LF counts as one line end: in "a\r\nb" the scan stops at 1, sees the LF at 2, and the
        // next line starts at 3.
        if (end < view.size() && view.at(end) == u'\r' && end + 1 < view.size() &&
            view.at(end + 1) == u'\n') {
            ++end;
        }
        start = end + 1;
    }
    while (m_tip >= 0)
        finalize(m_tip);
}

// Scans spaces and tabs from the current offset without moving it. Indent is measured in columns,
// with tab stops every 4. So a tab at column 1 reaches column 4, and that line counts as indented
// by 3. A line is indented (code) from CodeIndent columns on.
void BlockParser::findNextNonspace()
{
    qsizetype i = m_offset;
    qsizetype columns = m_column;
    while (i < m_line.size()) {
        const QChar c = m_line.at(i);
        if (c == u' ') {
            ++i;
            ++columns;
        } else if (c == u'\t') {
            ++i;
            // A tab jumps to the next multiple of 4: from column 2 it adds 2 and reaches 4.
            columns += 4 - columns % 4;
        } else {
            break;
        }
    }
    // Blank means only spaces and tabs remain from the current offset to the line end.
    m_blank = i >= m_line.size();
    m_nextNonspace = i;
    m_nextNonspaceColumn = columns;
    m_indent = m_nextNonspaceColumn - m_column;
    m_indented = m_indent >= CodeIndent;
}

void BlockParser::advanceNextNonspace()
{
    // Moves the offset to the first non-space found by findNextNonspace. Any half-used tab is
    // passed by, so the flag is cleared.
    m_offset = m_nextNonspace;
    m_column = m_nextNonspaceColumn;
    m_partiallyConsumedTab = false;
}

// Advances by count characters, or by count columns when columns is true. In column mode a tab may
// be split. At column 2 a tab spans 2 columns, so advancing 1 column leaves the offset on the tab
// at column 3 and sets m_partiallyConsumedTab. addLine then writes the tab's remaining column as a
// space.
void BlockParser::advanceOffset(qsizetype count, bool columns)
{
    while (count > 0 && m_offset < m_line.size()) {
        if (m_line.at(m_offset) == u'\t') {
            const qsizetype toTab = 4 - m_column % 4;
            if (columns) {
                m_partiallyConsumedTab = toTab > count;
                const qsizetype advance = std::min(toTab, count);
                m_column += advance;
                m_offset += m_partiallyConsumedTab ? 0 : 1;
                count -= advance;
            } else {
                m_partiallyConsumedTab = false;
                m_column += toTab;
                ++m_offset;
                --count;
            }
        } else {
            m_partiallyConsumedTab = false;
            ++m_offset;
            ++m_column;
            --count;
        }
    }
}

// Table lines become rows of cells, and blank rows are dropped. Every other block gets the rest of
// the line from the offset plus a line feed, so the content of paragraphs and code always ends
// with "\n".
void BlockParser::addLine()
{
    Block &tip = block(m_tip);
    if (tip.kind == Kind::Table) {
        const QStringView row = m_line.mid(m_offset);
        if (!row.trimmed().isEmpty())
            tip.rows.append(tableCells(row));
        return;
    }
    // The rest of a half-used tab becomes spaces. At column 3 that is 4 - 3 = 1 space, and the
    // offset steps past the tab character.
    if (m_partiallyConsumedTab) {
        ++m_offset;
        tip.content += QString(4 - m_column % 4, QLatin1Char(' '));
    }
    tip.content += m_line.mid(m_offset);
    tip.content += QLatin1Char('\n');
}

// Closes tips that cannot hold the new kind, then links the child as the last child of the tip and
// makes it the tip. Example: a paragraph started while the tip is a List finalizes the List first,
// because a List holds only items. Only quotes and items add depth, and startQuote and
// startListItem check that depth against MaximumDepth.
int BlockParser::addChild(Kind kind)
{
    while (!canContain(block(m_tip).kind, kind))
        finalize(m_tip);
    Block child;
    child.kind = kind;
    child.parent = m_tip;
    child.startLine = m_lineNumber;
    child.depth = block(m_tip).depth + (kind == Kind::Quote || kind == Kind::Item ? 1 : 0);
    // push_back may reallocate the vector, so the parent is fetched again afterwards instead of
    // keeping a reference from before.
    m_document->blocks.push_back(child);
    const int index = int(m_document->blocks.size()) - 1;
    Block &parent = block(m_tip);
    if (parent.lastChild >= 0)
        block(parent.lastChild).next = index;
    else
        parent.firstChild = index;
    parent.lastChild = index;
    m_tip = index;
    return index;
}

// Finalizes the blocks this line failed to continue, walking from the old tip up to the last
// matched container, which leaves m_tip on that container. The closing is deferred until a block
// start or a text line needs it, so that a lazy paragraph line can keep them open. Once run, it
// does nothing again for this line.
void BlockParser::closeUnmatchedBlocks()
{
    if (m_allClosed)
        return;
    while (m_oldTip != m_lastMatchedContainer) {
        const int parent = block(m_oldTip).parent;
        finalize(m_oldTip);
        m_oldTip = parent;
    }
    m_allClosed = true;
}

void BlockParser::takeReferences(Block &paragraph)
{
    // Only content that begins with "[" can open with a definition. parseReference records the
    // definitions it reads into the document and returns how many characters they used, and that
    // many are cut from the front.
    if (!paragraph.content.startsWith(QLatin1Char('[')))
        return;
    const qsizetype used =
        MarkdownInlines::parseReference(paragraph.content, &m_document->references);
    if (used > 0)
        paragraph.content.remove(0, used);
}

// Marks the block closed and moves m_tip to its parent. Callers pass the tip, or walk upward from
// it. A paragraph whose content becomes empty once its definitions are gone is kept but flagged
// removed.
void BlockParser::finalize(int index)
{
    Block &finished = block(index);
    finished.open = false;
    if (finished.kind == Kind::Paragraph) {
        takeReferences(finished);
        if (finished.content.trimmed().isEmpty())
            finished.removed = true;
    } else if (finished.kind == Kind::CodeBlock) {
        if (finished.fenced) {
            // The opening fence line is always the first content line, because startFence leaves
            // the offset after the fence run and the line is then added. Its rest is the info
            // string: for "```cpp" the content starts "cpp\n", the info becomes "cpp", and that
            // line is cut.
            const qsizetype firstLineEnd = finished.content.indexOf(QLatin1Char('\n'));
            finished.info = unescape(QStringView(finished.content).left(firstLineEnd).trimmed());
            finished.content.remove(0, firstLineEnd + 1);
        } else {
            // An indented code block ends before its trailing blank lines.
            QStringList lines = finished.content.split(QLatin1Char('\n'));
            // The content ends with a line feed, so split gives a last empty element, which is
            // dropped first. Example: "a\n\n\n" gives ["a","","",""], then ["a","",""], then
            // ["a"], so the content becomes "a\n". If no line remains, the content is a null
            // string.
            lines.removeLast();
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
                lines.removeLast();
            finished.content =
                lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    m_tip = finished.parent;
}

// Advances the offset past whatever the open block needs at the start of the line. Failed stops
// the descent in incorporateLine. LineDone means a closing fence used up the whole line.
Continuation BlockParser::continueBlock(int container)
{
    Block &current = block(container);
    switch (current.kind) {
    case Kind::Quote:
        // A quote goes on only with ">" after at most 3 columns of indent. That ">" and one
        // optional space or tab are consumed; a tab is consumed by one column, so it may be left
        // half used.
        if (m_indented || m_nextNonspace >= m_line.size() || m_line.at(m_nextNonspace) != u'>')
            return Continuation::Failed;
        advanceNextNonspace();
        advanceOffset(1, false);
        if (m_offset < m_line.size() && isSpaceOrTab(m_line.at(m_offset)))
            advanceOffset(1, true);
        return Continuation::Matched;
    case Kind::Item:
        // A blank line continues an item that already has a child. A non-blank line must be
        // indented at least markerOffset + padding columns. Example: "- foo" has offset 0 and
        // padding 2, so "  bar" (indent 2) continues the item and loses those 2 columns.
        if (m_blank) {
            if (current.firstChild < 0)
                return Continuation::Failed; // a blank line after an empty item ends it
            advanceNextNonspace();
        } else if (m_indent >= current.list.markerOffset + current.list.padding) {
            advanceOffset(current.list.markerOffset + current.list.padding, true);
        } else {
            return Continuation::Failed;
        }
        return Continuation::Matched;
    case Kind::Heading:
    case Kind::ThematicBreak:
        return Continuation::Failed;
    case Kind::CodeBlock:
        // A closing fence is the same character, at least as long as the opening run, indented at
        // most 3 columns, with only white space after it. Any other line loses up to fenceOffset
        // leading spaces: after an opening "  ```", the line "    x" adds "  x".
        if (current.fenced) {
            if (m_indent <= 3 && m_nextNonspace < m_line.size() &&
                m_line.at(m_nextNonspace) == current.fenceChar) {
                qsizetype end = m_nextNonspace;
                while (end < m_line.size() && m_line.at(end) == current.fenceChar)
                    ++end;
                if (end - m_nextNonspace >= current.fenceLength &&
                    m_line.mid(end).trimmed().isEmpty()) {
                    finalize(container);
                    return Continuation::LineDone;
                }
            }
            for (int i = current.fenceOffset;
                 i > 0 && m_offset < m_line.size() && isSpaceOrTab(m_line.at(m_offset)); --i) {
                advanceOffset(1, true);
            }
        } else if (m_indent >= CodeIndent) {
            advanceOffset(CodeIndent, true);
        } else if (m_blank) {
            advanceNextNonspace();
        } else {
            return Continuation::Failed;
        }
        return Continuation::Matched;
    case Kind::HtmlBlock:
        // HTML kinds 6 and 7 end at a blank line. Kinds 1 to 5 end in incorporateLine, on the line
        // holding their end marker.
        return m_blank && (current.htmlType == 6 || current.htmlType == 7) ? Continuation::Failed
                                                                           : Continuation::Matched;
    case Kind::Paragraph:
    case Kind::Table:
        return m_blank ? Continuation::Failed : Continuation::Matched;
    // The document and lists always match; it is a list's items that decide whether it goes on.
    case Kind::Document:
    case Kind::List:
        return Continuation::Matched;
    }
    return Continuation::Matched;
}

// Works in three steps. First it descends through the chain of open last children as long as each
// one continues. Then it tries block starts while the container is no code or HTML block. Then it
// adds what remains of the line as text.
void BlockParser::incorporateLine(QStringView line)
{
    m_oldTip = m_tip;
    m_offset = m_column = 0;
    m_blank = m_partiallyConsumedTab = false;
    ++m_lineNumber;
    m_line = line;

    int container = 0;
    for (int last = block(container).lastChild; last >= 0 && block(last).open;
         last = block(container).lastChild) {
        container = last;
        findNextNonspace();
        const Continuation result = continueBlock(container);
        if (result == Continuation::LineDone)
            return;
        if (result == Continuation::Failed) {
            // On failure the container falls back to the parent, the deepest block this line
            // matched.
            container = block(container).parent;
            break;
        }
    }
    // When the line did not reach the old tip, some open blocks are unmatched. They stay open
    // until closeUnmatchedBlocks runs, so that a lazy paragraph line can still be added to them.
    m_allClosed = container == m_oldTip;
    m_lastMatchedContainer = container;

    const Kind matchedKind = block(container).kind;
    bool matchedLeaf =
        matchedKind != Kind::Paragraph && matchedKind != Kind::Table && acceptsLines(matchedKind);
    while (!matchedLeaf) {
        findNextNonspace();
        const QChar first = m_nextNonspace < m_line.size() ? m_line.at(m_nextNonspace) : QChar();
        // A line that is not indented and whose first non-space is none of these characters cannot
        // open a block, so it goes straight to text. A blank line gives a null character and goes
        // the same way. Indented lines still reach tryStart, which checks for indented code.
        if (!m_indented && !QStringView(u"#`~*+_=<>0123456789-|:").contains(first)) {
            advanceNextNonspace();
            break;
        }
        const Start start = tryStart(container);
        if (start == Start::None) {
            advanceNextNonspace();
            break;
        }
        // Each start makes its new block the tip, so the next start nests inside it. "> - x" opens
        // a Quote, then a List and an Item inside it.
        container = m_tip;
        if (start == Start::Leaf)
            matchedLeaf = true;
    }

    // What is left of the line is text: a lazy continuation of a paragraph, or a line of
    // the container.
    if (!m_allClosed && !m_blank && block(m_tip).kind == Kind::Paragraph) {
        addLine();
        return;
    }
    closeUnmatchedBlocks();
    const Kind kind = block(container).kind;
    if (acceptsLines(kind)) {
        addLine();
        // Kinds 1 to 5 close after the line with their end marker has been added: "<!-- a -->"
        // alone on its line is a whole HTML block.
        if (kind == Kind::HtmlBlock && block(container).htmlType <= 5 &&
            htmlBlockEnds(block(container).htmlType, m_line.mid(m_offset))) {
            finalize(container);
        }
    } else if (m_offset < m_line.size() && !m_blank) {
        addChild(Kind::Paragraph);
        advanceNextNonspace();
        addLine();
    }
}

Document parse(QStringView markdown)
{
    Document document;
    BlockParser parser(&document);
    parser.parse(markdown);
    return document;
}

} // namespace MarkdownBlocks
