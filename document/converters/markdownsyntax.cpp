// SPDX-License-Identifier: MIT
#include "document/converters/markdownsyntax.h"

#include <QHash>
#include <QTextDocumentFragment>

#include <algorithm>
#include <iterator>

namespace MarkdownSyntax {

namespace {

/// The references that notes use most, read without asking the HTML reader.
struct CommonEntity
{
    // Compared with the name exactly, so case matters: "AMP" does not match "amp" here and is
    // passed on to Qt's reader.
    const char *name;
    char16_t character;
};
constexpr CommonEntity CommonEntities[] = {
    {"amp", u'&'},         {"apos", u'\''},       {"bull", u'\u2022'},   {"copy", u'\u00A9'},
    {"deg", u'\u00B0'},    {"divide", u'\u00F7'}, {"euro", u'\u20AC'},   {"gt", u'>'},
    {"hellip", u'\u2026'}, {"laquo", u'\u00AB'},  {"ldquo", u'\u201C'},  {"lsquo", u'\u2018'},
    {"lt", u'<'},          {"mdash", u'\u2014'},  {"middot", u'\u00B7'}, {"nbsp", u'\u00A0'},
    {"ndash", u'\u2013'},  {"para", u'\u00B6'},   {"plusmn", u'\u00B1'}, {"pound", u'\u00A3'},
    {"quot", u'"'},        {"raquo", u'\u00BB'},  {"rarr", u'\u2192'},   {"rdquo", u'\u201D'},
    {"reg", u'\u00AE'},    {"rsquo", u'\u2019'},  {"sect", u'\u00A7'},   {"times", u'\u00D7'},
    {"trade", u'\u2122'},
};

/**
 * The characters of a named reference, or nothing when the name is unknown. The common
 * ones are looked up here; any other name is asked of Qt's HTML reader, which knows the
 * HTML 4 names, once per name and thread.
 */
QString namedEntity(const QString &name)
{
    // A linear scan over the table comes before the cache, so the common names never take room in
    // it.
    for (const CommonEntity &entity : CommonEntities) {
        if (name == QLatin1String(entity.name))
            return QString(QChar(entity.character));
    }
    // One cache per thread, so no lock is needed. Unknown names are stored as an empty string, so
    // a repeated unknown name skips the HTML reader as well.
    thread_local QHash<QString, QString> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd())
        return *found;
    // The reference alone is given to Qt's reader. A result equal to the input is taken to mean
    // the name is unknown.
    const QString reference = QLatin1Char('&') + name + QLatin1Char(';');
    QString decoded = QTextDocumentFragment::fromHtml(reference).toPlainText();
    if (decoded == reference)
        decoded.clear();
    // A text full of made-up names must not grow the cache without bound.
    if (known.size() < 4096)
        known.insert(name, decoded);
    return decoded;
}

// Zero, anything above U+10FFFF and the UTF-16 surrogate range become U+FFFD. For example, 0xD800
// gives U+FFFD, while 0x1F600 becomes two UTF-16 units through fromUcs4.
QString fromCodePoint(uint codePoint)
{
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    const char32_t character = codePoint;
    return QString::fromUcs4(&character, 1);
}

/// The length of the name or number of a reference at `position` (after its "&") and
/// before its ";", or 0; `numeric` and `hex` say which kind it is.
qsizetype referenceBody(QStringView text, qsizetype position, bool *numeric, bool *hex)
{
    const qsizetype size = text.size();
    qsizetype i = position;
    *numeric = *hex = false;
    if (i < size && text.at(i) == QLatin1Char('#')) {
        *numeric = true;
        ++i;
        // A hex reference is marked by "x" or "X" after "#".
        if (i < size && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
            *hex = true;
            ++i;
        }
        const qsizetype digitsStart = i;
        // The digits are capped, at 6 for hex and 7 for decimal. In "&#12345678;" the scan stops
        // before "8", finds no ";" there and returns 0.
        const qsizetype maximum = *hex ? 6 : 7;
        while (i < size && i - digitsStart < maximum &&
               (isAsciiDigit(text.at(i)) ||
                (*hex && QStringView(u"abcdefABCDEF").contains(text.at(i))))) {
            ++i;
        }
        // "&#;" and "&#x;" have no digits and are not references.
        if (i == digitsStart)
            return 0;
    } else {
        // A named reference must begin with an ASCII letter.
        if (i >= size || !isAsciiLetter(text.at(i)))
            return 0;
        ++i;
        // A name is at most 32 characters long, its first letter included.
        while (i < size && i - position < 32 && isAsciiAlphanumeric(text.at(i)))
            ++i;
        // A name needs at least two characters, so "&a;" is rejected.
        if (i - position < 2)
            return 0;
    }
    if (i >= size || text.at(i) != QLatin1Char(';'))
        return 0;
    // The length leaves out "&" and ";". For "&amp;", called just after the "&", it gives 3.
    return i - position;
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

// Any character above space is allowed except quotes, "=", "<", ">" and backtick, so non-ASCII
// characters pass.
bool isUnquotedValueCharacter(QChar c)
{
    return c.unicode() > 0x20 && c != QLatin1Char('"') && c != QLatin1Char('\'') &&
           c != QLatin1Char('=') && c != QLatin1Char('<') && c != QLatin1Char('>') &&
           c != QLatin1Char('`');
}

// Non-ASCII characters count, so domains written in other scripts are accepted.
bool isDomainCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c.unicode() > 0x7F;
}

bool isEmailLocalCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == QLatin1Char('.') || c == QLatin1Char('+') ||
           c == QLatin1Char('_') || c == QLatin1Char('-');
}

