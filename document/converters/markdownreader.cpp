// SPDX-License-Identifier: MIT
#include "document/converters/markdownreader.h"

#include "document/converters/htmlentities.h"
#include "document/converters/htmltags.h"
#include "document/converters/htmltodelta.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QSet>

#include <md4c.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace MarkdownReader {

namespace {

constexpr unsigned ReaderFlags =
    MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_PERMISSIVEAUTOLINKS;

const QLatin1String InsertKey("insert");
const QLatin1String AttributesKey("attributes");
const QLatin1String ListKey("list");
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

/**
 * Whether an HTML block opens with an element that HTML lays out as a block of its own (or
 * with a comment, declaration or the like): such a block is HTML for the HTML reader. A
 * block that opens with any other tag, such as an image with its size, is text with tags.
 */
bool isHtmlOfItsOwn(QStringView html)
{
    static const QSet<QString> blockElements = {
        QStringLiteral("address"),  QStringLiteral("article"),    QStringLiteral("aside"),
        QStringLiteral("base"),     QStringLiteral("basefont"),   QStringLiteral("blockquote"),
        QStringLiteral("body"),     QStringLiteral("caption"),    QStringLiteral("center"),
        QStringLiteral("col"),      QStringLiteral("colgroup"),   QStringLiteral("dd"),
        QStringLiteral("details"),  QStringLiteral("dialog"),     QStringLiteral("dir"),
        QStringLiteral("div"),      QStringLiteral("dl"),         QStringLiteral("dt"),
        QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"),
        QStringLiteral("footer"),   QStringLiteral("form"),       QStringLiteral("frame"),
        QStringLiteral("frameset"), QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"),       QStringLiteral("h4"),         QStringLiteral("h5"),
        QStringLiteral("h6"),       QStringLiteral("head"),       QStringLiteral("header"),
        QStringLiteral("hr"),       QStringLiteral("html"),       QStringLiteral("iframe"),
        QStringLiteral("legend"),   QStringLiteral("li"),         QStringLiteral("link"),
        QStringLiteral("main"),     QStringLiteral("menu"),       QStringLiteral("menuitem"),
        QStringLiteral("nav"),      QStringLiteral("noframes"),   QStringLiteral("ol"),
        QStringLiteral("optgroup"), QStringLiteral("option"),     QStringLiteral("p"),
        QStringLiteral("param"),    QStringLiteral("search"),     QStringLiteral("section"),
        QStringLiteral("source"),   QStringLiteral("summary"),    QStringLiteral("table"),
        QStringLiteral("tbody"),    QStringLiteral("td"),         QStringLiteral("tfoot"),
        QStringLiteral("th"),       QStringLiteral("thead"),      QStringLiteral("title"),
        QStringLiteral("tr"),       QStringLiteral("track"),      QStringLiteral("ul"),
        QStringLiteral("script"),   QStringLiteral("pre"),        QStringLiteral("style"),
        QStringLiteral("textarea"),
    };
    qsizetype i = 0;
    while (i < html.size() && html.at(i) == u' ')
        ++i;
    if (i + 1 >= html.size() || html.at(i) != u'<')
        return true;
    ++i;
    if (html.at(i) == u'/')
        ++i;
    const qsizetype nameStart = i;
    while (i < html.size() && (html.at(i).isLetterOrNumber() || html.at(i) == u'-') &&
           html.at(i).unicode() < 0x80) {
        ++i;
    }
    if (i == nameStart)
        return true;
    return blockElements.contains(html.mid(nameStart, i - nameStart).toString().toLower());
}

QString fromUtf8(const MD_CHAR *text, MD_SIZE size)
{
    return QString::fromUtf8(text, qsizetype(size));
}

/// An entity as written, decoded; as written when its name is unknown.
QString entityText(const QString &reference)
{
    const QString decoded = HtmlEntities::decode(reference);
    return decoded.isNull() ? reference : decoded;
}

/// An address or language as md4c hands it over: text pieces and references.
QString attributeText(const MD_ATTRIBUTE &attribute)
{
    QString text;
    // An indented code block has no info string at all.
    if (attribute.size == 0 || !attribute.text || !attribute.substr_offsets)
        return text;
    for (unsigned i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const QString piece = fromUtf8(attribute.text + begin, end - begin);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY:
            text += entityText(piece);
            break;
        case MD_TEXT_NULLCHAR:
            text += QChar(QChar::ReplacementCharacter);
            break;
        default:
            text += piece;
            break;
        }
    }
    return text;
}

