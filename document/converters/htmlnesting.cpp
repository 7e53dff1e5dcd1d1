// SPDX-License-Identifier: MIT
#include "document/converters/htmlnesting.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

/// One tag as Qt's HTML reader reads it, from its "<" to just past its ">".
struct Tag
{
    enum class Kind { Opening, Closing, Other };

    Kind kind = Kind::Other;
    QString name; ///< in lower case
    qsizetype begin = 0;
    qsizetype end = 0;
    bool closesItself = false; ///< "<b/>"
};

/**
 * Reads the tags of a text as QTextHtmlParser does: every "<" begins one, a name or an
 * attribute value may be quoted (and a quoted ">" does not end the tag), and a comment
 * runs to "-->". Reading goes forward only, so the whole text is read once.
 */
class TagReader
{
public:
    explicit TagReader(QStringView text) : m_text(text) {}

    /// The next tag; false at the end of the text.
    bool next(Tag *tag)
    {
        const qsizetype begin = m_text.indexOf(QLatin1Char('<'), m_position);
        if (begin < 0)
            return false;
        tag->begin = begin;
        tag->kind = Tag::Kind::Other;
        tag->name.clear();
        tag->closesItself = false;

        qsizetype position = skipSpace(begin + 1);
        if (isAt(position, u'!')) {
            ++position;
            if (isAt(position, u'-') && isAt(position + 1, u'-')) {
                const qsizetype close = m_text.indexOf(u"-->", position + 2);
                position = close >= 0 ? close + 3 : m_text.size();
            } else {
                position = pastNext(position, u'>');
            }
        } else if (isAt(position, u'/')) {
            tag->kind = Tag::Kind::Closing;
            tag->name = word(position + 1, &position).toString().toLower().trimmed();
            position = pastNext(position, u'>');
        } else {
            tag->kind = Tag::Kind::Opening;
            tag->name = word(position, &position).toString().toLower();
            if (position < m_text.size() && m_text.at(position).isSpace())
                position = skipAttributes(position);
            while (position < m_text.size() && m_text.at(position) != u'>') {
                if (m_text.at(position) == u'/')
                    tag->closesItself = true;
                ++position;
            }
            position = std::min(position + 1, m_text.size());
        }
        tag->end = m_position = position;
        return true;
    }

private:
    static bool isSpace(QChar c) { return c.isSpace() && c != QChar::ParagraphSeparator; }

    bool isAt(qsizetype position, char16_t c) const
    {
        return position < m_text.size() && m_text.at(position) == c;
    }

    qsizetype skipSpace(qsizetype position) const
    {
        while (position < m_text.size() && isSpace(m_text.at(position)))
            ++position;
        return position;
    }

    qsizetype pastNext(qsizetype position, char16_t c) const
    {
        const qsizetype found = m_text.indexOf(QChar(c), position);
        return found >= 0 ? found + 1 : m_text.size();
    }

    /// A name or value at `position`: quoted, or up to a space, "<", "=", ">" or "/>".
    QStringView word(qsizetype position, qsizetype *end) const
    {
        const qsizetype size = m_text.size();
        if (isAt(position, u'"')) {
            const qsizetype close = m_text.indexOf(QLatin1Char('"'), position + 1);
            *end = close >= 0 ? close + 1 : size;
            return m_text.mid(position + 1, (close >= 0 ? close : size) - position - 1);
        }
        if (isAt(position, u'\'')) {
            // A quote after a backslash does not end the value.
            qsizetype at = position + 1;
            while (at < size && !(m_text.at(at) == u'\'' && m_text.at(at - 1) != u'\\'))
                ++at;
            *end = std::min(at + 1, size);
            return m_text.mid(position + 1, at - position - 1);
        }
        qsizetype at = position;
        while (at < size) {
            const QChar c = m_text.at(at);
            if (c == u'>' || c == u'<' || c == u'=' || isSpace(c) ||
                (c == u'/' && isAt(at + 1, u'>')))
                break;
            ++at;
        }
        *end = at;
        return m_text.mid(position, at - position);
    }

