// SPDX-License-Identifier: MIT
#include "document/converters/markdownbuilder.h"

#include "document/converters/htmlentities.h"
#include "document/converters/htmltodelta.h"
#include "document/deltaembed.h"

#include <QSet>

#include <algorithm>

namespace MarkdownReader {

namespace {

const QLatin1String ListKey("list");
// A hard break becomes this separator, so it breaks the text without ending the note's line.
const QChar LineSeparator(QChar::LineSeparator);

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
    // Leading spaces are skipped. Anything that does not then begin with "<" and one more
    // character counts as HTML of its own.
    qsizetype i = 0;
    while (i < html.size() && html.at(i) == u' ')
        ++i;
    if (i + 1 >= html.size() || html.at(i) != u'<')
        return true;
    ++i;
    if (html.at(i) == u'/')
        ++i;
    const qsizetype nameStart = i;
    // The name is ASCII letters, digits and "-" after an optional "/". "<!-- x -->" has no name
    // and counts as HTML of its own. "<img src=...>" gives "img", which is not in the set, so that
    // block is text with tags.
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
    // md4c splits the text into pieces: piece i runs from substr_offsets[i] to substr_offsets[i +
    // 1], and the last offset equals size, which ends the loop. Entities are decoded, NUL becomes
    // the replacement character, and everything else is kept as it is.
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

// Index into m_spanDepth. A counter per kind keeps the attribute set until the outermost span of
// that kind closes.
enum SpanSlot { EmphasisSlot, StrongSlot, StrikeSlot, CodeSlot, ImageSlot };

} // namespace

/// A run of a line's text. A line end inside it (from a tag that spans lines) is a space,
/// as a browser shows it: in a body it would end the line.
QJsonObject textOp(QString text, const QJsonObject &attributes)
{
    // The text is only changed when it holds a line end, and the attributes key is left out when
    // there are none.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\n' || c == u'\r'; })) {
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
    // Each flag set in run.attributes gives one key set to true; the link is added only when it is
    // non-empty.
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

bool Builder::parse(const QByteArray &markdown, unsigned flags)
{
    // With tables on, the text first goes through withoutFalseTables.
    const QByteArray utf8 = flags & MD_FLAG_TABLES ? withoutFalseTables(markdown, flags) : markdown;
    // The text of an HTML block is read again inside the reading of the note.
    const char *const outerBegin = std::exchange(m_sourceBegin, utf8.constData());
    const char *const outerEnd = std::exchange(m_sourceEnd, utf8.constData() + utf8.size());
    // Each callback hands the event to this Builder and returns 0, which lets md4c go on reading.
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
    const int result = m_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, this);
    // The outer source bounds come back, so a nested read of an HTML block leaves the outer read
    // where it was. The result is true only when md4c returned 0 and no nested read set m_failed.
    m_sourceBegin = outerBegin;
    m_sourceEnd = outerEnd;
    return result == 0 && !m_failed;
}

int Builder::spanAttributes() const
{
    int attributes = 0;
    const auto set = [&attributes, this](SpanSlot slot, int flag) {
        if (m_spanDepth[size_t(slot)] > 0)
            attributes |= flag;
    };
    set(EmphasisSlot, Italic);
    set(StrongSlot, Bold);
    set(StrikeSlot, Strike);
    set(CodeSlot, Code);
    return attributes;
}

QList<Run> Builder::takeRuns()
{
    m_inText = false;
    return m_text.takeRuns();
}

// md4c can report an item's text straight inside LI, with no paragraph block. The first text or
// span there opens an implicit paragraph, which endItemText writes when the next block begins or
// ends.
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
    // A block that begins inside an item, such as a sublist, first ends the item's implicit line.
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
        // A task item is "checked" or "unchecked" by md4c's task mark. Any other item takes its
        // kind from the innermost list. The kind waits in m_pendingList until the next line end.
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
        m_table.begin(int(static_cast<const MD_BLOCK_TABLE_DETAIL *>(detail)->col_count));
        break;
    case MD_BLOCK_TR:
        m_table.beginRow();
        break;
    case MD_BLOCK_CODE:
        m_inCode = true;
        m_code.begin(m_sourceBegin, m_sourceEnd);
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
        // The heading's level goes on its line end as the header attribute.
        const int level = int(static_cast<const MD_BLOCK_H_DETAIL *>(detail)->level);
        endLine(QJsonObject{{QLatin1String("header"), level}}, runs);
        break;
    }
    case MD_BLOCK_HR:
        // A rule is a divider embed on a line of its own.
        m_ops.append(QJsonObject{
            {InsertKey, QJsonObject{{DeltaEmbed::DividerKey, DeltaEmbed::DividerValue}}}});
        endLine(QJsonObject());
        break;
    case MD_BLOCK_CODE:
        m_inCode = false;
        // An empty info string yields an empty language, which writeCode turns into the value
        // true.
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
        m_table.addCell(runs, m_headerRow);
        break;
    }
    case MD_BLOCK_TR:
        m_table.endRow();
        break;
    case MD_BLOCK_TABLE: {
        m_ops.append(m_table.embedOp());
        // A table's line holds nothing else: neither a quote nor a list item.
        m_pendingList.clear();
        // The table's line end is added directly rather than through endLine, so it carries no
        // quote or list attribute.
        m_ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
        if (m_record)
            m_record->append(Line{{}, {}, m_table.cells()});
        break;
    }
    default:
        break;
    }
}

