// SPDX-License-Identifier: MIT
#include "document/converters/markdowninlinetext.h"

#include "document/converters/htmltags.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

namespace MarkdownReader {

namespace {

const QChar LineSeparator(QChar::LineSeparator);

/// Not a formatting of the text: an HTML tag that makes a link.
constexpr int LinkTag = 0x100;

int effectOfTag(const QString &name)
{
    static const std::unordered_map<QString, int> effects = {
        {QStringLiteral("b"), Bold},        {QStringLiteral("strong"), Bold},
        {QStringLiteral("i"), Italic},      {QStringLiteral("em"), Italic},
        {QStringLiteral("u"), Underline},   {QStringLiteral("ins"), Underline},
        {QStringLiteral("s"), Strike},      {QStringLiteral("del"), Strike},
        {QStringLiteral("strike"), Strike}, {QStringLiteral("code"), Code},
        {QStringLiteral("a"), LinkTag},
    };
    const auto found = effects.find(name);
    return found == effects.end() ? 0 : found->second;
}

} // namespace

void InlineText::append(Node &&node)
{
    m_nodes.push_back(std::move(node));
}

void InlineText::addText(const QString &text, int attributes, const QString &link)
{
    endHtml();
    Node node;
    node.text = text;
    node.attributes = attributes;
    node.link = link;
    append(std::move(node));
}

void InlineText::addImage(const QString &address)
{
    endHtml();
    Node node;
    node.type = Node::Type::Image;
    node.target = address;
    m_nodes.push_back(std::move(node));
}

void InlineText::addTag(QByteArrayView piece, bool continues, int attributes, const QString &link)
{
    // md4c reports each tag on its own, so a tag begins where the one before it ends,
    // without reading the tag again.
    endHtml();
    m_tagAttributes = attributes;
    m_tagLink = link;
    appendToTag(piece, continues);
}

void InlineText::endHtml()
{
    m_tagContinues = false;
    if (!m_tagPieces.isEmpty())
        readTag(QString::fromUtf8(std::exchange(m_tagPieces, QByteArray())));
}

void InlineText::readTag(QString tagText)
{
    const HtmlTags::HtmlTag tag = HtmlTags::readTag(tagText);
    if (tag.name == QLatin1String("br")) {
        append(Node{
            Node::Type::Text, QString(LineSeparator), m_tagAttributes, m_tagLink, {}, 0, false});
        return;
    }
    if (tag.name == QLatin1String("img") && !tag.closing) {
        const QString source = tag.attribute(tagText, QStringLiteral("src"));
        if (!source.isEmpty()) {
            addImage(source);
            return;
        }
    }
    const int effect = tag.selfClosing ? 0 : effectOfTag(tag.name);
    const QString address = effect == LinkTag && !tag.closing
                                ? tag.attribute(tagText, QStringLiteral("href"))
                                : QString();
    if (effect == 0 || (effect == LinkTag && !tag.closing && address.isEmpty())) {
        // A tag whose meaning the note cannot hold stays as it was written, its line ends
        // spaces as a browser shows them: in a body they would end the line.
        tagText.replace(u'\n', u' ');
        tagText.replace(u'\r', u' ');
        append(
            Node{Node::Type::Text, std::move(tagText), m_tagAttributes, m_tagLink, {}, 0, false});
        return;
    }
    Node node;
    node.type = Node::Type::Tag;
    node.text = tagText;
    node.target = address;
    node.tagEffect = effect;
    node.closing = tag.closing;
    m_nodes.push_back(std::move(node));
}

QList<Run> InlineText::takeRuns()
{
    endHtml();
    std::vector<Node> nodes = std::exchange(m_nodes, {});
    const size_t count = nodes.size();
    QList<Run> runs;
    // Neighbouring text of one formatting is one run, its pieces joined once they are all
    // known: a long text is copied once.
    std::vector<const QString *> pieces;
    qsizetype size = 0;
    Run pending;
    const auto endRun = [&] {
        if (pieces.empty())
            return;
        if (pieces.size() == 1) {
            pending.text = *pieces.front();
        } else {
            pending.text.reserve(size);
            for (const QString *piece : pieces)
                pending.text += *piece;
        }
        runs.append(std::exchange(pending, Run()));
        pieces.clear();
        size = 0;
    };
    const auto addRun = [&](const Node &node, int attributes, const QString &link) {
        if (node.type == Node::Type::Image) {
            endRun();
            Run run;
            run.image = node.target.isNull() ? QStringLiteral("") : node.target;
            runs.append(run);
            return;
        }
        if (node.text.isEmpty())
            return;
        if (!pieces.empty() && (pending.attributes != attributes || pending.link != link))
            endRun();
        pending.attributes = attributes;
        pending.link = link;
        pieces.push_back(&node.text);
        size += node.text.size();
    };
    // Most text holds no tag that takes effect.
    if (std::none_of(nodes.begin(), nodes.end(),
                     [](const Node &node) { return node.type == Node::Type::Tag; })) {
        for (const Node &node : nodes)
            addRun(node, node.attributes, node.link);
        endRun();
        return runs;
    }

    // Each closing tag ends the innermost open tag of its kind; a closing tag with none
    // open stays as written, and an opening tag never closed holds to the end of the text.
    // A link inside a link ends the first, as in HTML. The tags' formatting is counted in
    // one pass: every range adds one at its start and takes it away after its end.
    constexpr int Flags[] = {Bold, Italic, Underline, Strike, Code};
    constexpr size_t Kinds = std::size(Flags);
    std::vector<std::array<int, Kinds>> changes(count + 1, std::array<int, Kinds>{});
    std::vector<const QString *> tagLink(count, nullptr);
    std::unordered_map<int, std::vector<size_t>> open;
    const auto close = [&](size_t opening, size_t end) {
        const Node &tag = nodes[opening];
        if (tag.tagEffect == LinkTag) {
            for (size_t i = opening + 1; i < end; ++i)
                tagLink[i] = &tag.target;
            return;
        }
        for (size_t k = 0; k < Kinds; ++k) {
            if (tag.tagEffect == Flags[k]) {
                ++changes[opening][k];
                --changes[end][k];
            }
        }
    };
    for (size_t i = 0; i < count; ++i) {
        Node &node = nodes[i];
        if (node.type != Node::Type::Tag)
            continue;
        std::vector<size_t> &stack = open[node.tagEffect];
        if (!node.closing) {
            if (node.tagEffect == LinkTag && !stack.empty()) {
                close(stack.back(), i);
                stack.pop_back();
            }
            stack.push_back(i);
        } else if (stack.empty()) {
            node.type = Node::Type::Text;
        } else {
            close(stack.back(), i);
            stack.pop_back();
        }
    }
    for (auto &[effect, stack] : open) {
        for (const size_t opening : stack)
            close(opening, count);
    }

    std::array<int, Kinds> depth{};
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < Kinds; ++k)
            depth[k] += changes[i][k];
        const Node &node = nodes[i];
        if (node.type == Node::Type::Tag)
            continue;
        int attributes = node.attributes;
        for (size_t k = 0; k < Kinds; ++k) {
            if (depth[k] > 0)
                attributes |= Flags[k];
        }
        // A Markdown link wins over a tag's around it.
        addRun(node, attributes,
               !node.link.isEmpty() ? node.link
               : tagLink[i]         ? *tagLink[i]
                                    : QString());
    }
    endRun();
    return runs;
}

} // namespace MarkdownReader