/**
 * The end of a valid domain that begins at `position`: segments of letters, digits, "_"
 * and "-" parted by periods, at least one period, and no "_" in the last two segments.
 * A period that ends the domain is not part of it. -1 when there is none.
 */
qsizetype domainEnd(QStringView text, qsizetype position, qsizetype *scanned)
{
    qsizetype i = position;
    int periods = 0;
    bool underscoreInLast = false;
    bool underscoreInSecondLast = false;
    qsizetype lastPeriod = -1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.')) {
            if (i + 1 >= text.size() || !isDomainCharacter(text.at(i + 1)))
                break;
            ++periods;
            lastPeriod = i;
            // When a period starts a new segment, the underscore flag moves back by one segment.
            // "a_b.example.com" passes, while "example.a_b.com" fails.
            underscoreInSecondLast = underscoreInLast;
            underscoreInLast = false;
        } else if (isDomainCharacter(c)) {
            if (c == QLatin1Char('_'))
                underscoreInLast = true;
        } else {
            break;
        }
        ++i;
    }
    *scanned = i;
    // `scanned` is set even on failure, so the caller learns how far the scan reached.
    if (i == position || periods == 0 || lastPeriod < 0 || underscoreInLast ||
        underscoreInSecondLast) {
        return -1;
    }
    return i;
}

/// The end of a web address's path: up to white space or "<", then without the
/// punctuation that ends a sentence, unmatched closing parentheses and a trailing
/// character reference.
qsizetype pathEnd(QStringView text, qsizetype position)
{
    qsizetype end = position;
    qsizetype opening = 0;
    qsizetype closing = 0;
    // Stops at the first white space or "<"; everything before that is a candidate that the loop
    // below trims.
    while (end < text.size() && !isWhitespace(text.at(end)) && text.at(end) != QLatin1Char('<')) {
        if (text.at(end) == QLatin1Char('('))
            ++opening;
        else if (text.at(end) == QLatin1Char(')'))
            ++closing;
        ++end;
    }
    // Trimming repeats, so a path ending in ")." loses both characters when the parenthesis is
    // unmatched.
    while (end > position) {
        const QChar last = text.at(end - 1);
        if (QStringView(u"?!.,:*_~").contains(last)) {
            --end;
        } else if (last == QLatin1Char(')') && closing > opening) {
            --closing;
            --end;
        } else if (last == QLatin1Char(';')) {
            qsizetype i = end - 2;
            while (i >= position && isAsciiAlphanumeric(text.at(i)))
                --i;
            // i == end - 2 means nothing alphanumeric stood before ";", so "&;" is kept as
            // ordinary path text.
            if (i < position || text.at(i) != QLatin1Char('&') || i == end - 2)
                break;
            end = i;
        } else {
            break;
        }
    }
    return end;
}

} // namespace

// Every printable ASCII character that is neither a letter, a digit nor a space.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

bool isPunctuation(QChar c)
{
    if (c.unicode() < 0x80)
        return isAsciiPunctuation(c);
    // Outside ASCII, the Unicode punctuation and symbol categories both count.
    return c.isPunct() || c.isSymbol();
}

bool isWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    // Beyond ASCII's space, tab, LF, FF and CR, any non-ASCII space separator counts, such as
    // U+00A0.
    return u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0C || u == 0x0D ||
           (u > 0x7F && c.category() == QChar::Separator_Space);
}

