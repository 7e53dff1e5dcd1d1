// SPDX-License-Identifier: MIT
#include "editor/deltainserter.h"

#include "document/deltadocument.h"
#include "document/deltaserializer.h"
#include "document/editortheme.h"
#include "editor/tablejson.h"
#include "editor/textruns.h"
#include "editor/textstructure.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

/// One item of a document's body: a block outside tables, or a whole table.
struct Item
{
    QTextBlock block;
    QTextTable *table = nullptr;
};

QList<Item> topLevelItems(const QTextDocument *document)
{
    QList<Item> items;
    QTextTable *previousTable = nullptr;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A cursor made on a block asks for no layout, as one moved to a
        // position does: over a long paste that would lay out every line.
        QTextTable *table = QTextCursor(block).currentTable();
        if (table) {
            if (table != previousTable)
                items.append({QTextBlock(), table});
            previousTable = table;
            continue;
        }
        items.append({block, nullptr});
    }
    return items;
}

bool isEmptyBlock(const QTextBlock &block)
{
    return block.length() <= 1;
}

/// Gives a block a line's formats; list items join the list above them when
/// it has the same style.
void applyLineFormat(const QTextBlock &block, const QTextBlockFormat &format,
                     const QTextCharFormat &charFormat)
{
    QTextCursor cursor(block);
    QTextBlockFormat lineFormat = format;
    // List membership belongs to the document the format came from.
    lineFormat.setObjectIndex(-1);
    cursor.setBlockFormat(lineFormat);
    cursor.setBlockCharFormat(charFormat);
    const QString listType = TextStructure::listTypeOf(format);
    if (!listType.isEmpty())
        DeltaDocument::applyListStyleToBlock(cursor, listType);
}

void insertRuns(QTextCursor &cursor, const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            cursor.insertText(fragment.text(), fragment.charFormat());
    }
}

/**
 * Gives the text runs in [start, end) that moved from a line of one kind to a
 * line of another the look of their new line, keeping what they carry of
 * their own (bold, links, inline code): a heading's text pasted into a
 * paragraph is paragraph text, as it is when the note is opened again.
 */
void restyleRuns(QTextDocument *document, int start, int end, const QTextBlockFormat &from,
                 const QTextBlockFormat &to)
{
    const QTextCharFormat target = EditorTheme::lineCharFormat(to);
    if (start >= end || EditorTheme::lineCharFormat(from) == target)
        return;
    TextRuns::reformat(document, start, end, [&target, &from](const QTextCharFormat &format) {
        QTextCharFormat restyled = target;
        restyled.merge(
            DeltaDocument::buildCharFormat(DeltaSerializer::runAttributes(format, from)));
        return restyled;
    });
}

