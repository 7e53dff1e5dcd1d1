// SPDX-License-Identifier: MIT
// The links, images, autolinks, HTML tags and link reference definitions of Markdown's
// inline content.
#include "document/converters/markdowninlineparser.h"

#include <QHash>

using namespace MarkdownSyntax;

namespace MarkdownInlines {

namespace {

// Looks an HTML tag's name up in a fixed table and returns its formatting flag, or LinkTag for
// "a". A name outside the table gives 0, which parseHtml takes to mean that the note cannot hold
// the tag.
int attributeOfTag(const QString &name)
{
    static const QHash<QString, int> effects = {
        {QStringLiteral("b"), Bold},        {QStringLiteral("strong"), Bold},
        {QStringLiteral("i"), Italic},      {QStringLiteral("em"), Italic},
        {QStringLiteral("u"), Underline},   {QStringLiteral("ins"), Underline},
        {QStringLiteral("s"), Strike},      {QStringLiteral("del"), Strike},
        {QStringLiteral("strike"), Strike}, {QStringLiteral("code"), Code},
        {QStringLiteral("kbd"), Code},      {QStringLiteral("tt"), Code},
        {QStringLiteral("samp"), Code},     {QStringLiteral("a"), LinkTag},
    };
    return effects.value(name);
}

} // namespace

// Pushes a bracket for "[" or, when `image` is set, for "![". The bracket's characters go in as a
// text node, so they stay as text if nothing closes them. The node's index is kept so that a match
// can blank it.
void InlineParser::parseOpenBracket(bool image)
{
    // The bracket below now has a bracket after it, so its own text can no longer serve as a
    // shortcut label in parseCloseBracket.
    if (!m_brackets.empty())
        m_brackets.back().bracketAfter = true;
    Bracket bracket;
    bracket.image = image;
    // For "![" the position is that of the "[", so a label always starts at position + 1. For
    // "![a]" at 0, position is 1 and the label starts at 2.
    bracket.position = image ? m_pos + 1 : m_pos;
    bracket.previousDelimiter = m_lastDelimiter;
    bracket.node = addText(m_s.mid(m_pos, image ? 2 : 1));
    m_pos += image ? 2 : 1;
    m_brackets.push_back(bracket);
}

void InlineParser::popBracket()
{
    m_brackets.pop_back();
    // Openers whose index is below m_inactiveBelow cannot make links. Clamping the bound to the
    // stack size means a bracket pushed later at a freed index starts out active.
    m_inactiveBelow = std::min(m_inactiveBelow, m_brackets.size());
}

// Handles "]". It first tries an inline "(destination title)". It then tries a reference, full
// "[label]", collapsed "[]" or shortcut, which is looked up in m_references. If neither matches,
// the "]" is left as text and its opener is dropped.
void InlineParser::parseCloseBracket()
{
    ++m_pos;
    const qsizetype afterBracket = m_pos;
    if (m_brackets.empty()) {
        addText(u"]");
        return;
    }
    const Bracket opener = m_brackets.back();
    // A link opener below a link already made stays text, because a link cannot hold a link. Image
    // openers are exempt.
    if (!opener.image && m_brackets.size() - 1 < m_inactiveBelow) {
        addText(u"]");
        popBracket();
        return;
    }

    bool matched = false;
    QString destination;
    if (peek() == QLatin1Char('(')) {
        ++m_pos;
        skipSpaceAndOneLineEnd();
        if (parseDestination(&destination)) {
            // A title counts only when white space separates it from the destination.
            const qsizetype beforeTitle = m_pos;
            skipSpaceAndOneLineEnd();
            if (m_pos > beforeTitle)
                parseTitle();
            skipSpaceAndOneLineEnd();
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                matched = true;
            }
        }
        // A failed inline form rewinds to just after "]" so that the reference forms can still be
        // tried.
        if (!matched)
            m_pos = afterBracket;
    }
    if (!matched) {
        const qsizetype labelLength = linkLabelLength();
        QStringView label;
        // A full label "[foo]" gives "foo". Otherwise, for "[foo]" or "[foo][]" with the opener at
        // 0, afterBracket is 5 and the label is mid(1, 3), "foo". An opener with another bracket
        // after it gets no label.
        if (labelLength > 2)
            label = m_s.mid(m_pos + 1, labelLength - 2);
        else if (!opener.bracketAfter)
            label = m_s.mid(opener.position + 1, afterBracket - opener.position - 2);
        if (labelLength > 0)
            m_pos += labelLength;
        // A null label means no reference form applies. Labels of MaximumLabelUnits or more are
        // not looked up.
        if (!m_references.isEmpty() && !label.isNull() && label.size() < MaximumLabelUnits) {
            const auto found = m_references.constFind(normalizeLabel(label));
            if (found != m_references.constEnd()) {
                destination = found->destination;
                matched = true;
            }
        }
    }

