// SPDX-License-Identifier: MIT
#include "editor/textstructure.h"

#include "document/deltaformatproperty.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <utility>

namespace TextStructure {

bool sameContainer(const QTextDocument *document, int first, int second)
{
    // The const_cast only lets the cursors be built; they only read frames and tables.
    QTextCursor a(const_cast<QTextDocument *>(document));
    QTextCursor b(const_cast<QTextDocument *>(document));
    a.setPosition(first);
    b.setPosition(second);
    // A table is a frame of its own, so a body position and a table position differ here.
    if (a.currentFrame() != b.currentFrame())
        return false;
    // Cells of one table share its frame, so the cell holding each position decides.
    if (QTextTable *table = a.currentTable())
        return table->cellAt(first) == table->cellAt(second);
    return true;
}

bool rangeInOneContainer(const QTextDocument *document, int start, int end)
{
    if (start > end)
        std::swap(start, end);
    if (!sameContainer(document, start, end))
        return false;
    // Equal end containers are not enough, as a table may lie between two body positions; the
    // start of each following block, up to and including end's block, is checked too.
    const QTextBlock last = document->findBlock(end);
    for (QTextBlock block = document->findBlock(start); block.isValid() && block != last;
         block = block.next()) {
        if (!sameContainer(document, start, block.next().position()))
            return false;
    }
    return true;
}

QTextTable *tableAt(const QTextDocument *document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(position);
    return cursor.currentTable();
}

QString listTypeOf(const QTextBlockFormat &format)
{
    // A check-box marker wins over ListType.
    switch (format.marker()) {
    case QTextBlockFormat::MarkerType::Checked:
        return QStringLiteral("checked");
    case QTextBlockFormat::MarkerType::Unchecked:
        return QStringLiteral("unchecked");
    default:
        return format.stringProperty(DeltaFormatProperty::ListType);
    }
}

bool isListItem(const QTextBlock &block)
{
    const QTextBlockFormat::MarkerType marker = block.blockFormat().marker();
    return block.textList() || marker == QTextBlockFormat::MarkerType::Checked ||
           marker == QTextBlockFormat::MarkerType::Unchecked;
}

bool hasLineAttributes(const QTextBlockFormat &format)
{
    // An absent property reads as 0, so only a level from 1 to 6 marks a heading.
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    // Of the horizontal alignment only centre, right or justify counts; left alone is no line
    // attribute.
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    // CodeBlock and ExtraLineAttributes count by presence, Blockquote only when true.
    return (level >= 1 && level <= 6) || !listTypeOf(format).isEmpty() ||
           format.hasProperty(DeltaFormatProperty::CodeBlock) ||
           format.boolProperty(DeltaFormatProperty::Blockquote) ||
           (alignment & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)) ||
           format.hasProperty(DeltaFormatProperty::ExtraLineAttributes);
}

bool isEmptyFramingBlock(const QTextBlock &block)
{
    // length() includes the block's end character, so 1 means the block holds no text.
    return block.length() <= 1 &&
           block.blockFormat().boolProperty(DeltaFormatProperty::TableFramingMarker);
}

} // namespace TextStructure
