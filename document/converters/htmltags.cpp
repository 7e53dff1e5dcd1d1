// SPDX-License-Identifier: MIT
#include "document/converters/htmltags.h"

#include "document/converters/htmlentities.h"

namespace HtmlTags {

namespace {

// Finds where raw HTML (a tag, comment, CDATA section, processing instruction or declaration)
// begins and ends at a "<", and reads a tag's name and attribute values. HtmlScanner keeps one
// NextOccurrence per delimiter it looks for: the two quotes, ">", "-->", "?>" and "]]>". Each of
// these builds its whole answer table on its first lookup, so every later lookup over the same
// text is constant time. rawHtmlAt() chooses by the character after "<" and passes ordinary tags
// to tagAt(), which walks the name and attributes by character classes. readTag() and
// HtmlTag::attribute() then read a tag whose extent rawHtmlAt() has already measured.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isTagNameCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == QLatin1Char('-');
}

bool isAttributeNameStart(QChar c)
{
    return isAsciiLetter(c) || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool isAttributeNameCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == QLatin1Char('_') || c == QLatin1Char('.') ||
           c == QLatin1Char(':') || c == QLatin1Char('-');
}

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

bool isUnquotedValueCharacter(QChar c)
{
    // Control characters and the space (all at or below 0x20), both quotes, "=", "<", ">" and "`"
    // end an unquoted attribute value.
    return c.unicode() > 0x20 && c != QLatin1Char('"') && c != QLatin1Char('\'') &&
           c != QLatin1Char('=') && c != QLatin1Char('<') && c != QLatin1Char('>') &&
           c != QLatin1Char('`');
}

} // namespace

qsizetype NextOccurrence::at(qsizetype from)
{
    // The table has one more entry than the text; for the text "a>b>" and the needle ">", it
    // becomes [1, 1, 3, 3, -1].
    if (m_next.empty()) {
        // Filled from the end: each place holds the nearest match at or after it.
        m_next.assign(size_t(m_text.size()) + 1, -1);
        qsizetype next = -1;
        for (qsizetype i = m_text.size() - 1; i >= 0; --i) {
            if (m_text.mid(i).startsWith(m_needle))
                next = i;
            m_next[size_t(i)] = next;
        }
    }
    if (from < 0)
        from = 0;
    // A negative start counts as 0, and a start at or past the end finds nothing.
    return from >= m_text.size() ? -1 : m_next[size_t(from)];
}

HtmlScanner::HtmlScanner(QStringView text)
    : m_text(text)
    , m_doubleQuote(text, u"\"")
    , m_singleQuote(text, u"'")
    , m_greaterThan(text, u">")
    , m_commentEnd(text, u"-->")
    , m_instructionEnd(text, u"?>")
    , m_cdataEnd(text, u"]]>")
{}

qsizetype HtmlScanner::rawHtmlAt(qsizetype position)
{
    const QStringView rest = m_text.mid(position);
    if (!rest.startsWith(QLatin1Char('<')) || rest.size() < 2)
        return 0;
    const QChar second = rest.at(1);
    if (second == QLatin1Char('!')) {
        // These empty comments are already complete: a search for "-->" from position + 4 would
        // pass over their own ending.
        if (rest.startsWith(u"<!-->"))
            return 5;
        if (rest.startsWith(u"<!--->"))
            return 6;
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = m_commentEnd.at(position + 4);
            // The length runs through the "-->": "<!--x-->" at 0 finds the ending at 5 and gives 5
            // + 3 - 0 = 8. An unclosed comment gives 0.
            return end < 0 ? 0 : end + 3 - position;
        }
        if (rest.startsWith(u"<![CDATA[")) {
            const qsizetype end = m_cdataEnd.at(position + 9);
            return end < 0 ? 0 : end + 3 - position;
        }
        // A declaration such as a doctype needs a letter right after "<!" and ends at the next
        // ">".
        if (rest.size() > 2 && isAsciiLetter(rest.at(2))) {
            const qsizetype end = m_greaterThan.at(position + 2);
            return end < 0 ? 0 : end + 1 - position;
        }
        return 0;
    }
    if (second == QLatin1Char('?')) {
        const qsizetype end = m_instructionEnd.at(position + 2);
        return end < 0 ? 0 : end + 2 - position;
    }
    return tagAt(position);
}