    if (!matched) {
        popBracket();
        // Any label consumed above is given back, so the text after "]" is parsed again.
        m_pos = afterBracket;
        addText(u"]");
        return;
    }
    // Emphasis is resolved only among the delimiters after the opener, so it cannot run across the
    // link's edge.
    processEmphasis(opener.previousDelimiter);
    popBracket();
    // The opener's "[" or "![" vanishes. The matched "]" and "(…)" were never added as nodes, so
    // nodes first..last are exactly the link's content.
    m_nodes[size_t(opener.node)].text.clear();
    const int first = opener.node + 1;
    const int last = int(m_nodes.size()) - 1;
    if (opener.image) {
        if (first <= last)
            m_ranges.push_back({first, last, Hidden, QString()});
        addNode(Node::Type::Image, QString(), destination);
    } else {
        if (first <= last)
            m_links.push_back({first, last, 0, destination});
        // Every opener still open becomes inactive, so no link can form around this one.
        m_inactiveBelow = m_brackets.size();
    }
}

// Skips spaces and tabs with at most one line end among them, so a blank line always ends the
// search.
void InlineParser::skipSpaceAndOneLineEnd()
{
    while (isSpaceOrTab(peek()))
        ++m_pos;
    if (peek() == QLatin1Char('\n')) {
        ++m_pos;
        while (isSpaceOrTab(peek()))
            ++m_pos;
    }
}

// Reads a destination at m_pos and leaves m_pos after it. The "<…>" form ends at an unescaped ">"
// and fails on "<", a line end or the end of the text. The bare form stops at white space, a
// control character or a ")" that closes nothing. It fails on unbalanced or too deeply nested
// parentheses.
bool InlineParser::parseDestination(QString *destination)
{
    const qsizetype size = m_s.size();
    if (peek() == QLatin1Char('<')) {
        for (qsizetype i = m_pos + 1; i < size; ++i) {
            const QChar c = m_s.at(i);
            if (c == QLatin1Char('\\') && i + 1 < size) {
                ++i;
            } else if (c == QLatin1Char('>')) {
                *destination = unescape(m_s.mid(m_pos + 1, i - m_pos - 1));
                m_pos = i + 1;
                return true;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('\n')) {
                return false;
            }
        }
        return false;
    }
    const qsizetype start = m_pos;
    int parentheses = 0;
    qsizetype i = m_pos;
    QChar c;
    while (i < size) {
        c = m_s.at(i);
        // A backslash before ASCII punctuation is skipped together with that character, so "\)"
        // neither closes nor counts.
        if (c == QLatin1Char('\\') && i + 1 < size && isAsciiPunctuation(m_s.at(i + 1))) {
            i += 2;
            continue;
        }
        if (c == QLatin1Char('(')) {
            if (++parentheses > MaximumDestinationParentheses)
                return false;
        } else if (c == QLatin1Char(')')) {
            if (parentheses == 0)
                break;
            --parentheses;
        } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
            break;
        }
        ++i;
    }
    // An empty bare destination is accepted only right before ")", as in "[a]()". If the text has
    // ended, c is null and the read fails.
    if ((i == start && c != QLatin1Char(')')) || parentheses != 0)
        return false;
    *destination = unescape(m_s.mid(start, i - start));
    m_pos = i;
    return true;
}