/// A run of a line's text. A line end inside it (from a tag that spans lines) is a space,
/// as a browser shows it: in a body it would end the line.
QJsonObject textOp(QString text, const QJsonObject &attributes = QJsonObject())
{
    if (text.contains(u'\n') || text.contains(u'\r')) {
        text.replace(u'\n', u' ');
        text.replace(u'\r', u' ');
    }
    QJsonObject op{{InsertKey, text}};
    if (!attributes.isEmpty())
        op.insert(AttributesKey, attributes);
    return op;
}

QJsonObject inlineAttributes(const Run &run)
{
    QJsonObject attributes;
    const auto set = [&](int flag, QLatin1String key) {
        if (run.attributes & flag)
            attributes.insert(key, true);
    };
    set(Bold, QLatin1String("bold"));
    set(Italic, QLatin1String("italic"));
    set(Underline, QLatin1String("underline"));
    set(Strike, QLatin1String("strike"));
    set(Code, QLatin1String("code"));
    if (!run.link.isEmpty())
        attributes.insert(QLatin1String("link"), run.link);
    return attributes;
}

/// A piece of a paragraph, heading or cell as md4c reports it, before its HTML tags are
/// matched.
struct Node
{
    enum class Type { Text, Image, Tag };

    Type type = Type::Text;
    QString text; ///< a tag's text as written, in case it is never matched
    int attributes = 0;
    QString link;   ///< a Markdown link's target
    QString target; ///< an image's address, an <a> tag's address
    int tagEffect = 0;
    bool closing = false;
};

/**
 * Turns md4c's report into the body. Text of paragraphs, headings and cells is gathered
 * as nodes until its block ends; then its HTML tags are matched and it becomes runs.
 */
class Builder
{
public:
    explicit Builder(QList<Line> *record = nullptr) : m_record(record) {}

    void parse(const QByteArray &utf8, unsigned flags)
    {
        MD_PARSER parser{};
        parser.flags = flags;
        parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *self) {
            static_cast<Builder *>(self)->enterBlock(type, detail);
            return 0;
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void *detail, void *self) {
            static_cast<Builder *>(self)->leaveBlock(type, detail);
            return 0;
        };
        parser.enter_span = [](MD_SPANTYPE type, void *detail, void *self) {
            static_cast<Builder *>(self)->enterSpan(type, detail);
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE type, void *, void *self) {
            static_cast<Builder *>(self)->leaveSpan(type);
            return 0;
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self) {
            static_cast<Builder *>(self)->addText(type, text, size);
            return 0;
        };
        md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, this);
    }

    QJsonArray ops() const { return m_ops; }

private:
    void enterBlock(MD_BLOCKTYPE type, void *detail);
    void leaveBlock(MD_BLOCKTYPE type, void *detail);
    void enterSpan(MD_SPANTYPE type, void *detail);
    void leaveSpan(MD_SPANTYPE type);
    void addText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size);

    void addNode(Node::Type type, const QString &text, const QString &target = QString());
    void addTag(const QString &tagText);
    void addHtmlPiece(const QString &piece);
    void flushHtmlPiece();
    QList<Run> takeRuns();
    void writeRuns(const QList<Run> &runs);
    void writeCode(const QString &language);
    void writeHtml();
    QJsonArray cellOps(const QList<Run> &runs, bool header) const;
    void endLine(QJsonObject attributes, const QList<Run> &runs = QList<Run>());

    bool quoted() const { return m_quoteDepth > 0; }
    void startItemText();
    void endItemText();
    void writeParagraph();

    QList<Line> *m_record;
    QJsonArray m_ops;

    int m_quoteDepth = 0;
    /// The blocks open, innermost last.
    std::vector<MD_BLOCKTYPE> m_blocks;
    /// The text of a tight list's item is not a paragraph of its own: it is gathered
    /// while it comes directly inside the item.
    bool m_inItemText = false;
    /// The kinds of the open lists, innermost last.
    std::vector<bool> m_listOrdered;
    /// The list kind of an item whose first line is still to come.
    QString m_pendingList;

    /// Inside a paragraph, heading or cell: its pieces.
    bool m_inText = false;
    std::vector<Node> m_nodes;
    std::array<int, 5> m_spanDepth{}; ///< emphasis, strong, strike, code and image spans open
    std::vector<QString> m_links;     ///< the targets of the links open
    bool m_inCell = false;
    /// Raw HTML that spans lines comes in pieces: the pieces of a tag so far.
    QString m_tagPieces;

    QString m_code;
    bool m_inCode = false;
    QString m_html;
    bool m_inHtml = false;
    /// Reading an HTML block's text with tags: a paragraph of nothing but tags makes no line.
    bool m_readingTagText = false;

    /// The table being read: its rows of cells.
    QJsonArray m_rows;
    QJsonArray m_row;
    QList<QList<QList<Run>>> m_recordedCells;
    int m_columns = 0;
    bool m_headerRow = false;
};

