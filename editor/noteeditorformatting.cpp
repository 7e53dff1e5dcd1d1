// SPDX-License-Identifier: MIT
// The formatting commands: inline toggles, headings, lists, code blocks,
// quotes, alignment and the divider. Block kinds live in the block properties
// that the serializer writes into the body; their look comes from EditorTheme.
#include "editor/noteeditor.h"

#include "document/deltadocument.h"
#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/editortheme.h"
#include "editor/textruns.h"
#include "editor/textstructure.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace {

/// The blocks from the one holding the selection start to the one holding its
/// end, both included; the caret's block without a selection.
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument *document = cursor.document();
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        blocks.append(block);
        if (block == last)
            break;
    }
    return blocks;
}

/**
 * The selected lines whose block format a body keeps: the selected blocks
 * outside tables. A table cell holds text runs only (its paragraphs have no
 * line attributes in a body), so a heading, list, code block, quote or
 * alignment given to a cell's paragraph would be shown and then lost on save.
 */
QList<QTextBlock> selectedLines(const QTextCursor &cursor)
{
    QList<QTextBlock> lines = selectedBlocks(cursor);
    const QTextDocument *document = cursor.document();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [document](const QTextBlock &block) {
                                   return TextStructure::tableAt(document, block.position());
                               }),
                lines.end());
    return lines;
}

/// Check-box items are one kind of list whether ticked or not.
QString listKind(const QString &type)
{
    if (type == QLatin1String("checked") || type == QLatin1String("unchecked"))
        return QStringLiteral("checkbox");
    return type;
}

} // namespace

void NoteEditor::applyInlineFormat(const std::function<void(QTextCharFormat &)> &setProperties)
{
    if (!canEdit())
        return;
    QTextCharFormat format;
    setProperties(format);
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    else
        mergeCurrentCharFormat(format);
    emitFormatState();
}

void NoteEditor::toggleBold()
{
    // Text that is not bold gets the weight of its line back: in a heading
    // that is the heading's own weight, which the body cannot take away, so
    // what is shown is what will be read back.
    const QTextBlock block = document()->findBlock(textCursor().selectionStart());
    const int level = block.blockFormat().intProperty(DeltaFormatProperty::HeadingLevel);
    const int lineWeight =
        level >= 1 && level <= 6 ? EditorTheme::headingMetrics(level).weight : int(QFont::Normal);
    const bool bold = !currentBold();
    applyInlineFormat([bold, lineWeight](QTextCharFormat &format) {
        format.setFontWeight(bold ? QFont::Bold : QFont::Weight(lineWeight));
        format.setProperty(DeltaFormatProperty::ExplicitBold, bold);
    });
}

void NoteEditor::toggleItalic()
{
    const bool italic = !currentFormat().fontItalic();
    applyInlineFormat([italic](QTextCharFormat &format) { format.setFontItalic(italic); });
}

void NoteEditor::toggleUnderline()
{
    const bool underline = !currentFormat().fontUnderline();
    applyInlineFormat([underline](QTextCharFormat &format) { format.setFontUnderline(underline); });
}

void NoteEditor::toggleStrikethrough()
{
    const bool strike = !currentFormat().fontStrikeOut();
    applyInlineFormat([strike](QTextCharFormat &format) { format.setFontStrikeOut(strike); });
}

void NoteEditor::toggleInlineCode()
{
    if (!canEdit())
        return;
    if (!currentFormat().fontFixedPitch()) {
        const QTextCharFormat code = EditorTheme::inlineCodeCharFormat();
        applyInlineFormat([&code](QTextCharFormat &format) {
            format.setFont(code.font(), QTextCharFormat::FontPropertiesAll);
            format.setForeground(code.foreground());
            format.setBackground(code.background());
            format.setProperty(DeltaFormatProperty::ExplicitInlineCode, true);
        });
        return;
    }

    // Taking code off removes its text colour, which a merge cannot do: each
    // run gets its own format back without it. Links keep their colour.
    const QTextCharFormat cleared = EditorTheme::clearedInlineCodeFormat();
    const auto clearCode = [&cleared](QTextCharFormat &format) {
        format.setFont(cleared.font(), QTextCharFormat::FontPropertiesAll);
        format.setBackground(cleared.background());
        format.setProperty(DeltaFormatProperty::ExplicitInlineCode, false);
        if (!format.isAnchor())
            format.clearForeground();
    };

    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat format = cursor.charFormat();
        clearCode(format);
        setCurrentCharFormat(format);
        emitFormatState();
        return;
    }

    cursor.beginEditBlock();
    TextRuns::reformat(document(), cursor.selectionStart(), cursor.selectionEnd(),
                       [&clearCode](QTextCharFormat format) {
                           clearCode(format);
                           return format;
                       });
    cursor.endEditBlock();
    emitFormatState();
}

void NoteEditor::setHeading(int level)
{
    if (!canEdit())
        return;
    if (level != 0) {
        applyBlockProperty(DeltaFormatProperty::HeadingLevel, level);
        return;
    }
    // Also a code-block line: its text takes the paragraph format.
    reformatSelectedBlocks(
        [](QTextBlockFormat &format) { format.clearProperty(DeltaFormatProperty::HeadingLevel); },
        EditorTheme::paragraphCharFormat());
}

void NoteEditor::toggleBulletList()
{
    toggleListStyle(QStringLiteral("bullet"));
}