// Gives the index of the first unescaped `c` at or after `from`, or -1. The first call for a
// character builds a table of these answers over the whole text, working from the end. Later
// lookups are then constant time. For `a\"b"`, the quote at 2 is escaped and next[0] is 4.
qsizetype InlineParser::nextUnescaped(QChar c, qsizetype from)
{
    std::vector<qsizetype> &next = m_unescaped[c.unicode()];
    if (next.empty()) {
        next.assign(size_t(m_s.size()) + 1, -1);
        // A character is escaped when an odd number of backslashes stands before it.
        std::vector<bool> escaped(size_t(m_s.size()), false);
        for (qsizetype i = 0, backslashes = 0; i < m_s.size(); ++i) {
            escaped[size_t(i)] = backslashes % 2 == 1;
            backslashes = m_s.at(i) == QLatin1Char('\\') ? backslashes + 1 : 0;
        }
        for (qsizetype i = m_s.size() - 1; i >= 0; --i)
            next[size_t(i)] = m_s.at(i) == c && !escaped[size_t(i)] ? i : next[size_t(i) + 1];
    }
    return from < m_s.size() ? next[size_t(from)] : -1;
}

// Reads a title quoted by '"', "'" or "(…)" and leaves m_pos after it. An unescaped "(" inside a
// parenthesised title makes it fail. On failure m_pos is unchanged.
bool InlineParser::parseTitle()
{
    const QChar open = peek();
    if (open != QLatin1Char('"') && open != QLatin1Char('\'') && open != QLatin1Char('('))
        return false;
    const QChar close = open == QLatin1Char('(') ? QChar(QLatin1Char(')')) : open;
    const qsizetype end = nextUnescaped(close, m_pos + 1);
    if (end < 0)
        return false;
    if (open == QLatin1Char('(')) {
        const qsizetype inner = nextUnescaped(open, m_pos + 1);
        if (inner >= 0 && inner < end)
            return false;
    }
    m_pos = end + 1;
    return true;
}

// Gives the length of a "[label]" at m_pos, brackets included, for example 4 for "[ab]". An
// escaped pair counts as one unit. It gives 0 when m_pos is not at "[", when an unescaped "["
// comes first, or when no "]" comes within the unit limit.
qsizetype InlineParser::linkLabelLength() const
{
    if (peek() != QLatin1Char('['))
        return 0;
    qsizetype i = m_pos + 1;
    for (int units = 0; i < m_s.size() && units <= MaximumLabelUnits; ++units) {
        const QChar c = m_s.at(i);
        if (c == QLatin1Char(']'))
            return units == MaximumLabelUnits + 1 ? 0 : i + 1 - m_pos;
        if (c == QLatin1Char('['))
            return 0;
        i += c == QLatin1Char('\\') && i + 1 < m_s.size() ? 2 : 1;
    }
    return 0;
}

bool InlineParser::parseAutolink()
{
    const qsizetype size = m_s.size();
    const qsizetype start = m_pos + 1;
    // <scheme:address>
    if (start < size && isAsciiLetter(m_s.at(start))) {
        qsizetype i = start + 1;
        while (i < size && i - start < 32 &&
               (isAsciiAlphanumeric(m_s.at(i)) || QStringView(u"+.-").contains(m_s.at(i)))) {
            ++i;
        }
        // A failed scheme form falls through to the e-mail form, which starts again from `start`.
        if (i < size && m_s.at(i) == QLatin1Char(':') && i - start >= 2) {
            qsizetype end = i + 1;
            while (end < size && m_s.at(end).unicode() > 0x20 && m_s.at(end) != QLatin1Char('<') &&
                   m_s.at(end) != QLatin1Char('>')) {
                ++end;
            }
            if (end < size && m_s.at(end) == QLatin1Char('>')) {
                const QString address = m_s.mid(start, end - start).toString();
                addNode(Node::Type::Link, address, address);
                m_pos = end + 1;
                return true;
            }
        }
    }
    // <local@domain>
    qsizetype i = start;
    while (i < size && (isAsciiAlphanumeric(m_s.at(i)) ||
                        QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(m_s.at(i)))) {
        ++i;
    }
    if (i == start || i >= size || m_s.at(i) != QLatin1Char('@'))
        return false;
    qsizetype end = i + 1;
    for (;;) {
        const qsizetype label = end;
        while (end < size && end - label < 63 &&
               (isAsciiAlphanumeric(m_s.at(end)) || m_s.at(end) == QLatin1Char('-'))) {
            ++end;
        }
        if (end == label || !isAsciiAlphanumeric(m_s.at(label)) ||
            !isAsciiAlphanumeric(m_s.at(end - 1))) {
            return false;
        }
        if (end < size && m_s.at(end) == QLatin1Char('.')) {
            ++end;
            continue;
        }
        break;
    }
    if (end >= size || m_s.at(end) != QLatin1Char('>'))
        return false;
    const QString address = m_s.mid(start, end - start).toString();
    addNode(Node::Type::Link, address, QLatin1String("mailto:") + address);
    m_pos = end + 1;
    return true;
}