// Returns the whole length, "&" and ";" included, or 0. `decoded` is written only when a reference
// is found.
qsizetype entityAt(QStringView text, qsizetype position, QString *decoded)
{
    if (position >= text.size() || text.at(position) != QLatin1Char('&'))
        return 0;
    bool numeric = false;
    bool hex = false;
    const qsizetype length = referenceBody(text, position + 1, &numeric, &hex);
    if (length == 0)
        return 0;
    const QStringView body = text.mid(position + 1, length);
    if (numeric) {
        // Skips "#" or "#x" to reach the digits.
        const QStringView digits = body.mid(hex ? 2 : 1);
        bool ok = false;
        // Values the digits allow but Unicode does not are left to fromCodePoint: "&#x110000;" and
        // "&#0;" both give U+FFFD.
        const uint codePoint = digits.toUInt(&ok, hex ? 16 : 10);
        *decoded = fromCodePoint(ok ? codePoint : 0xFFFD);
    } else {
        *decoded = namedEntity(body.toString());
        // An unknown name is not a reference, so the "&" stays as text for the caller.
        if (decoded->isEmpty())
            return 0;
    }
    return length + 2;
}

// Checks only the shape of a reference, not whether the name is known, so "&foo;" counts.
bool looksLikeEntity(QStringView text, qsizetype position)
{
    bool numeric = false;
    bool hex = false;
    return position < text.size() && text.at(position) == QLatin1Char('&') &&
           referenceBody(text, position + 1, &numeric, &hex) > 0;
}

QString unescape(QStringView text)
{
    // Without a backslash or "&" there is nothing to undo, and the text is copied as it is.
    if (!text.contains(QLatin1Char('\\')) && !text.contains(QLatin1Char('&')))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash escapes only ASCII punctuation: "\a" stays as two characters.
        if (c == QLatin1Char('\\') && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1))) {
            // Consuming the escaped character keeps it from being read again. "\&amp;" therefore
            // yields "&amp;" literally.
            result += text.at(++i);
            continue;
        }
        if (c == QLatin1Char('&')) {
            QString decoded;
            const qsizetype length = entityAt(text, i, &decoded);
            if (length > 0) {
                result += decoded;
                // One less than the length, because the loop's own increment moves past the last
                // character.
                i += length - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

qsizetype NextOccurrence::at(qsizetype from)
{
    // The table is built on the first call and serves every later call. For "a-->b-->" with "-->",
    // it holds 1 at positions 0 and 1 and 5 at position 2.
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
    // A start at or past the end finds nothing.
    return from >= m_text.size() ? -1 : m_next[size_t(from)];
}

// Each closing sequence gets its own table, built once per text. Repeated searches for a quote or
// a comment end that never comes then cost a lookup, not another scan of the rest of the text.
HtmlScanner::HtmlScanner(QStringView text)
    : m_text(text)
    , m_doubleQuote(text, u"\"")
    , m_singleQuote(text, u"'")
    , m_greaterThan(text, u">")
    , m_commentEnd(text, u"-->")
    , m_instructionEnd(text, u"?>")
    , m_cdataEnd(text, u"]]>")
{}

// The length of raw HTML at `position`, or 0. It recognises comments, CDATA, declarations,
// processing instructions and tags.
qsizetype HtmlScanner::rawHtmlAt(qsizetype position)
{
    const QStringView rest = m_text.mid(position);
    if (!rest.startsWith(QLatin1Char('<')) || rest.size() < 2)
        return 0;
    const QChar second = rest.at(1);
    if (second == QLatin1Char('!')) {
        // "<!-->" and "<!--->" count as complete, empty comments.
        if (rest.startsWith(u"<!-->"))
            return 5;
        if (rest.startsWith(u"<!--->"))
            return 6;
        if (rest.startsWith(u"<!--")) {
            // The search starts after "<!--", so its dashes cannot close it. For "<!---->" the end
            // is found at 4, giving 4 + 3 = 7.
            const qsizetype end = m_commentEnd.at(position + 4);
            return end < 0 ? 0 : end + 3 - position;
        }
        if (rest.startsWith(u"<![CDATA[")) {
            const qsizetype end = m_cdataEnd.at(position + 9);
            return end < 0 ? 0 : end + 3 - position;
        }
        // A declaration such as "<!DOCTYPE ...>" needs a letter after "<!".
        if (rest.size() > 2 && isAsciiLetter(rest.at(2))) {
            const qsizetype end = m_greaterThan.at(position + 2);
            return end < 0 ? 0 : end + 1 - position;
        }
        return 0;
    }
    if (second == QLatin1Char('?')) {
        // A processing instruction runs up to "?>", which is counted in its length.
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
    if (i >= size || !isAsciiLetter(m_text.at(i)))
        return 0;
    while (i < size && isTagNameCharacter(m_text.at(i)))
        ++i;
    if (closing) {
        // A closing tag allows only its name and optional white space before ">".
        while (i < size && isHtmlSpace(m_text.at(i)))
            ++i;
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
        // A "/" outside a value is accepted only as part of "/>".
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
            // Returning to the end of the name makes the next round read the space before the next
            // attribute, which that attribute must have.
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
            // A quoted value runs to the next matching quote, wherever it is, so it may span
            // lines.
            const qsizetype end = closingQuote.at(i + 1);
            if (end < 0)
                return 0;
            i = end + 1;
        } else {
            const qsizetype valueStart = i;
            while (i < size && isUnquotedValueCharacter(m_text.at(i)))
                ++i;
            // An empty unquoted value, as in "a=>", makes it no tag.
            if (i == valueStart)
                return 0;
        }
    }
}

QString HtmlTag::attribute(QStringView tagText, const QString &wanted) const
{
    // The tag is known to be well formed: read its attributes one by one.
    qsizetype i = 1 + (closing ? 1 : 0) + name.size();
    const qsizetype size = tagText.size();
    while (i < size) {
        while (i < size && isHtmlSpace(tagText.at(i)))
            ++i;
        if (i >= size || !isAttributeNameStart(tagText.at(i)))
            return QString();
        const qsizetype nameStart = i;
        while (i < size && isAttributeNameCharacter(tagText.at(i)))
            ++i;
        // Names are compared in lower case, so `wanted` must be given in lower case.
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
            // An attribute without a value gives an empty value.
            i = afterName;
        }
        // The first attribute with the name wins.
        if (attributeName == wanted) {
            QString decoded;
            // Character references in the value are decoded; backslashes are left as they are.
            for (qsizetype k = 0; k < value.size(); ++k) {
                QString entity;
                const qsizetype length = entityAt(value, k, &entity);
                if (length > 0) {
                    decoded += entity;
                    k += length - 1;
                } else {
                    decoded += value.at(k);
                }
            }
            return decoded;
        }
    }
    return QString();
}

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
    // A name that does not begin with an ASCII letter gives an empty HtmlTag.
    if (i == nameStart || !isAsciiLetter(tagText.at(nameStart)))
        return HtmlTag();
    tag.name = tagText.mid(nameStart, i - nameStart).toString().toLower();
    // Self-closing is judged only by a final "/>".
    tag.selfClosing = tagText.endsWith(u"/>");
    return tag;
}

