// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QStringView>

/**
 * The character classes the Markdown writer escapes by: what counts as white space and
 * punctuation beside an emphasis marker, which characters a backslash escapes, and what
 * a reader would take for a character reference.
 */
namespace MarkdownCharacters {

/// One of the 32 ASCII punctuation characters: the ones a backslash escapes.
inline bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

/// Punctuation for emphasis: ASCII punctuation and Unicode punctuation and symbols.
inline bool isPunctuation(QChar c)
{
    if (c.unicode() < 0x80)
        return isAsciiPunctuation(c);
    return c.isPunct() || c.isSymbol();
}

/// White space for emphasis: Unicode space separators, tab, line feed, form feed and
/// carriage return.
inline bool isWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0C || u == 0x0D ||
           (u > 0x7F && c.category() == QChar::Separator_Space);
}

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

/// Whether the "&" at `position` begins what a reader takes for a character reference,
/// known or not: a name or number and a semicolon.
inline bool looksLikeEntity(QStringView text, qsizetype position)
{
    qsizetype i = position + 1;
    const qsizetype size = text.size();
    const bool numeric = i < size && text.at(i) == QLatin1Char('#');
    if (numeric)
        ++i;
    const bool hex = numeric && i < size && (text.at(i) == u'x' || text.at(i) == u'X');
    if (hex)
        ++i;
    const qsizetype start = i;
    while (i < size && i - start < 48 &&
           (numeric && !hex ? isAsciiDigit(text.at(i)) : isAsciiAlphanumeric(text.at(i)))) {
        ++i;
    }
    return i > start && i < size && text.at(i) == QLatin1Char(';');
}

} // namespace MarkdownCharacters