bool InlineParser::parseHtml()
{
    // The raw HTML's length at m_pos, or 0 when there is none.
    const qsizetype length = m_html.rawHtmlAt(m_pos);
    if (length == 0)
        return false;
    const QStringView text = m_s.mid(m_pos, length);
    m_pos += length;
    const HtmlTag tag = readTag(text);
    // "<br>" and "</br>" alike become a hard break.
    if (tag.name == QLatin1String("br")) {
        addNode(Node::Type::HardBreak);
        return true;
    }
    if (tag.name == QLatin1String("img") && !tag.closing) {
        const QString source = tag.attribute(text, QStringLiteral("src"));
        if (!source.isEmpty()) {
            addNode(Node::Type::Image, QString(), source);
            return true;
        }
    }
    // A self-closing tag such as "<b/>" gets no effect and stays as text.
    const int effect = tag.selfClosing ? 0 : attributeOfTag(tag.name);
    const QString address =
        effect == LinkTag && !tag.closing ? tag.attribute(text, QStringLiteral("href")) : QString();
    // "</a>" passes with an empty address. An opening "<a>" needs an href.
    if (effect == 0 || (effect == LinkTag && !tag.closing && address.isEmpty())) {
        // A tag whose meaning the note cannot hold stays as it was written.
        addText(text);
        return true;
    }
    const int node = addNode(Node::Type::Tag, text.toString(), address);
    m_nodes[size_t(node)].tagEffect = effect;
    m_nodes[size_t(node)].closing = tag.closing;
    return true;
}

// Reads link reference definitions one after another from m_pos. It returns the position of the
// first text that is not one, with m_pos set there. Each definition has the form "[label]:", a
// destination, then an optional title that must end its line.
qsizetype InlineParser::parseReferences(References *references)
{
    for (;;) {
        const qsizetype start = m_pos;
        const qsizetype labelLength = linkLabelLength();
        if (labelLength == 0)
            return start;
        const QStringView label = m_s.mid(m_pos + 1, labelLength - 2);
        m_pos += labelLength;
        if (peek() != QLatin1Char(':')) {
            m_pos = start;
            return start;
        }
        ++m_pos;
        skipSpaceAndOneLineEnd();
        QString destination;
        if (!parseDestination(&destination)) {
            m_pos = start;
            return start;
        }
        const qsizetype beforeTitle = m_pos;
        skipSpaceAndOneLineEnd();
        const qsizetype titleStart = m_pos;
        const bool titled = m_pos > beforeTitle && parseTitle();
        // Skips trailing spaces and one line end. The end of the text counts as a line end.
        const auto atLineEnd = [this] {
            while (isSpaceOrTab(peek()))
                ++m_pos;
            if (m_pos >= m_s.size())
                return true;
            if (peek() != QLatin1Char('\n'))
                return false;
            ++m_pos;
            return true;
        };
        QString title;
        if (titled) {
            const qsizetype titleEnd = m_pos;
            if (atLineEnd()) {
                // Drops the title's opening and closing quotes.
                title = unescape(m_s.mid(titleStart + 1, titleEnd - titleStart - 2));
            } else {
                // The title is not alone on its line: perhaps the destination is.
                m_pos = beforeTitle;
                if (!atLineEnd()) {
                    m_pos = start;
                    return start;
                }
            }
        } else {
            m_pos = beforeTitle;
            if (!atLineEnd()) {
                m_pos = start;
                return start;
            }
        }
        const QString key = normalizeLabel(label);
        // A label that normalises to nothing defines nothing and ends the definitions.
        if (key.isEmpty()) {
            m_pos = start;
            return start;
        }
        // The first definition of a label wins, and later ones are read but dropped.
        if (!references->contains(key))
            references->insert(key, {destination, title});
    }
}

} // namespace MarkdownInlines
