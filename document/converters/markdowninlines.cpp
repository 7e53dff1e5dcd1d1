// SPDX-License-Identifier: MIT
#include "document/converters/markdowninlines.h"

#include "document/converters/markdowninlineparser.h"

#include <algorithm>
#include <array>

using namespace MarkdownSyntax;

namespace MarkdownInlines {

namespace {

// Every character listed here has its own case in parse(), so parseString() stops in front of it
// and gives it back to the dispatch loop.
bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case '\n':
    case '`':
    case '[':
    case ']':
    case '\\':
    case '!':
    case '<':
    case '&':
    case '*':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads the text in one pass from left to right, choosing a reader by the character at m_pos; each
// reader shown in this file moves m_pos on by at least one character, so the loop ends.
QList<Run> InlineParser::parse()
{
    while (m_pos < m_s.size()) {
        switch (m_s.at(m_pos).unicode()) {
        case '\n':
            parseNewline();
            break;
        case '\\':
            parseBackslash();
            break;
        case '`':
            parseBackticks();
            break;
        case '*':
        case '_':
        case '~':
            parseDelimiters();
            break;
        case '[':
            parseOpenBracket(false);
            break;
        case '!':
            // A '!' opens an image only when a '[' follows it; otherwise it is a text of one
            // character.
            if (peek(1) == QLatin1Char('['))
                parseOpenBracket(true);
            else
                addText(m_s.mid(m_pos++, 1));
            break;
        case ']':
            parseCloseBracket();
            break;
        case '<':
            // A '<' is tried first as an autolink, then as raw HTML; when it is neither, it stays
            // as a literal character.
            if (!parseAutolink() && !parseHtml())
                addText(m_s.mid(m_pos++, 1));
            break;
        case '&':
            parseEntity();
            break;
        default:
            parseString();
            break;
        }
    }
    // The order matters: emphasis is matched over the whole delimiter list (-1 is below every
    // index), then HTML tags are paired, and both add ranges that makeRuns() reads.
    processEmphasis(-1);
    applyTags();
    return makeRuns();
}

// Trailing spaces of the text before the line end decide the break: two or more give a hard break,
// fewer a soft one, and they are dropped either way. For example, "foo  \nbar" gives "foo", a hard
// break and then "bar".
void InlineParser::parseNewline()
{
    ++m_pos;
    bool hard = false;
    // Only a Text node is trimmed; after a code span or another node the break is always soft.
    if (!m_nodes.empty() && m_nodes.back().type == Node::Type::Text) {
        QString &text = m_nodes.back().text;
        qsizetype spaces = 0;
        while (spaces < text.size() && text.at(text.size() - 1 - spaces) == QLatin1Char(' '))
            ++spaces;
        hard = spaces >= 2;
        text.chop(spaces);
    }
    addNode(hard ? Node::Type::HardBreak : Node::Type::SoftBreak);
    // Leading spaces of the next line are skipped, so they never reach the output.
    while (peek() == QLatin1Char(' '))
        ++m_pos;
}

// A backslash before a line end is a hard break. Before ASCII punctuation it makes that character
// literal, so "\*" never becomes a delimiter. Otherwise the backslash stays as text and the next
// character is read as usual.
void InlineParser::parseBackslash()
{
    ++m_pos;
    if (peek() == QLatin1Char('\n')) {
        ++m_pos;
        addNode(Node::Type::HardBreak);
    } else if (m_pos < m_s.size() && isAsciiPunctuation(peek())) {
        addText(m_s.mid(m_pos++, 1));
    } else {
        addText(u"\\");
    }
}

// On its first call, records the start of every maximal backtick run, grouped by run length, in
// ascending order. Each call moves that length's cursor past the starts before `from` and returns
// the next one, or -1. For example, in "`a``b`" the length-1 runs start at 0 and 5, so a span
// opened at 0 closes at 5.
qsizetype InlineParser::backtickRunAfter(int length, qsizetype from)
{
    if (!m_backticksFound) {
        m_backticksFound = true;
        for (qsizetype i = 0; i < m_s.size();) {
            if (m_s.at(i) != QLatin1Char('`')) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < m_s.size() && m_s.at(i) == QLatin1Char('`'))
                ++i;
            m_backtickRuns[int(i - start)].first.push_back(start);
        }
    }
    // Code spans are read from left to right, so each list is passed through once.
    auto found = m_backtickRuns.find(length);
    if (found == m_backtickRuns.end())
        return -1;
    auto &[starts, next] = found->second;
    while (next < starts.size() && starts[next] < from)
        ++next;
    return next < starts.size() ? starts[next] : -1;
}

void InlineParser::parseBackticks()
{
    const qsizetype start = m_pos;
    while (peek() == QLatin1Char('`'))
        ++m_pos;
    const int length = int(m_pos - start);
    // Only a run of exactly the same length closes the span. Without one, the opening backticks
    // stay literal and the text after them is read normally.
    const qsizetype closer = backtickRunAfter(length, m_pos);
    if (closer < 0) {
        addText(m_s.mid(start, length));
        return;
    }
    QString contents = m_s.mid(m_pos, closer - m_pos).toString();
    // Line ends inside code become spaces. One space is then taken from each end only when both
    // ends have one and the content is not all spaces: " `a` " becomes "`a`", while "  " stays as
    // it is.
    contents.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (contents.size() >= 2 && contents.startsWith(QLatin1Char(' ')) &&
        contents.endsWith(QLatin1Char(' ')) && !contents.trimmed().isEmpty()) {
        contents = contents.mid(1, contents.size() - 2);
    }
    addNode(Node::Type::Code, contents);
    m_pos = closer + length;
}

// Reads a maximal run of one character. The start and the end of the text count as a line end,
// which is white space. A run is left-flanking when the next character is not white space and is
// either not punctuation or follows white space or punctuation; right-flanking mirrors this.
void InlineParser::parseDelimiters()
{
    const QChar c = m_s.at(m_pos);
    const qsizetype start = m_pos;
    while (peek() == c)
        ++m_pos;
    const int count = int(m_pos - start);
    const QChar before = start == 0 ? QChar(QLatin1Char('\n')) : m_s.at(start - 1);
    const QChar after = m_pos >= m_s.size() ? QChar(QLatin1Char('\n')) : m_s.at(m_pos);
    const bool afterSpace = isWhitespace(after);
    const bool afterPunctuation = isPunctuation(after);
    const bool beforeSpace = isWhitespace(before);
    const bool beforePunctuation = isPunctuation(before);
    const bool leftFlanking =
        !afterSpace && (!afterPunctuation || beforeSpace || beforePunctuation);
    const bool rightFlanking =
        !beforeSpace && (!beforePunctuation || afterSpace || afterPunctuation);

    Delimiter delimiter;
    delimiter.character = c;
    delimiter.count = delimiter.originalCount = count;
    if (c == QLatin1Char('_')) {
        // An underscore inside a word, as in "a_b", is flanking on both sides with letters around
        // it, so it can neither open nor close.
        delimiter.canOpen = leftFlanking && (!rightFlanking || beforePunctuation);
        delimiter.canClose = rightFlanking && (!leftFlanking || afterPunctuation);
    } else if (c == QLatin1Char('~') && count != 2) {
        // Only a pair of tildes strikes text through; one, or three and more, are text.
        addText(m_s.mid(start, count));
        return;
    } else {
        delimiter.canOpen = leftFlanking;
        delimiter.canClose = rightFlanking;
    }
    // The run always becomes a node, so its characters stay as text if they are never matched.
    // Only a run that can open or close joins the delimiter list, which is linked through
    // previous/next indices into m_delimiters, with m_lastDelimiter as its tail.
    delimiter.node = addNode(Node::Type::Delimiter, m_s.mid(start, count).toString());
    if (!delimiter.canOpen && !delimiter.canClose)
        return;
    delimiter.previous = m_lastDelimiter;
    m_delimiters.push_back(delimiter);
    const int index = int(m_delimiters.size()) - 1;
    if (m_lastDelimiter >= 0)
        m_delimiters[size_t(m_lastDelimiter)].next = index;
    m_lastDelimiter = index;
}

// entityAt() gives the length of a character reference at m_pos and its decoded text; 0 means
// there is none there, so the '&' stays literal.
void InlineParser::parseEntity()
{
    QString decoded;
    const qsizetype length = entityAt(m_s, m_pos, &decoded);
    if (length == 0) {
        addText(m_s.mid(m_pos++, 1));
        return;
    }
    addText(decoded);
    m_pos += length;
}

void InlineParser::parseString()
{
    const qsizetype start = m_pos;
    qsizetype i = m_pos;
    // The first character is always taken (i == start), so parseString() makes progress even on a
    // character it would otherwise stop at.
    while (i < m_s.size() && (i == start || !isSpecial(m_s.at(i)))) {
        // No bare address begins inside the brackets of a link or image: it would run
        // into the link's "](".
        const QChar previous = i > 0 ? m_s.at(i - 1) : QChar();
        if (m_brackets.empty() && mayStartBareLink(previous) && !isWhitespace(m_s.at(i))) {
            QString target;
            const qsizetype length = m_bareLinks.at(i, &target);
            if (length > 0) {
                if (i > start)
                    addText(m_s.mid(start, i - start));
                addNode(Node::Type::Link, m_s.mid(i, length).toString(), target);
                m_pos = i + length;
                return;
            }
        }
        ++i;
    }
    addText(m_s.mid(start, i - start));
    m_pos = i;
}

// Only unlinks the entry: the vector keeps it, so every other index stays valid. Removing the tail
// moves m_lastDelimiter back.
void InlineParser::removeDelimiter(int index)
{
    const Delimiter &delimiter = m_delimiters[size_t(index)];
    if (delimiter.previous >= 0)
        m_delimiters[size_t(delimiter.previous)].next = delimiter.next;
    if (delimiter.next >= 0)
        m_delimiters[size_t(delimiter.next)].previous = delimiter.previous;
    else
        m_lastDelimiter = delimiter.previous;
}

void InlineParser::processEmphasis(int stackBottom)
{
    // Where the search for an opener may stop, by the closer's character, whether it may
    // also open, and its length modulo 3: below it no opener was found before.
    std::array<int, 18> openersBottom;
    // The 18 slots are 3 characters times whether the closer can open times the length modulo 3.
    // For example, a "__" closer that can also open uses slot 1*6+3+2 = 11.
    openersBottom.fill(stackBottom);

    // Walks back from the tail to the first delimiter above stackBottom; with -1 this is the head
    // of the list.
    int closer = m_lastDelimiter;
    while (closer >= 0 && m_delimiters[size_t(closer)].previous != stackBottom)
        closer = m_delimiters[size_t(closer)].previous;

    while (closer >= 0) {
        Delimiter &closing = m_delimiters[size_t(closer)];
        if (!closing.canClose) {
            closer = closing.next;
            continue;
        }
        const int kind = closing.character == QLatin1Char('*')   ? 0
                         : closing.character == QLatin1Char('_') ? 1
                                                                 : 2;
        int &bottom =
            openersBottom[size_t(kind * 6 + (closing.canOpen ? 3 : 0) + closing.originalCount % 3)];
        int opener = closing.previous;
        bool found = false;
        // The search stops at the stack bottom, or where an earlier failed search for this class
        // of closer stopped, so no opener is scanned twice in vain.
        while (opener >= 0 && opener != stackBottom && opener != bottom) {
            const Delimiter &opening = m_delimiters[size_t(opener)];
            if (opening.character == closing.character && opening.canOpen) {
                if (kind == 2) {
                    found = opening.count == closing.count;
                } else {
                    // When either side can both open and close, lengths that add up to a multiple
                    // of 3 do not match, unless both lengths are multiples of 3. In "*foo**bar*",
                    // the "**" can open and close, and 1 + 2 = 3, so it does not close the first
                    // "*".
                    const bool oddMatch = (closing.canOpen || opening.canClose) &&
                                          closing.originalCount % 3 != 0 &&
                                          (opening.originalCount + closing.originalCount) % 3 == 0;
                    found = !oddMatch;
                }
                if (found)
                    break;
            }
            opener = opening.previous;
        }

        // The bottom is recorded so that later closers of the same class stop here. A closer that
        // can also open stays in the list as a possible opener.
        if (!found) {
            const int next = closing.next;
            bottom = closing.previous;
            if (!closing.canOpen)
                removeDelimiter(closer);
            closer = next;
            continue;
        }

        Delimiter &opening = m_delimiters[size_t(opener)];
        // Two characters are used when both sides have at least two, which gives bold; otherwise
        // one, which gives italic. In "***a***" the first match takes 2 from each side for bold.
        // The closer keeps 1, so the loop matches it again for italic over the same nodes.
        const int used = kind == 2 || (closing.count >= 2 && opening.count >= 2) ? 2 : 1;
        const int attribute = kind == 2 ? Strike : used == 2 ? Bold : Italic;
        opening.count -= used;
        closing.count -= used;
        // The used characters leave the end of the opener's text and the start of the closer's
        // text; whatever is left stays as literal text.
        m_nodes[size_t(opening.node)].text.chop(used);
        m_nodes[size_t(closing.node)].text.remove(0, used);
        // A range covers only the nodes strictly between the two delimiters; with none between
        // them, no range is added.
        if (opening.node + 1 <= closing.node - 1)
            m_ranges.push_back({opening.node + 1, closing.node - 1, attribute, QString()});
        // The delimiters between the two are text now.
        if (closing.previous != opener) {
            opening.next = closer;
            closing.previous = opener;
        }
        if (opening.count == 0)
            removeDelimiter(opener);
        if (closing.count == 0) {
            const int next = closing.next;
            removeDelimiter(closer);
            closer = next;
        }
    }
    // Delimiters still listed above stackBottom were never matched; they are unlinked and stay as
    // text.
    while (m_lastDelimiter >= 0 && m_lastDelimiter != stackBottom)
        removeDelimiter(m_lastDelimiter);
}

void InlineParser::applyTags()
{
    // Each closing tag ends the innermost open tag of its kind; a closing tag with none open
    // stays as written, and an opening tag never closed holds to the end of the text. A
    // link inside a link ends the first, as in HTML.
    std::unordered_map<int, std::vector<int>> open;
    const int count = int(m_nodes.size());
    // Records the range strictly between the two tags and clears the opening tag's text, so a
    // matched tag prints nothing. A tag left open is closed at count, so its range ends at the
    // last node.
    const auto close = [this](int opening, int closing) {
        const Node &tag = m_nodes[size_t(opening)];
        if (opening + 1 <= closing - 1) {
            if (tag.tagEffect == LinkTag)
                m_tagLinks.push_back({opening + 1, closing - 1, 0, tag.target});
            else
                m_ranges.push_back({opening + 1, closing - 1, tag.tagEffect, QString()});
        }
        m_nodes[size_t(opening)].text.clear();
    };
    for (int i = 0; i < count; ++i) {
        Node &node = m_nodes[size_t(i)];
        if (node.type != Node::Type::Tag)
            continue;
        std::vector<int> &stack = open[node.tagEffect];
        if (!node.closing) {
            if (node.tagEffect == LinkTag && !stack.empty()) {
                close(stack.back(), i);
                stack.pop_back();
            }
            stack.push_back(i);
        } else if (stack.empty()) {
            // A closing tag with nothing open becomes text and keeps its written form.
            node.type = Node::Type::Text;
        } else {
            close(stack.back(), i);
            stack.pop_back();
            node.text.clear();
        }
    }
    for (auto &[effect, stack] : open) {
        for (const int opening : stack)
            close(opening, count);
    }
}

// Uses a difference array for each kind of formatting: for a Bold range over nodes 2 to 4,
// changes[2] gains one and changes[5] loses one. The running sum is then positive exactly for
// nodes 2 to 4.
QList<Run> InlineParser::makeRuns() const
{
    const size_t count = m_nodes.size();
    // Every range adds one at its first node and takes it away after its last.
    constexpr int Kinds = 6;
    constexpr int Flags[Kinds] = {Bold, Italic, Underline, Strike, Code, Hidden};
    std::vector<std::array<int, Kinds>> changes(count + 1, std::array<int, Kinds>{});
    for (const Range &range : m_ranges) {
        for (int k = 0; k < Kinds; ++k) {
            if (range.attribute == Flags[k]) {
                ++changes[size_t(range.first)][size_t(k)];
                --changes[size_t(range.last) + 1][size_t(k)];
            }
        }
    }
    // Links do not nest: a Markdown link wins over an address or tag inside it.
    std::vector<const QString *> link(count, nullptr);
    // Later assignments win. Tag links come first, then Link nodes from bare addresses, and then
    // the ranges in m_links overwrite both.
    for (const std::vector<Range> *ranges : {&m_tagLinks, &m_links}) {
        if (ranges == &m_links) {
            for (size_t i = 0; i < count; ++i) {
                if (m_nodes[i].type == Node::Type::Link)
                    link[i] = &m_nodes[i].target;
            }
        }
        for (const Range &range : *ranges) {
            for (int i = range.first; i <= range.last; ++i)
                link[size_t(i)] = &range.target;
        }
    }

    QList<Run> runs;
    std::array<int, Kinds> depth{};
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < Kinds; ++k)
            depth[size_t(k)] += changes[i][size_t(k)];
        // A node under a Hidden range gives no run at all. Hidden is the last kind, so the loop
        // below, which stops before it, never makes it an attribute.
        if (depth[Kinds - 1] > 0)
            continue;
        const Node &node = m_nodes[i];
        Run run;
        for (int k = 0; k < Kinds - 1; ++k) {
            if (depth[size_t(k)] > 0)
                run.attributes |= Flags[k];
        }
        if (link[i])
            run.link = *link[i];
        switch (node.type) {
        case Node::Type::Image:
            // A null target becomes an empty but non-null string, so isImage() still holds for the
            // run.
            run.image = node.target.isNull() ? QStringLiteral("") : node.target;
            runs.append(run);
            continue;
        case Node::Type::Code:
            run.attributes |= Code;
            run.text = node.text;
            break;
        case Node::Type::SoftBreak:
            run.text = QStringLiteral(" ");
            break;
        case Node::Type::HardBreak:
            run.text = QString(QChar(QChar::LineSeparator));
            break;
        default:
            run.text = node.text;
            break;
        }
        // Nodes left empty, such as fully used delimiters or matched tags, give no run.
        if (run.text.isEmpty())
            continue;
        appendRun(runs, run);
    }
    return runs;
}

void appendRun(QList<Run> &runs, const Run &run)
{
    // Images are never joined; text runs join only when their attributes and link are equal.
    if (!runs.isEmpty() && !runs.last().isImage() && !run.isImage() &&
        runs.last().attributes == run.attributes && runs.last().link == run.link) {
        runs.last().text += run.text;
    } else {
        runs.append(run);
    }
}

QString normalizeLabel(QStringView label)
{
    // simplified() trims the label and makes each white space run one space; toCaseFolded() then
    // drops case. For example, "  Foo\n BAR " becomes "foo bar".
    return label.toString().simplified().toCaseFolded();
}

qsizetype parseReference(QStringView text, References *references)
{
    // The parser gets an empty reference map of its own; the definition found is added to
    // `references` by parseReferences().
    InlineParser parser(text, References());
    return parser.parseReferences(references);
}

QList<Run> parse(QStringView text, const References &references)
{
    InlineParser parser(text, references);
    return parser.parse();
}

} // namespace MarkdownInlines