    /// Past the attributes that follow a tag name: up to its ">" or "/", or a word it
    /// cannot read as a name.
    qsizetype skipAttributes(qsizetype position) const
    {
        while (position < m_text.size()) {
            position = skipSpace(position);
            if (isAt(position, u'>') || isAt(position, u'/'))
                break;
            if (word(position, &position).isEmpty())
                break;
            position = skipSpace(position);
            if (isAt(position, u'=')) {
                position = skipSpace(position + 1);
                word(position, &position);
            }
        }
        return position;
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

// The elements the reader lets hold no others.
bool holdsNothing(const QString &name)
{
    return name == QLatin1String("img") || name == QLatin1String("hr") ||
           name == QLatin1String("br") || name == QLatin1String("meta");
}

bool isList(const QString &name)
{
    return name == QLatin1String("ul") || name == QLatin1String("ol");
}

// The elements the reader lays out as blocks of their own.
bool isBlock(const QString &name)
{
    static const QSet<QString> blocks = {
        QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("caption"),
        QStringLiteral("center"),     QStringLiteral("dd"),   QStringLiteral("div"),
        QStringLiteral("dl"),         QStringLiteral("dt"),   QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),   QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),   QStringLiteral("hr"),
        QStringLiteral("li"),         QStringLiteral("ol"),   QStringLiteral("p"),
        QStringLiteral("pre"),        QStringLiteral("qt"),   QStringLiteral("td"),
        QStringLiteral("th"),         QStringLiteral("ul"),
    };
    return blocks.contains(name);
}

/**
 * The elements open at a point of the text, innermost last, as the reader nests them. Each
 * lookup the nesting rules make is answered without walking the elements, so following a
 * text takes time in proportion to its tags however deep they go.
 */
class OpenElements
{
public:
    struct Element
    {
        QString name;
        bool removed;  ///< deeper than the limit: its tags are taken out of the text
        Tag tag;       ///< its opening tag
        int items = 0; ///< the items a list holds so far
    };

    /// Elements that reach the reader.
    int depth() const { return m_depth; }
    bool isEmpty() const { return m_elements.empty(); }
    qsizetype count() const { return qsizetype(m_elements.size()); }
    const Element &innermost() const { return m_elements.back(); }

    /// Where the innermost open element of that name stands; -1 for none.
    qsizetype innermostNamed(const QString &name) const
    {
        const auto found = m_byName.constFind(name);
        return found == m_byName.cend() || found->empty() ? -1 : qsizetype(found->back());
    }

    qsizetype innermostNamed(std::initializer_list<QString> names) const
    {
        qsizetype innermost = -1;
        for (const QString &name : names)
            innermost = std::max(innermost, innermostNamed(name));
        return innermost;
    }

    /// Where the innermost block that reaches the reader stands; -1 for none.
    qsizetype innermostBlock() const { return m_blocks.empty() ? -1 : qsizetype(m_blocks.back()); }

    const Element &at(qsizetype index) const { return m_elements.at(size_t(index)); }
    Element &innermost() { return m_elements.back(); }

    void open(const QString &name, bool removed, const Tag &tag)
    {
        m_byName[name].push_back(m_elements.size());
        if (!removed) {
            ++m_depth;
            if (isBlock(name))
                m_blocks.push_back(m_elements.size());
        }
        m_elements.push_back({name, removed, tag, 0});
    }

    /// Ends the element at `index` and every element inside it.
    void closeFrom(qsizetype index)
    {
        while (qsizetype(m_elements.size()) > std::max<qsizetype>(index, 0)) {
            const Element &element = m_elements.back();
            m_byName[element.name].pop_back();
            if (!element.removed) {
                --m_depth;
                if (!m_blocks.empty() && m_blocks.back() == m_elements.size() - 1)
                    m_blocks.pop_back();
            }
            m_elements.pop_back();
        }
    }

