// SPDX-License-Identifier: MIT
#include "document/converters/htmlimages.h"

#include "document/converters/htmltags.h"

#include <algorithm>

namespace {

// A stand-in is its start, the decimal digits of the image's number and its end.
constexpr char16_t StandInStart = 0xE000;
// Digit d of an image's number is FirstDigit + d, so the ten digits fill the characters between
// StandInStart and StandInEnd.
constexpr char16_t FirstDigit = 0xE001;
constexpr char16_t StandInEnd = 0xE00B;

bool isStandInCharacter(QChar c)
{
    return c.unicode() >= StandInStart && c.unicode() <= StandInEnd;
}

/// Whether a numeric character reference in the HTML names a stand-in character: the
/// reader would make it one, and the text around it would be taken for an image.
bool refersToStandInCharacter(const QString &html)
{
    // The next search begins two past each "&#" found, so no reference is checked twice.
    for (qsizetype at = html.indexOf(QLatin1String("&#")); at >= 0;
         at = html.indexOf(QLatin1String("&#"), at + 2)) {
        qsizetype i = at + 2;
        const bool hex = i < html.size() && (html.at(i) == u'x' || html.at(i) == u'X');
        if (hex)
            ++i;
        const auto isDigit = [hex](QChar c) {
            return (c >= u'0' && c <= u'9') ||
                   (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        };
        // The number begins after the optional "x"; with no digits the view is empty, toUInt fails
        // and ok stays false.
        const qsizetype digits = i;
        while (i < html.size() && isDigit(html.at(i)))
            ++i;
        bool ok = false;
        const uint codePoint = QStringView(html).mid(digits, i - digits).toUInt(&ok, hex ? 16 : 10);
        if (ok && codePoint >= StandInStart && codePoint <= StandInEnd)
            return true;
    }
    return false;
}

// Example: number 12 gives StandInStart, FirstDigit + 1, FirstDigit + 2, StandInEnd, four
// characters in all.
QString standIn(qsizetype number)
{
    QString text(1, QChar(StandInStart));
    for (const QChar digit : QString::number(number))
        text += QChar(char16_t(FirstDigit + digit.digitValue()));
    text += QChar(StandInEnd);
    return text;
}

} // namespace

QString HtmlImages::takeOut(const QString &html)
{
    const QLatin1String opening("<img");
    if (!html.contains(opening, Qt::CaseInsensitive) ||
        std::any_of(html.cbegin(), html.cend(), isStandInCharacter) ||
        refersToStandInCharacter(html)) {
        return html;
    }
    HtmlTags::HtmlScanner scanner(html);
    QString result;
    qsizetype copied = 0;
    for (qsizetype at = html.indexOf(opening, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(opening, at + 1, Qt::CaseInsensitive)) {
        // A tag the scanner cannot read, or another tag whose name begins alike, is left
        // to the reader.
        const qsizetype length = scanner.rawHtmlAt(at);
        if (length == 0)
            continue;
        const QStringView tagText = QStringView(html).mid(at, length);
        const HtmlTags::HtmlTag tag = HtmlTags::readTag(tagText);
        if (tag.name != QLatin1String("img") || tag.closing)
            continue;
        // Copies the text between the end of the last tag taken out and this tag.
        result += QStringView(html).mid(copied, at - copied);
        const QString source = tag.attribute(tagText, QStringLiteral("src"));
        if (!source.isEmpty()) {
            // The number is the index the address is about to get in m_sources, which is how split
            // finds it again.
            result += standIn(m_sources.size());
            m_sources.append(source);
        }
        copied = at + length;
        // The next search starts at copied, just past the tag taken out.
        at = copied - 1;
    }
    // copied stays zero only when no img tag was taken out.
    if (copied == 0)
        return html;
    result += QStringView(html).mid(copied);
    return result;
}

bool HtmlImages::hasStandIn(const QString &text) const
{
    return !m_sources.isEmpty() && text.contains(QChar(StandInStart));
}

QList<HtmlImages::Piece> HtmlImages::split(const QString &text) const
{
    QList<Piece> pieces;
    qsizetype copied = 0;
    for (qsizetype start = text.indexOf(QChar(StandInStart)); start >= 0;
         start = text.indexOf(QChar(StandInStart), copied)) {
        const qsizetype end = text.indexOf(QChar(StandInEnd), start);
        // A start with no end after it ends the search; the rest of the text becomes one text
        // piece below.
        if (end < 0)
            break;
        qsizetype number = 0;
        for (qsizetype i = start + 1; i < end; ++i)
            number = number * 10 + (text.at(i).unicode() - FirstDigit);
        if (start > copied)
            pieces.append({text.mid(copied, start - copied), QString()});
        if (number >= 0 && number < m_sources.size())
            pieces.append({QString(), m_sources.at(number)});
        copied = end + 1;
    }
    if (copied < text.size())
        pieces.append({text.mid(copied), QString()});
    return pieces;
}

QString HtmlImages::withoutStandIns(const QString &text) const
{
    QString result;
    for (const Piece &piece : split(text))
        result += piece.text;
    return result;
}