bool mayStartBareLink(QChar previous)
{
    return previous.isNull() || isWhitespace(previous) || previous == QLatin1Char('*') ||
           previous == QLatin1Char('_') || previous == QLatin1Char('~') ||
           previous == QLatin1Char('(');
}

qsizetype BareLinks::at(qsizetype position, QString *target)
{
    const QStringView rest = m_text.mid(position);
    qsizetype domainStart = -1;
    QString scheme;
    if (rest.startsWith(u"www.")) {
        domainStart = position;
        scheme = QStringLiteral("http://");
    } else if (rest.startsWith(u"http://", Qt::CaseInsensitive)) {
        domainStart = position + 7;
    } else if (rest.startsWith(u"https://", Qt::CaseInsensitive)) {
        domainStart = position + 8;
    }
    // After a failed domain scan, positions before the point it reached are not tried again as web
    // links.
    if (domainStart >= 0 && position >= m_webFailedUntil) {
        qsizetype scanned = domainStart;
        const qsizetype end = domainEnd(m_text, domainStart, &scanned);
        if (end >= 0) {
            const qsizetype linkEnd = pathEnd(m_text, end);
            *target = scheme + m_text.mid(position, linkEnd - position).toString();
            return linkEnd - position;
        }
        m_webFailedUntil = scanned;
    }

    // An e-mail address: a local part, "@" and a domain whose last character is a letter
    // or digit.
    if (position < m_emailFailedUntil)
        return 0;
    qsizetype i = position;
    // The local part runs over letters, digits and ".", "+", "_" and "-".
    while (i < m_text.size() && isEmailLocalCharacter(m_text.at(i)))
        ++i;
    if (i == position || i >= m_text.size() || m_text.at(i) != QLatin1Char('@')) {
        // A failure before the "@" rules out every start up to it, since a later start would reach
        // the same point.
        m_emailFailedUntil = i;
        return 0;
    }
    qsizetype end = i + 1;
    int periods = 0;
    while (end < m_text.size()) {
        const QChar c = m_text.at(end);
        if (c == QLatin1Char('.') && end + 1 < m_text.size() &&
            isAsciiAlphanumeric(m_text.at(end + 1))) {
            ++periods;
        } else if (!isAsciiAlphanumeric(c) && c != QLatin1Char('-') && c != QLatin1Char('_')) {
            break;
        }
        ++end;
    }
    if (periods == 0 || !isAsciiAlphanumeric(m_text.at(end - 1))) {
        m_emailFailedUntil = i;
        return 0;
    }
    *target = QLatin1String("mailto:") + m_text.mid(position, end - position).toString();
    return end - position;
}

} // namespace MarkdownSyntax