    /// Ends every element inside the one at `index` (all of them for -1).
    void closeInside(qsizetype index) { closeFrom(index + 1); }

private:
    std::vector<Element> m_elements;
    QHash<QString, std::vector<size_t>> m_byName;
    std::vector<size_t> m_blocks;
    int m_depth = 0;
};

/// Ends what the reader ends before it places an element of this name.
void makeRoomFor(OpenElements &open, const QString &name)
{
    // Table parts, definition terms and the body go inside their own kind of element, or
    // else at the top.
    if (name == QLatin1String("td") || name == QLatin1String("th")) {
        open.closeInside(open.innermostNamed(QStringLiteral("tr")));
    } else if (name == QLatin1String("tr")) {
        open.closeInside(open.innermostNamed({QStringLiteral("table"), QStringLiteral("thead"),
                                              QStringLiteral("tbody"), QStringLiteral("tfoot")}));
    } else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
               name == QLatin1String("tfoot") || name == QLatin1String("caption")) {
        open.closeInside(open.innermostNamed(QStringLiteral("table")));
    } else if (name == QLatin1String("dd") || name == QLatin1String("dt")) {
        open.closeInside(open.innermostNamed(QStringLiteral("dl")));
    } else if (name == QLatin1String("body") || name == QLatin1String("qt")) {
        open.closeInside(open.innermostNamed(QStringLiteral("html")));
    } else if (name == QLatin1String("p")) {
        // A paragraph inside a paragraph, with only inline elements between, ends it.
        const qsizetype block = open.innermostBlock();
        if (block >= 0 && open.at(block).name == QLatin1String("p"))
            open.closeFrom(block);
    } else if (name == QLatin1String("li")) {
        if (!open.isEmpty() && open.innermost().name == QLatin1String("li"))
            open.closeFrom(open.innermostNamed(QStringLiteral("li")));
    }
}

} // namespace

QString HtmlNesting::limit(const QString &html, int maximumDepth, QList<qsizetype> *blockEnds)
{
    const QStringView text(html);
    OpenElements open;
    QString limited;
    qsizetype copied = 0;
    const auto takeOut = [&](const Tag &tag) {
        limited += text.mid(copied, tag.begin - copied);
        copied = tag.end;
    };

    TagReader reader(text);
    Tag tag;
    while (reader.next(&tag)) {
        if (tag.kind == Tag::Kind::Closing) {
            // The reader ends the innermost open element of the name, and ignores a closing
            // tag that matches none.
            const qsizetype element = open.innermostNamed(tag.name);
            if (element < 0)
                continue;
            if (open.at(element).removed)
                takeOut(tag);
            open.closeFrom(element);
            if (blockEnds && open.isEmpty() && isBlock(tag.name))
                blockEnds->append(limited.size() + tag.end - copied);
            continue;
        }
        if (tag.kind != Tag::Kind::Opening || tag.name.isEmpty() || tag.closesItself ||
            holdsNothing(tag.name))
            continue;
        makeRoomFor(open, tag.name);
        if (tag.name == QLatin1String("li") && !open.isEmpty() && isList(open.innermost().name) &&
            !open.innermost().removed && ++open.innermost().items > MaximumListItems) {
            // The list goes on as a new list of its kind, opened as it was.
            OpenElements::Element &list = open.innermost();
            limited += text.mid(copied, tag.begin - copied);
            limited += QLatin1String("</") + list.name + QLatin1Char('>');
            if (blockEnds && open.count() == 1)
                blockEnds->append(limited.size());
            limited += text.mid(list.tag.begin, list.tag.end - list.tag.begin);
            copied = tag.begin;
            list.items = 1;
        }
        const bool tooDeep = open.depth() >= maximumDepth;
        if (tooDeep)
            takeOut(tag);
        open.open(tag.name, tooDeep, tag);
    }
    if (copied == 0)
        return html;
    limited += text.mid(copied);
    return limited;
}
