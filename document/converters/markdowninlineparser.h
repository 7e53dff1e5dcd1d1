// SPDX-License-Identifier: MIT
// The inline reader of MarkdownInlines, shared by its source files: markdowninlines.cpp
// (text, emphasis, code, the runs) and markdownlinks.cpp (links, images, autolinks,
// HTML, reference definitions).
#pragma once

#include "document/converters/markdowninlines.h"
#include "document/converters/markdownsyntax.h"

#include <unordered_map>
#include <vector>

namespace MarkdownInlines {

inline constexpr int MaximumLabelUnits = 1000;
inline constexpr int MaximumDestinationParentheses = 32;
/// Not a formatting of the text: the alt text of an image, which a note does not show.
inline constexpr int Hidden = 0x100;
/// An HTML tag that makes a link.
inline constexpr int LinkTag = 0x200;

struct Node
{
    enum class Type { Text, Delimiter, Code, SoftBreak, HardBreak, Image, Link, Tag };

    Type type = Type::Text;
    QString text;      ///< what it shows; a tag as written until it is known to take effect
    QString target;    ///< an image's address, a link's target, an <a> tag's address
    int tagEffect = 0; ///< a tag's Attribute flag or LinkTag
    bool closing = false;
};

struct Delimiter
{
    int node = -1;
    QChar character;
    int count = 0;
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    int previous = -1;
    int next = -1;
};

struct Bracket
{
    int node = -1;
    qsizetype position = 0; ///< of its "["
    bool image = false;
    bool bracketAfter = false; ///< another "[" came after it
    int previousDelimiter = -1;
};

/// Nodes first to last (inclusive) carry an attribute, or a link target.
struct Range
{
    int first = 0;
    int last = 0;
    int attribute = 0;
    QString target;
};

/**
 * Reads one text's inline content into nodes and then into runs, as CommonMark's
 * reference reader does: a delimiter stack for emphasis, a bracket stack for links and
 * images. Attributes and links are kept as ranges of nodes and applied in one pass at
 * the end, so nesting costs nothing per level.
 */
class InlineParser
{
public:
    InlineParser(QStringView subject, const References &references)
        : m_s(subject), m_references(references), m_html(subject), m_bareLinks(subject)
    {}

    QList<Run> parse();
    qsizetype parseReferences(References *references);

private:
    QChar peek(qsizetype ahead = 0) const
    {
        const qsizetype at = m_pos + ahead;
        return at < m_s.size() ? m_s.at(at) : QChar();
    }
    int addNode(Node::Type type, const QString &text = QString(), const QString &target = QString())
    {
        Node node;
        node.type = type;
        node.text = text;
        node.target = target;
        m_nodes.push_back(node);
        return int(m_nodes.size()) - 1;
    }
    int addText(QStringView text) { return addNode(Node::Type::Text, text.toString()); }

    void parseNewline();
    void parseBackslash();
    void parseBackticks();
    void parseDelimiters();
    void parseOpenBracket(bool image);
    void parseCloseBracket();
    bool parseAutolink();
    bool parseHtml();
    void parseEntity();
    void parseString();

    void skipSpaceAndOneLineEnd();
    bool parseDestination(QString *destination);
    bool parseTitle();
    qsizetype linkLabelLength() const;
    qsizetype nextUnescaped(QChar c, qsizetype from);
    qsizetype backtickRunAfter(int length, qsizetype from);

    void processEmphasis(int stackBottom);
    void removeDelimiter(int index);
    void popBracket();
    void applyTags();
    QList<Run> makeRuns() const;

    QStringView m_s;
    qsizetype m_pos = 0;
    const References &m_references;
    std::vector<Node> m_nodes;
    std::vector<Delimiter> m_delimiters;
    int m_lastDelimiter = -1;
    std::vector<Bracket> m_brackets;
    /// Link brackets below this place in the stack may no longer make a link: a link
    /// holds no link.
    size_t m_inactiveBelow = 0;
    std::vector<Range> m_ranges;
    std::vector<Range> m_links;
    std::vector<Range> m_tagLinks;
    MarkdownSyntax::HtmlScanner m_html;
    MarkdownSyntax::BareLinks m_bareLinks;
    /// The maximal runs of backticks by length, with the first not yet passed.
    std::unordered_map<int, std::pair<std::vector<qsizetype>, size_t>> m_backtickRuns;
    bool m_backticksFound = false;
    /// For each place, the next unescaped quote, apostrophe and parenthesis.
    std::unordered_map<char16_t, std::vector<qsizetype>> m_unescaped;
};

} // namespace MarkdownInlines