void NoteEditor::toggleOrderedList()
{
    toggleListStyle(QStringLiteral("ordered"));
}

void NoteEditor::toggleCheckboxList()
{
    // New check-box items start unticked.
    toggleListStyle(QStringLiteral("unchecked"));
}

void NoteEditor::toggleListStyle(const QString &type)
{
    if (!canEdit())
        return;
    QTextCursor cursor = textCursor();
    const QList<QTextBlock> blocks = selectedLines(cursor);
    if (blocks.isEmpty())
        return;
    // The check-box command on a ticked item takes the item out of its list
    // instead of unticking it.
    const bool sameKind =
        listKind(TextStructure::listTypeOf(blocks.first().blockFormat())) == listKind(type);
    cursor.beginEditBlock();
    for (const QTextBlock &block : blocks) {
        QTextCursor blockCursor(block);
        DeltaDocument::applyListStyleToBlock(blockCursor, sameKind ? QString() : type);
    }
    cursor.endEditBlock();
    emitFormatState();
}

void NoteEditor::toggleCodeBlock()
{
    toggleBlockProperty(DeltaFormatProperty::CodeBlock, true);
}

void NoteEditor::toggleBlockquote()
{
    toggleBlockProperty(DeltaFormatProperty::Blockquote, true);
}

void NoteEditor::toggleBlockProperty(int property, const QVariant &value)
{
    const QList<QTextBlock> blocks = selectedLines(textCursor());
    if (blocks.isEmpty())
        return;
    const bool held = blocks.first().blockFormat().property(property) == value;
    reformatSelectedBlocks([held, property, &value](QTextBlockFormat &format) {
        if (held) {
            format.clearProperty(property);
            return;
        }
        // Only the properties go: a block in a text list stays in it.
        format.clearProperty(DeltaFormatProperty::HeadingLevel);
        format.clearProperty(DeltaFormatProperty::ListType);
        format.clearProperty(DeltaFormatProperty::CodeBlock);
        format.clearProperty(DeltaFormatProperty::Blockquote);
        format.setProperty(property, value);
    });
}

void NoteEditor::applyBlockProperty(int property, const QVariant &value)
{
    reformatSelectedBlocks([property, &value](QTextBlockFormat &format) {
        // A heading ends a code block or quote; a list stays a list.
        if (property == DeltaFormatProperty::HeadingLevel) {
            format.clearProperty(DeltaFormatProperty::CodeBlock);
            format.clearProperty(DeltaFormatProperty::Blockquote);
        }
        format.setProperty(property, value);
    });
}

void NoteEditor::reformatSelectedBlocks(const std::function<void(QTextBlockFormat &)> &change,
                                        const std::optional<QTextCharFormat> &textFormat)
{
    if (!canEdit())
        return;
    QTextCursor cursor = textCursor();
    const QList<QTextBlock> blocks = selectedLines(cursor);
    if (blocks.isEmpty())
        return;
    cursor.beginEditBlock();
    for (const QTextBlock &block : blocks) {
        QTextBlockFormat format = block.blockFormat();
        change(format);
        EditorTheme::applyBlockStyleForProperties(format);
        QTextCursor(block).setBlockFormat(format);
        restyleBlock(block, textFormat ? *textFormat : EditorTheme::lineCharFormat(format));
    }
    EditorTheme::applyCodeBlockEdges(blocks.first(), blocks.last());
    cursor.endEditBlock();
    emitFormatState();
}

void NoteEditor::restyleBlock(const QTextBlock &block, const QTextCharFormat &format)
{
    if (!block.isValid() || !canEdit())
        return;
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    // The first block of a table cell carries the cell's own format on its
    // block character format: merge into it so the cell keeps it.
    if (cursor.currentTable())
        cursor.mergeBlockCharFormat(format);
    else
        cursor.setBlockCharFormat(format);

    // The text takes the format whole; object characters keep theirs, or the
    // attachments and dividers of the line would turn into nothing.
    TextRuns::reformat(document(), block.position(), block.position() + block.length() - 1,
                       [&format](const QTextCharFormat &) { return format; });
    cursor.endEditBlock();
}

void NoteEditor::setBlockAlignment(Qt::Alignment alignment)
{
    if (!canEdit())
        return;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    QTextCursor cursor = textCursor();
    const QList<QTextBlock> blocks = selectedLines(cursor);
    if (blocks.isEmpty())
        return;
    cursor.beginEditBlock();
    for (const QTextBlock &block : blocks) {
        QTextBlockFormat format = block.blockFormat();
        format.setAlignment(horizontal);
        QTextCursor(block).setBlockFormat(format);
    }
    cursor.endEditBlock();
    emitFormatState();
}

void NoteEditor::insertDivider()
{
    if (!canEdit())
        return;
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    // A table cell holds only text: the divider goes below the table.
    if (QTextTable *table = cursor.currentTable())
        cursor.setPosition(table->lastPosition() + 1);

    // One undo step for the whole insertion.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock();
    QTextCharFormat divider;
    divider.setObjectType(DeltaObjectType::DividerObject);
    divider.setProperty(DeltaFormatProperty::EmbedKey, QString(DeltaEmbed::DividerKey));
    divider.setProperty(DeltaFormatProperty::EmbedValue, QString(DeltaEmbed::DividerValue));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), divider);
    cursor.insertBlock(EditorTheme::plainLineFormat(), QTextCharFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
}
