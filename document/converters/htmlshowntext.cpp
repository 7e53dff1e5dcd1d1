// SPDX-License-Identifier: MIT
#include "document/converters/htmlshowntext.h"

#include "document/converters/htmlentities.h"

#include <QSet>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

/// The spaces Qt's reader folds and a browser shows: every Unicode space that is not ASCII
/// white space, except the no-break space, which the reader keeps.
constexpr char16_t FoldedSpaces[] = {
    0x0085, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};
constexpr char16_t FirstStandIn = 0xE010;
constexpr char16_t LastStandIn = FirstStandIn + std::size(FoldedSpaces) - 1;

QChar standInFor(QChar space)
{
    const auto found = std::find(std::begin(FoldedSpaces), std::end(FoldedSpaces), space.unicode());
    return found == std::end(FoldedSpaces)
               ? QChar()
               : QChar(char16_t(FirstStandIn + (found - std::begin(FoldedSpaces))));
}

bool isStandIn(char32_t c)
{
    return c >= FirstStandIn && c <= LastStandIn;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

/// Whether the HTML holds a stand-in's character, as such or as a numeric reference.
bool holdsStandIns(const QString &html)
{
    if (std::any_of(html.cbegin(), html.cend(), [](QChar c) { return isStandIn(c.unicode()); }))
        return true;
    for (qsizetype at = html.indexOf(QLatin1String("&#")); at >= 0;
         at = html.indexOf(QLatin1String("&#"), at + 2)) {
        qsizetype end = at + 2;
        while (end < html.size() && end - at <= 12 && html.at(end) != u';')
            ++end;
        if (end >= html.size() || html.at(end) != u';')
            continue;
        const QString decoded = HtmlEntities::decode(QStringView(html).mid(at, end - at + 1));
        if (decoded.size() == 1 && isStandIn(decoded.at(0).unicode()))
            return true;
    }
    return false;
}

/// Elements that make up a table; anything else inside a table but outside its cells is
/// shown before the table.
bool isTablePart(const QString &name)
{
    static const QSet<QString> parts = {
        QStringLiteral("table"), QStringLiteral("caption"), QStringLiteral("colgroup"),
        QStringLiteral("col"),   QStringLiteral("thead"),   QStringLiteral("tbody"),
        QStringLiteral("tfoot"), QStringLiteral("tr"),      QStringLiteral("td"),
        QStringLiteral("th"),    QStringLiteral("script"),  QStringLiteral("style"),
        QStringLiteral("form"),  QStringLiteral("input"),   QStringLiteral("template"),
    };
    return parts.contains(name);
}

bool holdsNothing(const QString &name)
{
    static const QSet<QString> empty = {
        QStringLiteral("br"),   QStringLiteral("img"),  QStringLiteral("hr"),
        QStringLiteral("wbr"),  QStringLiteral("meta"), QStringLiteral("link"),
        QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("source"),
    };
    return empty.contains(name);
}

/**
 * The HTML written out piece by piece. The text outside a table's cells is gathered for
 * each table and goes, at the end, where the table begins.
 */
class Output
{
public:
    void write(QStringView text)
    {
        if (!m_fostering.empty() || (m_inTableText && !m_tables.empty()))
            m_pieces[m_tables.back().before] += text;
        else
            m_pieces.back() += text;
    }

    /// Text (not tags): outside a table's cells, any that is not white space moves.
    void writeText(QStringView text, bool blank)
    {
        m_inTableText = inTableOutsideCells() && !blank;
        write(text);
        m_inTableText = false;
    }

    void tag(QStringView tagText, const QString &name, bool closing, bool closesItself)
    {
        if (!m_fostering.empty()) {
            if (!isTablePart(name)) {
                fosterTag(tagText, name, closing, closesItself);
                return;
            }
            // A part of the table ends what moved before it.
            endFostering();
        } else if (inTableOutsideCells() && !closing && !isTablePart(name)) {
            fosterTag(tagText, name, closing, closesItself);
            return;
        }
        if (name == QLatin1String("table")) {
            if (closing) {
                write(tagText);
                if (!m_tables.empty())
                    m_tables.pop_back();
                return;
            }
            // What moves before the table has a place of its own, then the table follows.
            m_pieces.emplace_back();
            m_tables.push_back({qsizetype(m_pieces.size() - 1), false});
            m_pieces.emplace_back();
            write(tagText);
            return;
        }
        write(tagText);
        if (m_tables.empty())
            return;
        const bool cell = name == QLatin1String("td") || name == QLatin1String("th") ||
                          name == QLatin1String("caption");
        if (cell)
            m_tables.back().inCell = !closing;
        else if (name == QLatin1String("tr") || name == QLatin1String("tbody") ||
                 name == QLatin1String("thead") || name == QLatin1String("tfoot"))
            m_tables.back().inCell = false;
    }

    QString finish()
    {
        endFostering();
        QString html;
        for (const QString &piece : m_pieces)
            html += piece;
        return html;
    }

private:
    struct Table
    {
        qsizetype before; ///< the piece that goes before the table
        bool inCell;
    };

    bool inTableOutsideCells() const
    {
        return !m_tables.empty() && !m_tables.back().inCell && m_fostering.empty();
    }

    void fosterTag(QStringView tagText, const QString &name, bool closing, bool closesItself)
    {
        m_pieces[m_tables.back().before] += tagText;
        if (closing) {
            const auto open = std::find(m_fostering.rbegin(), m_fostering.rend(), name);
            if (open != m_fostering.rend())
                m_fostering.erase(std::next(open).base(), m_fostering.end());
        } else if (!closesItself && !holdsNothing(name)) {
            m_fostering.push_back(name);
        }
    }

    /// Closes what moved before the table and is still open, so the table stays outside it.
    void endFostering()
    {
        for (auto open = m_fostering.rbegin(); open != m_fostering.rend(); ++open)
            m_pieces[m_tables.back().before] += QLatin1String("</") + *open + u'>';
        m_fostering.clear();
    }

    std::vector<QString> m_pieces{QString()};
    std::vector<Table> m_tables;
    std::vector<QString> m_fostering; ///< the elements open that moved before the table
    bool m_inTableText = false;
};

/// The length of the tag, comment or the like at `at` (a "<" that opens one), as Qt's
/// reader reads it: quoted values may hold ">"; one never closed runs to the end.
qsizetype markupLength(QStringView html, qsizetype at)
{
    const qsizetype size = html.size();
    if (html.mid(at, 4) == u"<!--") {
        const qsizetype end = html.indexOf(u"-->", at + 4);
        return end < 0 ? size - at : end + 3 - at;
    }
    QChar quote;
    for (qsizetype i = at + 1; i < size; ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            // Only a value's quotes are quotes.
            if (i > at + 1 && html.at(i - 1) == u'=')
                quote = c;
        } else if (c == u'>') {
            return i + 1 - at;
        }
    }
    return size - at;
}

} // namespace

