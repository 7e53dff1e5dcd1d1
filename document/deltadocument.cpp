// SPDX-License-Identifier: MIT
#include "document/deltadocument.h"

#include "document/bodystyle.h"
#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/deltaparser.h"
#include "document/deltaserializer.h"
#include "document/editortheme.h"
#include "document/embedchiprenderer.h"
#include "storage/bodytext.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <optional>

namespace {

const QString ObjectReplacement(QChar::ObjectReplacementCharacter);

// QTextCursor::insertText turns these characters into block or frame
// boundaries (and U+FFFC is an object character to the document). Inside a
// text insert of a body they are plain characters of the note, so each one is
// held by an object character that carries it in LiteralText.
bool isLiteralOnly(QChar ch)
{
    const char16_t unit = ch.unicode();
    return unit == u'\r' || unit == QChar::ParagraphSeparator || unit == 0xFDD0 || unit == 0xFDD1 ||
           unit == QChar::ObjectReplacementCharacter;
}

QString firstKey(const QJsonObject &object)
{
    return object.isEmpty() ? QString() : object.begin().key();
}

// The character format of the object character that stands for one embed.
// Embeds the editor models get their object type and key and value; anything
// else (another kind, an outside image address, extra keys, a value of the
// wrong type) is kept whole in EmbedData so that it is written back unchanged.
QTextCharFormat embedCharFormat(const QJsonObject &embed, const QJsonObject &attributes)
{
    QTextCharFormat format;
    const QString key = firstKey(embed);
    const QJsonValue value = embed.value(key);
    QString valueText = value.isString() ? value.toString() : QString();

    int objectType = DeltaObjectType::UnknownEmbedObject;
    if (embed.size() == 1) {
        if (key == DeltaEmbed::AttachmentKey && value.isString()) {
            objectType = DeltaObjectType::AttachmentObject;
            valueText = DeltaEmbed::attachmentAddress(valueText);
        } else if (key == DeltaEmbed::ImageKey && DeltaEmbed::isAttachmentAddress(valueText)) {
            objectType = DeltaObjectType::AttachmentObject;
        } else if (key == DeltaEmbed::DividerKey) {
            objectType = DeltaObjectType::DividerObject;
        } else if (key == DeltaEmbed::TableKey && value.isString()) {
            objectType = DeltaObjectType::TableObject;
        }
    }

    format.setObjectType(objectType);
    format.setProperty(DeltaFormatProperty::EmbedKey, key);
    format.setProperty(DeltaFormatProperty::EmbedValue, valueText);
    if (objectType == DeltaObjectType::UnknownEmbedObject)
        format.setProperty(DeltaFormatProperty::EmbedData, QVariant(embed));
    if (!attributes.isEmpty())
        format.setProperty(DeltaFormatProperty::EmbedAttributes, QVariant(attributes));
    return format;
}

bool isImageEmbed(const QJsonObject &embed)
{
    const QString key = firstKey(embed);
    return key == DeltaEmbed::AttachmentKey || key == DeltaEmbed::ImageKey;
}

/**
 * Builds a document from the operations of a body, line by line: the text
 * runs and embeds of a line are collected until its line feed, which decides
 * the block format, and are then written into one block.
 */
class DocumentBuilder
{
public:
    explicit DocumentBuilder(QTextDocument *document) : m_cursor(document) {}

    void build(const QList<DeltaOp> &ops)
    {
        m_cursor.movePosition(QTextCursor::Start);
        m_cursor.beginEditBlock();
        for (const DeltaOp &op : ops) {
            if (op.type == DeltaOp::InsertEmbed)
                m_segments.append({QString(), op.attributes, true, op.embed});
            else if (op.type == DeltaOp::InsertText)
                addText(op.text, op.attributes);
        }
        if (!m_segments.isEmpty())
            closeLine(QJsonObject());
        m_cursor.endEditBlock();
    }

private:
    struct LineSegment
    {
        QString text;
        /// Inline attributes of a text segment; the operation's attributes of an embed.
        QJsonObject attributes;
        bool isEmbed = false;
        QJsonObject embed;
    };

