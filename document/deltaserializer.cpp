// SPDX-License-Identifier: MIT
#include "document/deltaserializer.h"

#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/editortheme.h"

#include <QJsonDocument>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVariant>
#include <vector>

namespace {

const QLatin1String InsertKey("insert");
const QLatin1String AttributesKey("attributes");
// In fragment text, each U+FFFC marks the place of an embed or of a carried character; the
// character's format says which.
const QChar ObjectReplacement(QChar::ObjectReplacementCharacter);

/**
 * What a line's own style says about its runs: the text of a code-block line
 * is set in the fixed-pitch font and the text of a level 1 or 2 heading in a
 * bold one, and neither makes the runs inline code or bold.
 */
struct LineContext
{
    bool codeBlockLine = false;
    bool boldHeadingLine = false;
};

// Heading boldness comes from the theme's weight for that level. Levels 1 and 2 have weight 700,
// which is at least QFont::Bold, so they count as bold lines. Levels 3 to 6 have weight 600, so
// bold runs on them are always written as bold.
LineContext lineContextOf(const QTextBlockFormat &format)
{
    LineContext context;
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    if (level >= 1 && level <= 6)
        context.boldHeadingLine = EditorTheme::headingMetrics(level).weight >= QFont::Bold;
    // The property's presence alone is tested, matching the rule that its value does not decide
    // whether a line is code.
    context.codeBlockLine = format.hasProperty(DeltaFormatProperty::CodeBlock);
    return context;
}

QJsonObject jsonObjectProperty(const QTextFormat &format, int property)
{
    const QVariant value = format.property(property);
    return value.isValid() ? value.toJsonObject() : QJsonObject();
}

// Attributes derived from the format take precedence, and extras only fill keys that are still
// absent. For example, computed {"bold":true} plus extras {"bold":false,"color":"red"} gives bold
// true and color red.
void addMissing(QJsonObject &attributes, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (!attributes.contains(it.key()))
            attributes.insert(it.key(), it.value());
    }
}

QJsonObject inlineAttributes(const QTextCharFormat &format, const LineContext &context)
{
    QJsonObject attributes;
    // Only a weight set on this format counts, so an unset weight reads as Normal and writes no
    // "bold".
    const int weight =
        format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : int(QFont::Normal);
    // On a bold heading line, heavy text is written as bold only when the run carries
    // ExplicitBold; otherwise the weight is taken to be the heading's.
    if (weight >= QFont::Bold &&
        (!context.boldHeadingLine || format.boolProperty(DeltaFormatProperty::ExplicitBold))) {
        attributes.insert(QLatin1String("bold"), true);
    }
    if (format.fontItalic())
        attributes.insert(QLatin1String("italic"), true);
    // A link run never gets "underline", so the underline drawn for a link is not written back as
    // an attribute of its own.
    if (format.fontUnderline() && !format.isAnchor())
        attributes.insert(QLatin1String("underline"), true);
    if (format.fontStrikeOut())
        attributes.insert(QLatin1String("strike"), true);
    // Qt 6.4's HTML reader marks <code>, <pre> and "font-family: monospace" only by the
    // family name, never as fixed pitch, so that name counts as code too.
    const bool fixedPitch =
        format.fontFixedPitch() ||
        format.fontFamilies().toStringList().contains(QLatin1String("monospace"));
    // On a code-block line, fixed-pitch text is written as "code" only when the run carries
    // ExplicitInlineCode.
    if (fixedPitch &&
        (!context.codeBlockLine || format.boolProperty(DeltaFormatProperty::ExplicitInlineCode))) {
        attributes.insert(QLatin1String("code"), true);
    }
    // An anchor with an empty href writes no "link".
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        attributes.insert(QLatin1String("link"), format.anchorHref());
    addMissing(attributes, jsonObjectProperty(format, DeltaFormatProperty::ExtraInlineAttributes));
    return attributes;
}