qsizetype HtmlScanner::tagAt(qsizetype position)
{
    const qsizetype size = m_text.size();
    qsizetype i = position + 1;
    const bool closing = i < size && m_text.at(i) == QLatin1Char('/');
    if (closing)
        ++i;
    // The name must start with an ASCII letter, so "1<2 c" and "< b" give 0 and stay text.
    if (i >= size || !isAsciiLetter(m_text.at(i)))
        return 0;
    while (i < size && isTagNameCharacter(m_text.at(i)))
        ++i;
    if (closing) {
        while (i < size && isHtmlSpace(m_text.at(i)))
            ++i;
        // A closing tag takes no attributes: only white space may stand between its name and ">".
        return i < size && m_text.at(i) == QLatin1Char('>') ? i + 1 - position : 0;
    }
    for (;;) {
        const qsizetype spaceStart = i;
        while (i < size && isHtmlSpace(m_text.at(i)))
            ++i;
        if (i >= size)
            return 0;
        if (m_text.at(i) == QLatin1Char('>'))
            return i + 1 - position;
        // A "/" counts only when ">" follows it at once; otherwise the whole "<" is not a tag.
        if (m_text.at(i) == QLatin1Char('/'))
            return i + 1 < size && m_text.at(i + 1) == QLatin1Char('>') ? i + 2 - position : 0;
        // An attribute needs white space before it.
        if (i == spaceStart || !isAttributeNameStart(m_text.at(i)))
            return 0;
        while (i < size && isAttributeNameCharacter(m_text.at(i)))
            ++i;
        qsizetype afterName = i;
        while (i < size && isHtmlSpace(m_text.at(i)))
            ++i;
        if (i >= size || m_text.at(i) != QLatin1Char('=')) {
            // Going back to the end of the name leaves any white space for the next round, where
            // it must come before the next attribute.
            i = afterName; // an attribute without a value
            continue;
        }
        ++i;
        while (i < size && isHtmlSpace(m_text.at(i)))
            ++i;
        if (i >= size)
            return 0;
        const QChar quote = m_text.at(i);
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            NextOccurrence &closingQuote =
                quote == QLatin1Char('"') ? m_doubleQuote : m_singleQuote;
            // A quoted value may hold ">" and lines, and runs to the next matching quote anywhere
            // further on.
            const qsizetype end = closingQuote.at(i + 1);
            if (end < 0)
                return 0;
            i = end + 1;
        } else {
            const qsizetype valueStart = i;
            while (i < size && isUnquotedValueCharacter(m_text.at(i)))
                ++i;
            // A "=" with no value, as in "<a b=>", makes the whole "<" not a tag.
            if (i == valueStart)
                return 0;
        }
    }
}

// The loop skips "<", an optional "/" and the name, then reads each attribute in turn. The first
// attribute whose lower-cased name equals `wanted` wins, so `wanted` must be lower case and a
// repeated attribute yields its first value.
QString HtmlTag::attribute(QStringView tagText, const QString &wanted) const
{
    // The tag is known to be well formed: read its attributes one by one.
    qsizetype i = 1 + (closing ? 1 : 0) + name.size();
    const qsizetype size = tagText.size();
    while (i < size) {
        while (i < size && isHtmlSpace(tagText.at(i)))
            ++i;
        // Reaching ">" or "/>" ends the search with an empty result.
        if (i >= size || !isAttributeNameStart(tagText.at(i)))
            return QString();
        const qsizetype nameStart = i;
        while (i < size && isAttributeNameCharacter(tagText.at(i)))
            ++i;
        const QString attributeName = tagText.mid(nameStart, i - nameStart).toString().toLower();
        const qsizetype afterName = i;
        while (i < size && isHtmlSpace(tagText.at(i)))
            ++i;
        QStringView value;
        if (i < size && tagText.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < size && isHtmlSpace(tagText.at(i)))
                ++i;
            const QChar quote = i < size ? tagText.at(i) : QChar();
            if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
                // The closing quote is taken to exist because tagAt() only accepts tags whose
                // quotes are closed.
                const qsizetype end = tagText.indexOf(quote, i + 1);
                value = tagText.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < size && isUnquotedValueCharacter(tagText.at(i)))
                    ++i;
                value = tagText.mid(valueStart, i - valueStart);
            }
        } else {
            i = afterName;
        }
        if (attributeName == wanted)
            return HtmlEntities::decodeAll(value);
    }
    return QString();
}

// Comments, declarations, CDATA and instructions have no letter where a name would start, so they
// yield a default HtmlTag with an empty name.
HtmlTag readTag(QStringView tagText)
{
    HtmlTag tag;
    qsizetype i = 1;
    if (i < tagText.size() && tagText.at(i) == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < tagText.size() && isTagNameCharacter(tagText.at(i)))
        ++i;
    if (i == nameStart || !isAsciiLetter(tagText.at(nameStart)))
        return HtmlTag();
    tag.name = tagText.mid(nameStart, i - nameStart).toString().toLower();
    // Only a tag whose text ends in "/>" counts as self-closing; the name says nothing about it.
    tag.selfClosing = tagText.endsWith(u"/>");
    return tag;
}

} // namespace HtmlTags