enum SpanSlot { EmphasisSlot, StrongSlot, StrikeSlot, CodeSlot, ImageSlot };

void Builder::startItemText()
{
    if (!m_inText && !m_blocks.empty() && m_blocks.back() == MD_BLOCK_LI) {
        m_inText = true;
        m_inItemText = true;
    }
}

void Builder::endItemText()
{
    if (m_inItemText) {
        m_inItemText = false;
        writeParagraph();
    }
}

void Builder::writeParagraph()
{
    const QList<Run> runs = takeRuns();
    // A tag alone on its line that only formats what follows makes no line.
    if (m_readingTagText && runs.isEmpty() && m_pendingList.isEmpty())
        return;
    writeRuns(runs);
    endLine(QJsonObject(), runs);
}

void Builder::enterBlock(MD_BLOCKTYPE type, void *detail)
{
    endItemText();
    m_blocks.push_back(type);
    switch (type) {
    case MD_BLOCK_QUOTE:
        ++m_quoteDepth;
        break;
    case MD_BLOCK_UL:
        m_listOrdered.push_back(false);
        break;
    case MD_BLOCK_OL:
        m_listOrdered.push_back(true);
        break;
    case MD_BLOCK_LI: {
        const auto *item = static_cast<const MD_BLOCK_LI_DETAIL *>(detail);
        if (item->is_task) {
            m_pendingList =
                item->task_mark == ' ' ? QStringLiteral("unchecked") : QStringLiteral("checked");
        } else {
            const bool ordered = !m_listOrdered.empty() && m_listOrdered.back();
            m_pendingList = ordered ? QStringLiteral("ordered") : QStringLiteral("bullet");
        }
        break;
    }
    case MD_BLOCK_P:
    case MD_BLOCK_H:
        m_inText = true;
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        m_inText = true;
        m_inCell = true;
        m_headerRow = type == MD_BLOCK_TH;
        break;
    case MD_BLOCK_TABLE:
        m_columns = int(static_cast<const MD_BLOCK_TABLE_DETAIL *>(detail)->col_count);
        m_rows = QJsonArray();
        m_recordedCells.clear();
        break;
    case MD_BLOCK_TR:
        m_row = QJsonArray();
        m_recordedCells.append(QList<QList<Run>>());
        break;
    case MD_BLOCK_CODE:
        m_inCode = true;
        m_code.clear();
        break;
    case MD_BLOCK_HTML:
        m_inHtml = true;
        m_html.clear();
        break;
    default:
        break;
    }
}