QJsonObject lineAttributes(const QTextBlockFormat &format)
{
    QJsonObject attributes;
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    if (level >= 1 && level <= 6)
        attributes.insert(QLatin1String("header"), level);

    const QString listType = format.stringProperty(DeltaFormatProperty::ListType);
    // Checkbox markers take precedence over the stored list type. Otherwise ListType is written as
    // read, including kinds this program does not know.
    switch (format.marker()) {
    case QTextBlockFormat::MarkerType::Checked:
        attributes.insert(QLatin1String("list"), QLatin1String("checked"));
        break;
    case QTextBlockFormat::MarkerType::Unchecked:
        attributes.insert(QLatin1String("list"), QLatin1String("unchecked"));
        break;
    default:
        if (!listType.isEmpty())
            attributes.insert(QLatin1String("list"), listType);
        break;
    }

    if (format.hasProperty(DeltaFormatProperty::CodeBlock)) {
        const QVariant value = format.property(DeltaFormatProperty::CodeBlock);
        // A non-empty string value is written back as read. Any other value, including false or an
        // empty string, is written as true.
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            attributes.insert(QLatin1String("code-block"), value.toString());
        else
            attributes.insert(QLatin1String("code-block"), true);
    }
    if (format.boolProperty(DeltaFormatProperty::Blockquote))
        attributes.insert(QLatin1String("blockquote"), true);

    // Only the horizontal bits are tested, and left alignment writes no "align". When several bits
    // are set, center wins over right, and right wins over justify.
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        attributes.insert(QLatin1String("align"), QLatin1String("center"));
    else if (alignment & Qt::AlignRight)
        attributes.insert(QLatin1String("align"), QLatin1String("right"));
    else if (alignment & Qt::AlignJustify)
        attributes.insert(QLatin1String("align"), QLatin1String("justify"));

    addMissing(attributes, jsonObjectProperty(format, DeltaFormatProperty::ExtraLineAttributes));
    return attributes;
}

bool isEmbedObject(int objectType)
{
    return objectType == DeltaObjectType::AttachmentObject ||
           objectType == DeltaObjectType::DividerObject ||
           objectType == DeltaObjectType::TableObject ||
           objectType == DeltaObjectType::UnknownEmbedObject;
}

// An unknown embed that carries EmbedData is written back verbatim. Every other embed, including
// an unknown one without EmbedData, becomes a single key/value object built from EmbedKey and
// EmbedValue.
QJsonObject embedOf(const QTextCharFormat &format)
{
    if (format.objectType() == DeltaObjectType::UnknownEmbedObject &&
        format.hasProperty(DeltaFormatProperty::EmbedData)) {
        return jsonObjectProperty(format, DeltaFormatProperty::EmbedData);
    }
    QJsonObject embed;
    embed.insert(format.stringProperty(DeltaFormatProperty::EmbedKey),
                 format.stringProperty(DeltaFormatProperty::EmbedValue));
    return embed;
}

/**
 * Appends operations, joining consecutive text runs with equal attributes
 * into one run, so that the output does not depend on how the document
 * happens to split its text into fragments.
 */
class OpWriter
{
public:
    explicit OpWriter(QJsonArray &ops) : m_ops(ops) {}
    // Empty text neither starts nor breaks a run. Equal attributes extend the current run: "ab"
    // then "cd", both bold, give one operation "abcd".
    void text(const QString &text, const QJsonObject &attributes)
    {
        if (text.isEmpty())
            return;
        if (m_hasRun && attributes == m_runAttributes) {
            m_runText += text;
            return;
        }
        flush();
        m_runText = text;
        m_runAttributes = attributes;
        m_hasRun = true;
    }

    void embed(const QJsonObject &embed, const QJsonObject &attributes)
    {
        // The pending run is flushed first, so text that came before the embed stays before it in
        // the output.
        flush();
        append(QJsonValue(embed), attributes);
    }

    void lineEnd(const QJsonObject &attributes)
    {
        flush();
        // Most lines end without attributes: share one operation object for them.
        static const QJsonObject plainLineEnd{{InsertKey, QStringLiteral("\n")}};
        if (attributes.isEmpty())
            m_ops.append(plainLineEnd);
        else
            append(QJsonValue(QStringLiteral("\n")), attributes);
    }