    void addText(const QString &text, const QJsonObject &attributes)
    {
        int lineStart = 0;
        for (int i = text.indexOf(QLatin1Char('\n')); i >= 0;
             i = text.indexOf(QLatin1Char('\n'), lineStart)) {
            if (i > lineStart)
                m_segments.append({text.mid(lineStart, i - lineStart), attributes, false, {}});
            closeLine(attributes);
            lineStart = i + 1;
        }
        if (lineStart < text.size())
            m_segments.append({lineStart == 0 ? text : text.mid(lineStart), attributes, false, {}});
    }

    void closeLine(const QJsonObject &lineAttributes)
    {
        if (closeTableLine())
            return;

        QTextBlockFormat blockFormat = DeltaDocument::buildBlockFormat(lineAttributes);
        // An image line is not stretched by the proportional line height of its style.
        for (const LineSegment &segment : std::as_const(m_segments)) {
            if (segment.isEmbed && isImageEmbed(segment.embed)) {
                blockFormat.setLineHeight(0, QTextBlockFormat::SingleHeight);
                break;
            }
        }
        // A list item gets its list type from applyListStyleToBlock below.
        const QString listType = lineAttributes.value(QLatin1String("list")).toString();
        if (!listType.isEmpty())
            blockFormat.clearProperty(DeltaFormatProperty::ListType);
        const QTextCharFormat &lineCharFormat = lineCharFormatOf(lineAttributes);
        if (m_freshBlock) {
            // The block under the cursor is empty and holds no line yet: the
            // first block of the document or the paragraph after a table.
            m_cursor.setBlockFormat(blockFormat);
            m_cursor.setBlockCharFormat(lineCharFormat);
            m_freshBlock = false;
        } else {
            // A block inserted with its own format; inserting without one would
            // copy the previous block's format and with it its list.
            m_cursor.insertBlock(blockFormat, lineCharFormat);
        }

        if (!listType.isEmpty())
            DeltaDocument::applyListStyleToBlock(m_cursor, listType);

        for (const LineSegment &segment : std::as_const(m_segments)) {
            if (segment.isEmbed) {
                m_cursor.insertText(ObjectReplacement,
                                    embedCharFormat(segment.embed, segment.attributes));
            } else if (!segment.text.isEmpty()) {
                QTextCharFormat format = lineCharFormat;
                format.merge(DeltaDocument::buildCharFormat(segment.attributes));
                DeltaDocument::insertLineText(m_cursor, segment.text, format);
            }
        }
        m_segments.clear();
    }

    // A line that holds only a table embed becomes a table. Returns false when
    // the line is no table line or its table text gives no table; such a line
    // is then written as an ordinary line holding the embed, so it is kept.
    bool closeTableLine()
    {
        if (m_segments.size() != 1 || !m_segments.first().isEmbed)
            return false;
        const QJsonObject &embed = m_segments.first().embed;
        const QJsonValue value = embed.value(DeltaEmbed::TableKey);
        if (embed.size() != 1 || !value.isString())
            return false;

        const bool wasFresh = m_freshBlock;
        const int start = m_cursor.position();
        QTextTable *table = DeltaDocument::insertNativeTable(
            m_cursor, value.toString(), m_segments.first().attributes,
            DeltaDocument::MaximumTableCells - m_tableCells);
        if (!table)
            return false;
        m_tableCells += qint64(table->rows()) * table->columns();

        if (wasFresh) {
            // The empty block the table went into holds no line of the note:
            // at the start of the document it stays before the table, and it
            // must not become an empty first line when the note is saved.
            markFramingBlock(m_cursor.document()->findBlock(start));
        }
        m_segments.clear();
        m_freshBlock = true;
        return true;
    }