void Builder::leaveBlock(MD_BLOCKTYPE type, void *detail)
{
    endItemText();
    m_blocks.pop_back();
    switch (type) {
    case MD_BLOCK_QUOTE:
        --m_quoteDepth;
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        m_listOrdered.pop_back();
        break;
    case MD_BLOCK_LI:
        // An empty item is an empty line of the list.
        if (!m_pendingList.isEmpty())
            endLine(QJsonObject());
        break;
    case MD_BLOCK_P:
        writeParagraph();
        break;
    case MD_BLOCK_H: {
        const QList<Run> runs = takeRuns();
        writeRuns(runs);
        const int level = int(static_cast<const MD_BLOCK_H_DETAIL *>(detail)->level);
        endLine(QJsonObject{{QLatin1String("header"), level}}, runs);
        break;
    }
    case MD_BLOCK_HR:
        m_ops.append(QJsonObject{
            {InsertKey, QJsonObject{{DeltaEmbed::DividerKey, DeltaEmbed::DividerValue}}}});
        endLine(QJsonObject());
        break;
    case MD_BLOCK_CODE:
        m_inCode = false;
        writeCode(attributeText(static_cast<const MD_BLOCK_CODE_DETAIL *>(detail)->lang));
        break;
    case MD_BLOCK_HTML:
        m_inHtml = false;
        writeHtml();
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: {
        const QList<Run> runs = takeRuns();
        m_inCell = false;
        if (m_row.size() < m_columns) {
            m_row.append(cellOps(runs, m_headerRow));
            m_recordedCells.last().append(runs);
        }
        break;
    }
    case MD_BLOCK_TR:
        while (m_row.size() < m_columns)
            m_row.append(QJsonArray());
        m_rows.append(m_row);
        break;
    case MD_BLOCK_TABLE: {
        const QJsonObject table{{QLatin1String("cells"), m_rows},
                                {QLatin1String("hasHeader"), true}};
        m_ops.append(QJsonObject{
            {InsertKey, QJsonObject{{DeltaEmbed::TableKey,
                                     DeltaSerializer::toJsonText(QJsonDocument(table))}}}});
        // A table's line holds nothing else: neither a quote nor a list item.
        m_pendingList.clear();
        m_ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
        if (m_record)
            m_record->append(Line{{}, {}, m_recordedCells});
        break;
    }
    default:
        break;
    }
}

void Builder::enterSpan(MD_SPANTYPE type, void *detail)
{
    startItemText();
    flushHtmlPiece();
    switch (type) {
    case MD_SPAN_EM:
        ++m_spanDepth[EmphasisSlot];
        break;
    case MD_SPAN_STRONG:
        ++m_spanDepth[StrongSlot];
        break;
    case MD_SPAN_DEL:
        ++m_spanDepth[StrikeSlot];
        break;
    case MD_SPAN_CODE:
        ++m_spanDepth[CodeSlot];
        break;
    case MD_SPAN_A:
        m_links.push_back(attributeText(static_cast<const MD_SPAN_A_DETAIL *>(detail)->href));
        break;
    case MD_SPAN_IMG:
        // The alt text inside is not shown by a note.
        if (m_spanDepth[ImageSlot]++ == 0) {
            addNode(Node::Type::Image, QString(),
                    attributeText(static_cast<const MD_SPAN_IMG_DETAIL *>(detail)->src));
        }
        break;
    default:
        break;
    }
}

void Builder::leaveSpan(MD_SPANTYPE type)
{
    flushHtmlPiece();
    switch (type) {
    case MD_SPAN_EM:
        --m_spanDepth[EmphasisSlot];
        break;
    case MD_SPAN_STRONG:
        --m_spanDepth[StrongSlot];
        break;
    case MD_SPAN_DEL:
        --m_spanDepth[StrikeSlot];
        break;
    case MD_SPAN_CODE:
        --m_spanDepth[CodeSlot];
        break;
    case MD_SPAN_A:
        m_links.pop_back();
        break;
    case MD_SPAN_IMG:
        --m_spanDepth[ImageSlot];
        break;
    default:
        break;
    }
}

void Builder::addText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
{
    if (m_inCode) {
        m_code += fromUtf8(text, size);
        return;
    }
    if (m_inHtml) {
        m_html += fromUtf8(text, size);
        return;
    }
    startItemText();
    if (!m_inText || m_spanDepth[ImageSlot] > 0)
        return;
    if (type == MD_TEXT_HTML) {
        addHtmlPiece(fromUtf8(text, size));
        return;
    }
    flushHtmlPiece();
    switch (type) {
    case MD_TEXT_NULLCHAR:
        addNode(Node::Type::Text, QString(QChar(QChar::ReplacementCharacter)));
        break;
    case MD_TEXT_BR:
        addNode(Node::Type::Text, QString(LineSeparator));
        break;
    case MD_TEXT_SOFTBR:
        addNode(Node::Type::Text, QStringLiteral(" "));
        break;
    case MD_TEXT_ENTITY:
        addNode(Node::Type::Text, entityText(fromUtf8(text, size)));
        break;
    case MD_TEXT_CODE: {
        QString code = fromUtf8(text, size);
        // A table's cells are parted before anything else is read: an escaped pipe is a
        // pipe of the cell, in code too.
        if (m_inCell)
            code.replace(QLatin1String("\\|"), QLatin1String("|"));
        addNode(Node::Type::Text, code);
        break;
    }
    default:
        addNode(Node::Type::Text, fromUtf8(text, size));
        break;
    }
}

