// SPDX-License-Identifier: MIT
#include "document/converters/htmlentities.h"

#include "document/converters/htmlentitytable.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace HtmlEntities {

namespace {

/// The longest name in the table is shorter than this.
constexpr qsizetype MaximumReferenceLength = 40;

QString fromCodePoint(char32_t codePoint)
{
    // Zero, values past U+10FFFF and lone surrogate halves become U+FFFD, so the result is always
    // one valid character.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    return QString::fromUcs4(&codePoint, 1);
}

QString numeric(QStringView digits, int base)
{
    if (digits.isEmpty())
        return QString();
    char32_t value = 0;
    for (const QChar c : digits) {
        // Only ASCII digits count, since isDigit also accepts digits of other scripts. Hex letters
        // match in either case, and any other character rejects the whole reference.
        const int digit = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                          : base == 16 && QStringView(u"abcdef").contains(c.toLower())
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            return QString();
        // Anything past the last code point stays past it.
        value = std::min<char32_t>(value * char32_t(base) + char32_t(digit), 0x110000);
    }
    // Clamping at 0x110000 above keeps the value from overflowing, so "&#99999999999;" ends here
    // as U+FFFD.
    return fromCodePoint(value);
}

} // namespace

QString decode(QStringView reference)
{
    if (reference.size() < 3 || reference.front() != u'&' || reference.back() != u';')
        return QString();
    // The name or number between '&' and ';'.
    const QStringView body = reference.mid(1, reference.size() - 2);
    if (body.startsWith(u'#')) {
        if (body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X'))
            return numeric(body.mid(2), 16);
        return numeric(body.mid(1), 10);
    }
    const QByteArray name = body.toLatin1();
    const auto entries = std::begin(HtmlEntityTable::Entries);
    const auto end = std::end(HtmlEntityTable::Entries);
    // A binary search: the table's names must be sorted in strcmp order. The exact comparison
    // below makes the match case-sensitive.
    const auto found =
        std::lower_bound(entries, end, name, [](const auto &entry, const QByteArray &n) {
            return std::strcmp(entry.name, n.constData()) < 0;
        });
    if (found == end || name != found->name)
        return QString();
    QString characters = fromCodePoint(found->first);
    // A second code point of 0 means the entity stands for one character only.
    if (found->second != 0)
        characters += fromCodePoint(found->second);
    return characters;
}

QString decodeAll(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            // A reference is short: looking no further keeps the whole walk linear.
            const qsizetype length = text.mid(i + 1, MaximumReferenceLength).indexOf(u';');
            if (length > 0) {
                const qsizetype semicolon = i + 1 + length;
                const QString decoded = decode(text.mid(i, semicolon - i + 1));
                // A null result means no reference: the '&' is copied as it stands and the scan
                // resumes at the next character, so "&&amp;" still decodes its second '&'.
                if (!decoded.isNull()) {
                    result += decoded;
                    i = semicolon;
                    continue;
                }
            }
        }
        result += text.at(i);
    }
    return result;
}

} // namespace HtmlEntities