    static void markFramingBlock(const QTextBlock &block)
    {
        if (!block.isValid() || block.length() > 1 || QTextCursor(block).currentTable())
            return;
        // Styled as a plain line, so text typed into it looks as it will
        // when the note is opened again.
        QTextBlockFormat format = EditorTheme::plainLineFormat();
        format.setProperty(DeltaFormatProperty::TableFramingMarker, true);
        QTextCursor(block).mergeBlockFormat(format);
    }

    // The theme's character format of a line. The formats are made once per
    // build: the theme does not change while a body is read.
    const QTextCharFormat &lineCharFormatOf(const QJsonObject &lineAttributes)
    {
        const int level = lineAttributes.value(QLatin1String("header")).toInt();
        int kind = ParagraphLine;
        if (level >= 1 && level <= 6)
            kind = level;
        else if (lineAttributes.contains(QLatin1String("code-block")))
            kind = CodeBlockLine;
        std::optional<QTextCharFormat> &format = m_lineCharFormats[kind];
        if (!format) {
            if (kind == ParagraphLine)
                format = EditorTheme::paragraphCharFormat();
            else if (kind == CodeBlockLine)
                format = EditorTheme::codeBlockCharFormat();
            else
                format = EditorTheme::headerCharFormat(kind);
        }
        return *format;
    }

    /// Indexes of m_lineCharFormats besides the heading levels 1 to 6.
    enum LineKind { ParagraphLine = 0, CodeBlockLine = 7 };
    std::array<std::optional<QTextCharFormat>, 8> m_lineCharFormats;

    QTextCursor m_cursor;
    QList<LineSegment> m_segments;
    /// The cells of the tables built so far; the tables of one body share
    /// DeltaDocument::MaximumTableCells.
    qint64 m_tableCells = 0;
    /// True while the block under the cursor is empty and no line has been
    /// written into it, so that the next line goes into it instead of a new one.
    bool m_freshBlock = true;
};

} // namespace

DeltaDocument::DeltaDocument(QObject *parent)
    : QObject(parent)
    , m_document(new QTextDocument(this))
    , m_chipRenderer(new EmbedChipRenderer(this))
{
    EditorTheme::applyDocumentDefaults(m_document);
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    layout->registerHandler(DeltaObjectType::UnknownEmbedObject, m_chipRenderer);
    layout->registerHandler(DeltaObjectType::TableObject, m_chipRenderer);
    connect(m_document, &QTextDocument::contentsChanged, this, &DeltaDocument::contentsChanged);
}

DeltaDocument::~DeltaDocument() = default;

void DeltaDocument::loadFromDelta(const QString &body)
{
    if (body.isEmpty()) {
        m_document->clear();
        return;
    }
    if (const std::optional<QJsonArray> ops = BodyText::operations(body)) {
        loadFromDelta(*ops);
        return;
    }
    // Not a body of ours: show it as it is, so nothing of it is lost.
    m_document->setPlainText(body);
}

void DeltaDocument::loadFromDelta(const QJsonArray &ops)
{
    applyDeltaToDocument(ops);
    m_document->clearUndoRedoStacks();
}

void DeltaDocument::applyDeltaToDocument(const QJsonArray &ops)
{
    const QSignalBlocker blocker(m_document);
    m_document->clear();
    const QList<DeltaOp> parsed = DeltaParser::parse(ops);
    if (parsed.isEmpty())
        return;
    // The build is never undone (the history is cleared after a load), so it
    // records no undo steps.
    const bool undoRedo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    // A document without a page size is not laid out. Built with one, the
    // whole body would be laid out at once when the build ends; given its page
    // size back afterwards, it is laid out from the top a step at a time
    // between events, as far as a view shows it first.
    const QSizeF pageSize = m_document->pageSize();
    m_document->setPageSize(QSizeF(0, 0));
    DocumentBuilder(m_document).build(parsed);
    EditorTheme::applyCodeBlockEdges(m_document->firstBlock(), m_document->lastBlock());
    m_document->setPageSize(pageSize);
    m_document->setUndoRedoEnabled(undoRedo);
}