void Builder::addNode(Node::Type type, const QString &text, const QString &target)
{
    Node node;
    node.type = type;
    node.text = text;
    node.target = target;
    if (type == Node::Type::Text) {
        const auto set = [&node, this](SpanSlot slot, int flag) {
            if (m_spanDepth[size_t(slot)] > 0)
                node.attributes |= flag;
        };
        set(EmphasisSlot, Italic);
        set(StrongSlot, Bold);
        set(StrikeSlot, Strike);
        set(CodeSlot, Code);
        if (!m_links.empty())
            node.link = m_links.back();
        // Neighbouring text of one formatting is one node.
        if (!m_nodes.empty()) {
            Node &last = m_nodes.back();
            if (last.type == Node::Type::Text && last.attributes == node.attributes &&
                last.link == node.link) {
                last.text += text;
                return;
            }
        }
    }
    m_nodes.push_back(std::move(node));
}

void Builder::addHtmlPiece(const QString &piece)
{
    m_tagPieces += piece;
    // A piece that completes a tag (or comment) ends it; the next begins another. Only a
    // piece that ends with ">" can.
    if (piece.endsWith(u'>') &&
        HtmlTags::HtmlScanner(m_tagPieces).rawHtmlAt(0) == m_tagPieces.size())
        flushHtmlPiece();
}

void Builder::flushHtmlPiece()
{
    if (!m_tagPieces.isEmpty())
        addTag(std::exchange(m_tagPieces, QString()));
}