void Builder::enterSpan(MD_SPANTYPE type, void *detail)
{
    // A span may be the first thing of an item's text, so it opens that text first.
    startItemText();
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
        // Links nest as a stack of addresses, and leaveSpan pops the innermost.
        m_links.push_back(attributeText(static_cast<const MD_SPAN_A_DETAIL *>(detail)->href));
        break;
    case MD_SPAN_IMG:
        // The alt text inside is not shown by a note.
        if (m_spanDepth[ImageSlot]++ == 0) {
            m_text.addImage(attributeText(static_cast<const MD_SPAN_IMG_DETAIL *>(detail)->src));
        }
        break;
    default:
        break;
    }
}

void Builder::leaveSpan(MD_SPANTYPE type)
{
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
    // Code block text goes raw to m_code and HTML block text is collected for writeHtml. Other
    // text counts only inside a block that takes text, and never inside an image.
    if (m_inCode) {
        m_code.add(text, size);
        return;
    }
    if (m_inHtml) {
        m_html += fromUtf8(text, size);
        return;
    }
    startItemText();
    if (!m_inText || m_spanDepth[ImageSlot] > 0)
        return;
    // Inline HTML comes in pieces. m_text decides whether a piece starts a tag or belongs to the
    // tag before it. A piece that is a bare "\n" is flagged.
    if (type == MD_TEXT_HTML) {
        const QByteArrayView piece(text, qsizetype(size));
        if (m_text.startsTag(piece))
            m_text.addTag(piece, piece == "\n", spanAttributes(), currentLink());
        else
            m_text.appendToTag(piece, piece == "\n");
        return;
    }
    const auto add = [this](const QString &piece) {
        m_text.addText(piece, spanAttributes(), currentLink());
    };
    switch (type) {
    case MD_TEXT_NULLCHAR:
        add(QString(QChar(QChar::ReplacementCharacter)));
        break;
    case MD_TEXT_BR:
        add(QString(LineSeparator));
        break;
    case MD_TEXT_SOFTBR:
        // A soft break joins the lines with a space. A hard break keeps the break inside the same
        // line.
        add(QStringLiteral(" "));
        break;
    case MD_TEXT_ENTITY:
        add(entityText(fromUtf8(text, size)));
        break;
    case MD_TEXT_CODE: {
        QString code = fromUtf8(text, size);
        // A table's cells are parted before anything else is read: an escaped pipe is a
        // pipe of the cell, in code too.
        if (m_inCell)
            code.replace(QLatin1String("\\|"), QLatin1String("|"));
        add(code);
        break;
    }
    default:
        add(fromUtf8(text, size));
        break;
    }
}

void Builder::writeRuns(const QList<Run> &runs)
{
    // A writer checking its lines wants the lines as read, not the body.
    if (m_record)
        return;
    for (const Run &run : runs) {
        if (!run.isImage()) {
            m_ops.append(textOp(run.text, inlineAttributes(run)));
            continue;
        }
        // An image without an address is dropped. An attachment address is written with the
        // attachment key, any other with the image key.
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
    // The code-block attribute is the language, or true when there is none.
    const QJsonValue value = language.isEmpty() ? QJsonValue(true) : QJsonValue(language);
    const QString code = m_code.finish();
    QStringView content(code);
    // Without the final line feed, "a\nb\n" gives two lines instead of three, and empty code gives
    // one empty line.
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
}

void Builder::writeHtml()
{
    const QString html = std::exchange(m_html, QString());
    // Text with tags is read again as Markdown with HTML blocks off. m_readingTagText makes
    // writeParagraph skip empty lines, and its earlier value comes back afterwards so that nested
    // reads keep it right.
    if (!isHtmlOfItsOwn(html)) {
        // Text with tags: read as a paragraph would be, with the same quote and item.
        const bool reading = std::exchange(m_readingTagText, true);
        if (!parse(html.toUtf8(), ReaderFlags | MD_FLAG_NOHTMLBLOCKS))
            m_failed = true;
        m_readingTagText = reading;
        return;
    }
    static const QJsonValue lineEnd(QStringLiteral("\n"));
    bool tableLine = false;
    for (const QJsonValue &value : HtmlToDelta::convertHtmlBlock(html)) {
        const QJsonObject op = value.toObject();
        const QJsonValue insert = op.value(InsertKey);
        // Ops other than line ends are copied. A table embed marks the next line end, which is
        // then added as it is and drops the pending list kind.
        if (insert != lineEnd) {
            tableLine = insert.isObject() && insert.toObject().contains(DeltaEmbed::TableKey);
            m_ops.append(value);
            continue;
        }
        if (tableLine) {
            m_ops.append(value);
            m_pendingList.clear();
        } else if (!quoted() && m_pendingList.isEmpty() && !m_record) {
            // The line needs nothing of the Markdown around it.
            m_ops.append(value);
        } else {
            // A line that needs a quote or list attribute, or that must be recorded, goes through
            // endLine with the HTML's own line attributes.
            endLine(op.value(AttributesKey).toObject());
        }
        tableLine = false;
    }
}

void Builder::endLine(QJsonObject attributes, const QList<Run> &runs)
{
    if (quoted())
        attributes.insert(QLatin1String("blockquote"), true);
    // A list attribute already on the line, from HTML, is kept. Otherwise the pending kind is
    // added, with indent set to the number of lists around it minus one: inside 2 lists the indent
    // is 1.
    if (!m_pendingList.isEmpty() && !attributes.contains(ListKey)) {
        attributes.insert(ListKey, m_pendingList);
        // A list inside an item is indented by one more level.
        if (m_listOrdered.size() > 1)
            attributes.insert(QLatin1String("indent"), int(m_listOrdered.size() - 1));
    }
    // The pending kind is cleared after every line end. Only the first line an item ends carries
    // its list attribute.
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

} // namespace MarkdownReader