QJsonArray DeltaDocument::toDelta() const
{
    return DeltaSerializer::serialize(m_document);
}

QString DeltaDocument::toDeltaString() const
{
    return DeltaSerializer::serializeToString(m_document);
}

QString DeltaDocument::toPlainText() const
{
    return m_document->toPlainText();
}

void DeltaDocument::insertLineText(QTextCursor &cursor, const QString &text,
                                   const QTextCharFormat &format)
{
    int runStart = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!isLiteralOnly(text.at(i)))
            continue;
        if (i > runStart)
            cursor.insertText(text.mid(runStart, i - runStart), format);
        QTextCharFormat literal = format;
        literal.setProperty(DeltaFormatProperty::LiteralText, QString(text.at(i)));
        cursor.insertText(ObjectReplacement, literal);
        runStart = i + 1;
    }
    if (runStart == 0)
        cursor.insertText(text, format);
    else if (runStart < text.size())
        cursor.insertText(text.mid(runStart), format);
}

QTextBlockFormat DeltaDocument::buildBlockFormat(const QJsonObject &attributes)
{
    QTextBlockFormat format;
    QJsonObject extra;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("header")) {
            const int level = value.toInt();
            if (level >= 1 && level <= 6)
                format.setProperty(DeltaFormatProperty::HeadingLevel, level);
        } else if (key == QLatin1String("list")) {
            format.setProperty(DeltaFormatProperty::ListType, value.toString());
        } else if (key == QLatin1String("code-block")) {
            if (value.isString())
                format.setProperty(DeltaFormatProperty::CodeBlock, value.toString());
            else
                format.setProperty(DeltaFormatProperty::CodeBlock, true);
        } else if (key == QLatin1String("blockquote")) {
            format.setProperty(DeltaFormatProperty::Blockquote, true);
        } else if (key == QLatin1String("align")) {
            const QString align = value.toString();
            if (align == QLatin1String("center"))
                format.setAlignment(Qt::AlignHCenter);
            else if (align == QLatin1String("right"))
                format.setAlignment(Qt::AlignRight);
            else if (align == QLatin1String("justify"))
                format.setAlignment(Qt::AlignJustify);
            else
                format.setAlignment(Qt::AlignLeft);
        } else if (key == QLatin1String("bold") || key == QLatin1String("italic") ||
                   key == QLatin1String("underline") || key == QLatin1String("strike") ||
                   key == QLatin1String("code") || key == QLatin1String("link")) {
            // Inline keys mean nothing on a line.
        } else {
            extra.insert(key, value);
        }
    }
    if (!extra.isEmpty())
        format.setProperty(DeltaFormatProperty::ExtraLineAttributes, QVariant(extra));
    EditorTheme::applyBlockStyleForProperties(format);
    return format;
}

QTextCharFormat DeltaDocument::buildCharFormat(const QJsonObject &attributes)
{
    QTextCharFormat format;
    const auto isTrue = [](const QJsonValue &value) {
        return value.isBool() && value.toBool();
    };

    // Inline code replaces the whole font, so it goes first: bold, italic,
    // underline and strike-out then apply on top of it instead of being reset.
    const bool code = isTrue(attributes.value(QLatin1String("code")));
    if (code) {
        const QTextCharFormat inlineCode = EditorTheme::inlineCodeCharFormat();
        format.setFont(inlineCode.font(), QTextCharFormat::FontPropertiesAll);
        format.setForeground(inlineCode.foreground());
        format.setBackground(inlineCode.background());
        format.setProperty(DeltaFormatProperty::ExplicitInlineCode, true);
    }

    QJsonObject extra;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("bold") && isTrue(value)) {
            format.setFontWeight(QFont::Bold);
            format.setProperty(DeltaFormatProperty::ExplicitBold, true);
        } else if (key == QLatin1String("italic") && isTrue(value)) {
            format.setFontItalic(true);
        } else if (key == QLatin1String("underline") && isTrue(value)) {
            format.setFontUnderline(true);
        } else if (key == QLatin1String("strike") && isTrue(value)) {
            format.setFontStrikeOut(true);
        } else if (key == QLatin1String("code") && code) {
            // Applied above.
        } else if (key == QLatin1String("link")) {
            format.setAnchor(true);
            format.setAnchorHref(value.toString());
            format.setFontUnderline(true);
            format.setForeground(QBrush(Style::Color::link()));
        } else if (key == QLatin1String("header") || key == QLatin1String("list") ||
                   key == QLatin1String("code-block") || key == QLatin1String("blockquote")) {
            // Line keys mean nothing on a run.
        } else {
            extra.insert(key, value);
        }
    }
    if (!extra.isEmpty())
        format.setProperty(DeltaFormatProperty::ExtraInlineAttributes, QVariant(extra));
    return format;
}