void Builder::addTag(const QString &tagText)
{
    const HtmlTags::HtmlTag tag = HtmlTags::readTag(tagText);
    if (tag.name == QLatin1String("br")) {
        addNode(Node::Type::Text, QString(LineSeparator));
        return;
    }
    if (tag.name == QLatin1String("img") && !tag.closing) {
        const QString source = tag.attribute(tagText, QStringLiteral("src"));
        if (!source.isEmpty()) {
            addNode(Node::Type::Image, QString(), source);
            return;
        }
    }
    const int effect = tag.selfClosing ? 0 : effectOfTag(tag.name);
    const QString address = effect == LinkTag && !tag.closing
                                ? tag.attribute(tagText, QStringLiteral("href"))
                                : QString();
    if (effect == 0 || (effect == LinkTag && !tag.closing && address.isEmpty())) {
        // A tag whose meaning the note cannot hold stays as it was written.
        addNode(Node::Type::Text, tagText);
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

QList<Run> Builder::takeRuns()
{
    flushHtmlPiece();
    m_inText = false;
    std::vector<Node> nodes = std::exchange(m_nodes, {});
    const size_t count = nodes.size();
    QList<Run> runs;
    const auto addRun = [&runs](const Node &node, int attributes, const QString &link) {
        Run run;
        if (node.type == Node::Type::Image) {
            run.image = node.target.isNull() ? QStringLiteral("") : node.target;
            runs.append(run);
            return;
        }
        run.text = node.text;
        run.attributes = attributes;
        run.link = link;
        if (!run.text.isEmpty())
            appendRun(runs, run);
    };
    // Most text holds no tag that takes effect.
    if (std::none_of(nodes.begin(), nodes.end(),
                     [](const Node &node) { return node.type == Node::Type::Tag; })) {
        for (const Node &node : nodes)
            addRun(node, node.attributes, node.link);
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
    return runs;
}

void Builder::writeRuns(const QList<Run> &runs)
{
    for (const Run &run : runs) {
        if (!run.isImage()) {
            m_ops.append(textOp(run.text, inlineAttributes(run)));
            continue;
        }
        if (run.image.isEmpty())
            continue;
        const QLatin1String key = DeltaEmbed::isAttachmentAddress(run.image)
                                      ? DeltaEmbed::AttachmentKey
                                      : DeltaEmbed::ImageKey;
        m_ops.append(QJsonObject{{InsertKey, QJsonObject{{key, run.image}}}});
    }
}

void Builder::writeCode(const QString &language)
{
    const QJsonValue value = language.isEmpty() ? QJsonValue(true) : QJsonValue(language);
    QStringView content(m_code);
    if (content.endsWith(u'\n'))
        content.chop(1);
    // Every line of the code is a line of the note, an empty block one empty line.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = content.indexOf(u'\n', start);
        const QStringView line = content.mid(start, end < 0 ? -1 : end - start);
        QList<Run> runs;
        if (!line.isEmpty()) {
            m_ops.append(textOp(line.toString()));
            runs.append(Run{line.toString(), 0, QString(), QString()});
        }
        endLine(QJsonObject{{QLatin1String("code-block"), value}}, runs);
        if (end < 0)
            break;
        start = end + 1;
    }
    m_code.clear();
}

void Builder::writeHtml()
{
    const QString html = std::exchange(m_html, QString());
    if (!isHtmlOfItsOwn(html)) {
        // Text with tags: read as a paragraph would be, with the same quote and item.
        const bool reading = std::exchange(m_readingTagText, true);
        parse(html.toUtf8(), ReaderFlags | MD_FLAG_NOHTMLBLOCKS);
        m_readingTagText = reading;
        return;
    }
    bool tableLine = false;
    for (const QJsonValue &value : HtmlToDelta::convertHtmlBlock(html)) {
        const QJsonObject op = value.toObject();
        if (op.value(InsertKey) != QJsonValue(QStringLiteral("\n"))) {
            tableLine = op.value(InsertKey).toObject().contains(DeltaEmbed::TableKey);
            m_ops.append(op);
            continue;
        }
        if (tableLine) {
            m_ops.append(op);
            m_pendingList.clear();
        } else {
            endLine(op.value(AttributesKey).toObject());
        }
        tableLine = false;
    }
}

QJsonArray Builder::cellOps(const QList<Run> &runs, bool header) const
{
    // A line break in a cell (written "<br>") parts two paragraphs of the cell; header
    // cells are bold, as the editor shows them.
    QJsonArray ops;
    for (Run run : runs) {
        if (run.isImage())
            continue;
        if (header)
            run.attributes |= Bold;
        const QJsonObject attributes = inlineAttributes(run);
        const QStringList pieces = run.text.split(LineSeparator);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
            if (!pieces.at(i).isEmpty())
                ops.append(textOp(pieces.at(i), attributes));
        }
    }
    return ops;
}

void Builder::endLine(QJsonObject attributes, const QList<Run> &runs)
{
    if (quoted())
        attributes.insert(QLatin1String("blockquote"), true);
    if (!m_pendingList.isEmpty() && !attributes.contains(ListKey))
        attributes.insert(ListKey, m_pendingList);
    m_pendingList.clear();
    static const QJsonObject plainLineEnd{{InsertKey, QStringLiteral("\n")}};
    if (attributes.isEmpty()) {
        m_ops.append(plainLineEnd);
    } else {
        QJsonObject op = plainLineEnd;
        op.insert(AttributesKey, attributes);
        m_ops.append(op);
    }
    if (m_record)
        m_record->append(Line{runs, attributes, {}});
}

} // namespace

void appendRun(QList<Run> &runs, const Run &run)
{
    if (!runs.isEmpty() && !runs.last().isImage() && !run.isImage() &&
        runs.last().attributes == run.attributes && runs.last().link == run.link) {
        runs.last().text += run.text;
    } else {
        runs.append(run);
    }
}

QJsonArray read(const QString &markdown)
{
    Builder builder;
    builder.parse(markdown.toUtf8(), ReaderFlags);
    const QJsonArray ops = builder.ops();
    return ops.isEmpty() ? QJsonArray{QJsonObject{{InsertKey, QStringLiteral("\n")}}} : ops;
}

QList<Line> readLines(const QString &markdown)
{
    QList<Line> lines;
    Builder builder(&lines);
    builder.parse(markdown.toUtf8(), ReaderFlags);
    return lines;
}

} // namespace MarkdownReader