QString HtmlShownText::prepare(const QString &html)
{
    m_standIns = !holdsStandIns(html);
    const QStringView text(html);
    const qsizetype size = text.size();
    Output output;
    QString run; ///< text between two tags
    bool blank = true;
    const auto endRun = [&] {
        if (!run.isEmpty())
            output.writeText(run, blank);
        run.clear();
        blank = true;
    };
    for (qsizetype at = 0; at < size;) {
        const QChar c = text.at(at);
        if (c == u'<') {
            const QChar next = at + 1 < size ? text.at(at + 1) : QChar();
            const bool closing = next == u'/';
            if (isAsciiLetter(next) || next == u'!' || next == u'?' ||
                (closing && at + 2 < size && isAsciiLetter(text.at(at + 2)))) {
                endRun();
                const qsizetype length = markupLength(text, at);
                const QStringView tagText = text.mid(at, length);
                qsizetype name = at + (closing ? 2 : 1);
                qsizetype nameEnd = name;
                while (nameEnd < size &&
                       (text.at(nameEnd).isLetterOrNumber() || text.at(nameEnd) == u'-') &&
                       text.at(nameEnd).unicode() < 0x80)
                    ++nameEnd;
                const QString tagName = text.mid(name, nameEnd - name).toString().toLower();
                if (tagName.isEmpty())
                    output.write(tagText);
                else
                    output.tag(tagText, tagName, closing, tagText.endsWith(u"/>"));
                at += length;
                continue;
            }
            // A "<" that opens no tag is text.
            run += QLatin1String("&lt;");
            blank = false;
            ++at;
            continue;
        }
        if (c == u'&') {
            // References are short: look no further for the ";".
            qsizetype end = at + 1;
            while (end < size && end - at <= 32 && text.at(end) != u';')
                ++end;
            if (end < size && text.at(end) == u';') {
                const QStringView reference = text.mid(at, end - at + 1);
                const QString decoded = HtmlEntities::decode(reference);
                const QChar standIn =
                    m_standIns && decoded.size() == 1 ? standInFor(decoded.at(0)) : QChar();
                if (!decoded.isNull()) {
                    run += standIn.isNull() ? reference.toString() : QString(standIn);
                    blank = false;
                    at = end + 1;
                    continue;
                }
            }
        }
        const QChar standIn = m_standIns ? standInFor(c) : QChar();
        run += standIn.isNull() ? c : standIn;
        blank = blank && isAsciiWhitespace(c);
        ++at;
    }
    endRun();
    return output.finish();
}

QString HtmlShownText::restore(const QString &text) const
{
    if (!m_standIns)
        return text;
    QString restored = text;
    for (QChar &c : restored) {
        if (isStandIn(c.unicode()))
            c = QChar(FoldedSpaces[c.unicode() - FirstStandIn]);
    }
    return restored;
}
