// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

/**
 * The character classes and small constructs of Markdown (CommonMark with GitHub's
 * autolinks) that both the Markdown reader and the Markdown writer need to agree on: what
 * counts as white space and punctuation beside an emphasis marker, which backslash escapes
 * and character references there are, what an HTML tag looks like, and where a bare web
 * or e-mail address becomes a link.
 */
namespace MarkdownSyntax {

/// One of the 32 ASCII punctuation characters: the ones a backslash escapes.
bool isAsciiPunctuation(QChar c);
/// Punctuation for emphasis: ASCII punctuation and Unicode punctuation and symbols.
bool isPunctuation(QChar c);
/// White space for emphasis: Unicode space separators, tab, line feed, form feed and
/// carriage return.
bool isWhitespace(QChar c);
inline bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
inline bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
inline bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
inline bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

/**
 * The length of the character reference at `position` ("&amp;", "&#35;", "&#x2F;"), 0 when
 * there is none or when its name is not an entity that is known. `decoded` receives its
 * characters.
 */
qsizetype entityAt(QStringView text, qsizetype position, QString *decoded);

/// Whether `entityAt` could read a reference at `position`, known or not: an ampersand
/// followed by a name or number and a semicolon.
bool looksLikeEntity(QStringView text, qsizetype position);

/// The text with its backslash escapes and character references resolved, as link
/// destinations, titles and code fence info strings are read.
QString unescape(QStringView text);

/**
 * Where the next of a string lies in a text, for any position, in constant time once the
 * text has been looked at: the answers are made in one pass on the first question.
 */
class NextOccurrence
{
public:
    NextOccurrence(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}

    /// The first place of the string at or after `from`; -1 for none.
    qsizetype at(qsizetype from);

private:
    QStringView m_text;
    QStringView m_needle;
    std::vector<qsizetype> m_next; ///< empty until asked
};

/// The searches that reading raw HTML in a text needs, made once per text.
class HtmlScanner
{
public:
    explicit HtmlScanner(QStringView text);

    /**
     * The length of the raw HTML at `position` (which holds a "<"): an opening or closing
     * tag, a comment, a processing instruction, a declaration or a CDATA section, as
     * CommonMark reads them; 0 when there is none.
     */
    qsizetype rawHtmlAt(qsizetype position);

private:
    qsizetype tagAt(qsizetype position);

    QStringView m_text;
    NextOccurrence m_doubleQuote;
    NextOccurrence m_singleQuote;
    NextOccurrence m_greaterThan;
    NextOccurrence m_commentEnd;
    NextOccurrence m_instructionEnd;
    NextOccurrence m_cdataEnd;
};

/// A tag as the reader uses it: its name, whether it closes, and its attributes.
struct HtmlTag
{
    QString name; ///< in lower case
    bool closing = false;
    bool selfClosing = false;

    /// The value of an attribute, its references resolved; empty when it is not there.
    QString attribute(QStringView tagText, const QString &name) const;
};
/// Reads a tag that rawHtmlAt() found; a comment and the like give no name.
HtmlTag readTag(QStringView tagText);

/**
 * Whether a bare address may begin after `previous`: at the start of a line or after
 * white space, "*", "_", "~" or "(".
 */
bool mayStartBareLink(QChar previous);

/**
 * Finds bare web addresses ("www.", "http://" or "https://" followed by a domain) and
 * e-mail addresses in one text. Each part of the text is looked at a bounded number of
 * times, however many addresses are asked for.
 */
class BareLinks
{
public:
    explicit BareLinks(QStringView text) : m_text(text) {}

    /**
     * The length of the address at `position`, where mayStartBareLink() holds, and its link
     * target ("http://" put before a "www." address, "mailto:" before an e-mail address);
     * 0 when there is none.
     */
    qsizetype at(qsizetype position, QString *target);

private:
    QStringView m_text;
    /// Below these places no address of the kind can begin: a search from before them
    /// failed, and one from later on would read the same characters to the same end.
    qsizetype m_webFailedUntil = -1;
    qsizetype m_emailFailedUntil = -1;
};

} // namespace MarkdownSyntax