    // Must be called after the last write, or the final run is never appended; serialize() and
    // serializeCell() both end with it.
    void flush()
    {
        if (!m_hasRun)
            return;
        append(QJsonValue(m_runText), m_runAttributes);
        m_hasRun = false;
        m_runText.clear();
    }

private:
    void append(const QJsonValue &insert, const QJsonObject &attributes)
    {
        QJsonObject op;
        if (!attributes.isEmpty())
            op.insert(AttributesKey, attributes);
        // QJsonObject keeps its keys sorted, so the order of these two inserts does not affect the
        // output.
        op.insert(InsertKey, insert);
        m_ops.append(op);
    }

    // A reference to the caller's array, which must outlive the writer.
    QJsonArray &m_ops;
    QString m_runText;
    QJsonObject m_runAttributes;
    bool m_hasRun = false;
};

// Writes one fragment. Object characters are embeds when their type says so
// (and embeds are wanted), the character they carry when they hold one, and
// are dropped otherwise.
void writeFragment(OpWriter &writer, const QTextFragment &fragment, const LineContext &context,
                   bool writeEmbeds)
{
    const QTextCharFormat format = fragment.charFormat();
    const QString text = fragment.text();
    if (!text.contains(ObjectReplacement)) {
        writer.text(text, inlineAttributes(format, context));
        return;
    }

    // Inside table cells, where writeEmbeds is false, an embed's object character can only survive
    // as carried literal text.
    const bool embed = writeEmbeds && isEmbedObject(format.objectType());
    // LiteralText is used only when the character is not being written as an embed.
    const bool literal = !embed && format.hasProperty(DeltaFormatProperty::LiteralText);
    const QString literalText = format.stringProperty(DeltaFormatProperty::LiteralText);
    QString pending;
    pending.reserve(text.size());
    for (const QChar ch : text) {
        if (ch != ObjectReplacement) {
            pending += ch;
        } else if (literal) {
            pending += literalText;
        } else if (embed) {
            writer.text(pending, inlineAttributes(format, context));
            pending.clear();
            writer.embed(embedOf(format),
                         jsonObjectProperty(format, DeltaFormatProperty::EmbedAttributes));
        }
    }
    writer.text(pending, inlineAttributes(format, context));
}

void writeBlockRuns(OpWriter &writer, const QTextBlock &block, const LineContext &context,
                    bool writeEmbeds)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            writeFragment(writer, fragment, context, writeEmbeds);
    }
}

// frameAt gives the innermost frame at the position, so walking outward finds the nearest
// enclosing table. A block outside every table yields nullptr, because the root frame is not a
// table.
QTextTable *tableOf(const QTextDocument *document, const QTextBlock &block)
{
    for (QTextFrame *frame = document->frameAt(block.position()); frame;
         frame = frame->parentFrame()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

// A paragraph made next to a table when it was inserted, and still holding
// nothing of the note: no text, no embed, no carried character.
bool isEmptyFramingParagraph(const QTextBlock &block)
{
    // A block with no fragments passes this test as empty. Object characters that are neither
    // embeds nor carried characters also count as empty, since writeFragment drops them.
    if (!block.blockFormat().boolProperty(DeltaFormatProperty::TableFramingMarker))
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        for (const QChar ch : fragment.text()) {
            if (ch != ObjectReplacement || isEmbedObject(format.objectType()) ||
                format.hasProperty(DeltaFormatProperty::LiteralText)) {
                return false;
            }
        }
    }
    return true;
}

// The header flag follows headerRowCount, the same value tableFormat() sets. The plain line end
// after the embed gives every table a line of its own.
void writeTable(OpWriter &writer, const QTextTable *table)
{
    const QJsonObject embed{
        {DeltaEmbed::TableKey,
         DeltaSerializer::serializeTable(table, table->format().headerRowCount() > 0)}};
    writer.embed(embed, jsonObjectProperty(table->format(), DeltaFormatProperty::EmbedAttributes));
    writer.lineEnd(QJsonObject());
}

} // namespace