namespace {

/// The nesting level of a list line, 0 for the outermost: its "indent", which the body
/// keeps with the line's other attributes. Deeper levels are drawn as deep as the deepest.
int listLevel(const QTextBlockFormat &format)
{
    constexpr int DeepestLevel = 8;
    const QJsonValue indent = format.property(DeltaFormatProperty::ExtraLineAttributes)
                                  .toJsonObject()
                                  .value(QLatin1String("indent"));
    if (!indent.isDouble() || indent.toDouble() < 1)
        return 0;
    return int(std::min(indent.toDouble(), double(DeepestLevel)));
}

} // namespace

void DeltaDocument::applyListStyleToBlock(QTextCursor &cursor, const QString &listType)
{
    QTextBlock block = cursor.block();
    QTextList *list = block.textList();
    if (list)
        list->remove(block);
    QTextBlockFormat format = cursor.blockFormat();
    // A block in no list and without list state (a line just read from a body)
    // needs no change here.
    if (list || format.marker() != QTextBlockFormat::MarkerType::NoMarker || format.indent() != 0 ||
        format.hasProperty(DeltaFormatProperty::ListType)) {
        format.setMarker(QTextBlockFormat::MarkerType::NoMarker);
        format.setObjectIndex(-1);
        format.setIndent(0);
        format.clearProperty(DeltaFormatProperty::ListType);
        cursor.setBlockFormat(format);
    }

    if (listType.isEmpty())
        return;

    const QTextListFormat::Style style = listType == QLatin1String("ordered")
                                             ? QTextListFormat::ListDecimal
                                             : QTextListFormat::ListDisc;
    // A nested item ("indent" of its line) is indented one step more per level, and an
    // item after a nested run goes on with the list of its own level above the run.
    const int indent = 1 + listLevel(format);
    QTextList *previousList = nullptr;
    QTextBlock previous = cursor.block().previous();
    for (int steps = 0; previous.isValid() && steps < MaximumListItems; ++steps) {
        QTextList *above = previous.textList();
        if (!above || above->format().indent() <= indent) {
            previousList = above && above->format().indent() == indent ? above : nullptr;
            break;
        }
        previous = previous.previous();
    }
    const int maximumItems =
        style == QTextListFormat::ListDecimal ? MaximumNumberedListItems : MaximumListItems;
    if (previousList && previousList->format().style() == style &&
        previousList->count() < maximumItems) {
        previousList->add(cursor.block());
    } else {
        QTextListFormat listFormat;
        listFormat.setStyle(style);
        listFormat.setIndent(indent);
        cursor.createList(listFormat);
    }

    format = cursor.blockFormat();
    if (listType == QLatin1String("checked"))
        format.setMarker(QTextBlockFormat::MarkerType::Checked);
    else if (listType == QLatin1String("unchecked"))
        format.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    format.setProperty(DeltaFormatProperty::ListType, listType);
    cursor.setBlockFormat(format);
}