QString plainTextOf(const QList<Item> &items)
{
    QStringList lines;
    for (const Item &item : items) {
        if (item.table) {
            for (int row = 0; row < item.table->rows(); ++row) {
                QStringList cells;
                for (int column = 0; column < item.table->columns(); ++column) {
                    const QTextTableCell cell = item.table->cellAt(row, column);
                    QTextCursor text = cell.firstCursorPosition();
                    text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    cells << text.selectedText().replace(QChar::ParagraphSeparator, u' ');
                }
                lines << cells.join(QLatin1Char('\t'));
            }
        } else {
            lines << item.block.text().remove(QChar::ObjectReplacementCharacter);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool DeltaInserter::endsWithLineEnd(const QJsonArray &ops)
{
    for (auto it = ops.end(); it != ops.begin();) {
        --it;
        const QJsonValue insert = (*it).toObject().value(QLatin1String("insert"));
        if (insert.isString()) {
            const QString text = insert.toString();
            if (!text.isEmpty())
                return text.endsWith(QLatin1Char('\n'));
        } else if (insert.isObject()) {
            return false;
        }
    }
    return false;
}

bool DeltaInserter::insert(QTextCursor &cursor, const QJsonArray &ops, Mode mode)
{
    if (ops.isEmpty() || cursor.isNull())
        return false;
    DeltaDocument source;
    source.textDocument()->setDefaultFont(cursor.document()->defaultFont());
    // Only read, never shown: it is not laid out.
    source.textDocument()->setPageSize(QSizeF(0, 0));
    source.loadFromDelta(ops);
    QList<Item> items = topLevelItems(source.textDocument());

    bool closeLast = false;
    if (mode == Mode::Exact) {
        closeLast = endsWithLineEnd(ops);
    } else {
        // Trailing empty lines are not pasted; the line after a table stays,
        // it receives the text after the caret.
        while (items.size() > 1 && items.last().block.isValid() &&
               isEmptyBlock(items.last().block) && !items.at(items.size() - 2).table) {
            items.removeLast();
        }
    }
    // A table's line end is the line after it: no further split for it.
    if (closeLast && items.size() > 1 && items.at(items.size() - 2).table &&
        isEmptyBlock(items.last().block)) {
        closeLast = false;
    }
    if (items.isEmpty() || (items.size() == 1 && !items.first().table &&
                            isEmptyBlock(items.first().block) && !closeLast)) {
        return false;
    }

    if (cursor.currentTable()) {
        const QString text = plainTextOf(items);
        if (text.isEmpty())
            return false;
        cursor.insertText(text);
        return true;
    }

    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const int insertedFrom = cursor.position();
    const QTextBlockFormat originFormat = cursor.blockFormat();
    const QTextCharFormat originCharFormat = cursor.block().charFormat();
    const bool prefixEmpty = cursor.atBlockStart();
    const bool suffixEmpty = cursor.atBlockEnd();
    // The empty paragraph next to a table is no line of the note: what is
    // pasted into it takes its place.
    const bool originIsFraming = TextStructure::isEmptyFramingBlock(cursor.block());

    // The line being filled holds the text before the caret until its first
    // line end; lineSource is the pasted line whose content it holds, and its
    // pasted runs start at runsStart.
    bool lineHoldsPrefix = true;
    QTextBlock lineSource;
    int runsStart = cursor.position();
    // The first pasted line joins the text before the caret, and that line
    // keeps its own attributes, as a fragment inserted there does; without
    // text before the caret the line is the pasted one.
    const auto closeLine = [&](const QTextBlock &lineBlock) {
        const bool keepOrigin = lineHoldsPrefix && !prefixEmpty;
        if (lineSource.isValid() && !TextStructure::isEmptyFramingBlock(lineSource)) {
            if (keepOrigin) {
                restyleRuns(cursor.document(), runsStart,
                            lineBlock.position() + lineBlock.length() - 1, lineSource.blockFormat(),
                            originFormat);
            } else {
                applyLineFormat(lineBlock, lineSource.blockFormat(), lineSource.charFormat());
            }
        }
        lineHoldsPrefix = false;
    };

    for (int i = 0; i < items.size(); ++i) {
        const Item &item = items.at(i);
        if (item.table) {
            closeLine(cursor.block());
            DeltaDocument::insertNativeTable(cursor, TableJson::text(item.table),
                                             TableJson::attributes(item.table));
            // The line after the table holds the rest of the caret's line.
            QTextCursor after(cursor.block());
            after.setBlockFormat(originFormat);
            after.setBlockCharFormat(originCharFormat);
            lineSource = QTextBlock();
            runsStart = cursor.position();
            continue;
        }
        if (i > 0 && !items.at(i - 1).table) {
            const QTextBlock lineBlock = cursor.block();
            cursor.insertBlock(originFormat, originCharFormat);
            closeLine(lineBlock);
            runsStart = cursor.position();
        }
        insertRuns(cursor, item.block);
        lineSource = item.block;
    }

    if (closeLast && !originIsFraming) {
        const QTextBlock lineBlock = cursor.block();
        cursor.insertBlock(originFormat, originCharFormat);
        closeLine(lineBlock);
    } else if (lineSource.isValid() && !TextStructure::isEmptyFramingBlock(lineSource)) {
        // The last pasted line ends with the caret line's own line end and
        // takes the text after the caret. Converted content (a fragment)
        // keeps its last line's attributes when it has several lines; a single
        // line without a line end is inline text in the caret's line, unless
        // that line is otherwise empty. Copied lines keep the caret line's
        // attributes unless the line holds nothing of it.
        const QTextBlockFormat sourceFormat = lineSource.blockFormat();
        bool takeSource = false;
        if (mode == Mode::Fragment) {
            takeSource = lineHoldsPrefix ? prefixEmpty && suffixEmpty &&
                                               TextStructure::hasLineAttributes(sourceFormat)
                                         : true;
        } else {
            const bool holdsOrigin = (lineHoldsPrefix && !prefixEmpty) || !suffixEmpty;
            takeSource = (closeLast && originIsFraming) ||
                         (!holdsOrigin && TextStructure::hasLineAttributes(sourceFormat));
        }
        const QTextBlock lineBlock = cursor.block();
        const int lineEnd = lineBlock.position() + lineBlock.length() - 1;
        if (takeSource) {
            restyleRuns(cursor.document(), cursor.position(), lineEnd, lineBlock.blockFormat(),
                        sourceFormat);
            applyLineFormat(lineBlock, sourceFormat, lineSource.charFormat());
        } else {
            restyleRuns(cursor.document(), runsStart, cursor.position(), sourceFormat,
                        lineBlock.blockFormat());
        }
    }
    // Code lines pasted next to code lines join them in one block.
    EditorTheme::applyCodeBlockEdges(cursor.document()->findBlock(insertedFrom), cursor.block());
    cursor.endEditBlock();
    return true;
}