QJsonArray DeltaSerializer::serialize(const QTextDocument *document)
{
    QJsonArray ops;
    if (!document)
        return ops;

    // All blocks and their tables are collected first, so that each block's neighbours can be
    // checked before anything is written.
    std::vector<QTextBlock> blocks;
    std::vector<QTextTable *> tables;
    blocks.reserve(document->blockCount());
    tables.reserve(document->blockCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        blocks.push_back(block);
        tables.push_back(tableOf(document, block));
    }

    // Empty framing paragraphs right before or after a table hold no line of
    // the note.
    const size_t count = blocks.size();
    std::vector<bool> leftOut(count, false);
    // Take blocks P, T, T, P', Q, where P and P' are empty framing paragraphs and both T blocks
    // belong to one table. Then P (index 0) and P' (index 3) are left out.
    for (size_t i = 0; i < count; ++i) {
        if (!tables[i])
            continue;
        if (i > 0 && !tables[i - 1] && isEmptyFramingParagraph(blocks[i - 1]))
            leftOut[i - 1] = true;
        // Only the last block of a table's run checks the block after it. Before a table, only the
        // run's first block can find a non-table block in front of it.
        const bool runEnds = i + 1 < count && tables[i + 1] != tables[i];
        if (runEnds && !tables[i + 1] && isEmptyFramingParagraph(blocks[i + 1]))
            leftOut[i + 1] = true;
    }

    OpWriter writer(ops);
    QSet<const QTextTable *> written;
    for (size_t i = 0; i < count; ++i) {
        if (leftOut[i])
            continue;
        if (const QTextTable *table = tables[i]) {
            // Each table is written once, at its first block, and its remaining blocks are
            // skipped.
            if (!written.contains(table)) {
                written.insert(table);
                writeTable(writer, table);
            }
            continue;
        }
        const QTextBlockFormat format = blocks[i].blockFormat();
        writeBlockRuns(writer, blocks[i], lineContextOf(format), true);
        writer.lineEnd(lineAttributes(format));
    }
    writer.flush();
    return ops;
}

QString DeltaSerializer::serializeToString(const QTextDocument *document)
{
    return toJsonText(QJsonDocument(serialize(document)));
}

QString DeltaSerializer::toJsonText(const QJsonDocument &json)
{
    QString text = QString::fromUtf8(json.toJson(QJsonDocument::Compact));
    // Qt's JSON reader drops a U+FEFF that starts a string when it stands there
    // as a character, and keeps it when escaped. Compact JSON holds the
    // character only inside strings, where the escape means the same.
    text.replace(QChar(0xFEFF), QLatin1String("\\ufeff"));
    return text;
}

// A default LineContext means fixed-pitch and bold fonts always count as the run's own "code" and
// "bold".
QJsonObject DeltaSerializer::charFormatToAttrs(const QTextCharFormat &format)
{
    return inlineAttributes(format, LineContext());
}

QJsonObject DeltaSerializer::runAttributes(const QTextCharFormat &format,
                                           const QTextBlockFormat &lineFormat)
{
    return inlineAttributes(format, lineContextOf(lineFormat));
}

// Paragraphs "a" and "b" in one cell give [{"insert":"a"},{"insert":"\n"},{"insert":"b"}]. No line
// feed follows the last paragraph, so a cell with one empty paragraph gives an empty array.
QJsonArray DeltaSerializer::serializeCell(const QTextTableCell &cell)
{
    QJsonArray ops;
    if (!cell.isValid())
        return ops;
    OpWriter writer(ops);
    const QTextBlock first = cell.firstCursorPosition().block();
    const QTextBlock last = cell.lastCursorPosition().block();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block != first)
            writer.lineEnd(QJsonObject());
        // Embeds are not written here, so a cell's object characters survive only as carried
        // literal text.
        writeBlockRuns(writer, block, LineContext(), false);
        if (block == last)
            break;
    }
    writer.flush();
    return ops;
}

// The result is a rows-by-columns grid taken from cellAt(), with the header flag written exactly
// as passed.
QString DeltaSerializer::serializeTable(const QTextTable *table, bool hasHeader)
{
    QJsonArray rows;
    for (int r = 0; r < table->rows(); ++r) {
        QJsonArray row;
        for (int c = 0; c < table->columns(); ++c)
            row.append(serializeCell(table->cellAt(r, c)));
        rows.append(row);
    }
    QJsonObject object;
    object.insert(QLatin1String("cells"), rows);
    object.insert(QLatin1String("hasHeader"), hasHeader);
    return toJsonText(QJsonDocument(object));
}
