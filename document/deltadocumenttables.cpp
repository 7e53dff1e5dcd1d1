// SPDX-License-Identifier: MIT
// Tables of a document: built from the JSON text of a "table" embed, inserted
// with their framing paragraphs, and styled by their header flag.
#include "document/deltadocument.h"

#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/editortheme.h"

#include <QJsonValue>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <optional>

QTextTable *DeltaDocument::insertNativeTable(QTextCursor &cursor, const QString &tableJson,
                                             const QJsonObject &embedAttributes,
                                             qint64 maximumCells)
{
    const std::optional<DeltaEmbed::Table> read = DeltaEmbed::readTable(tableJson);
    if (!read)
        return nullptr;
    const QJsonArray &rows = read->rows;
    const bool hasHeader = read->hasHeader;
    const int columns = int(read->columnCount());
    // A table text from another writer could ask for more cells than can be
    // shown at once; such a table stays a table embed, kept as it is.
    if (columns == 0 || qint64(rows.size()) * columns > maximumCells)
        return nullptr;

    QTextTableFormat format = EditorTheme::tableFormat(hasHeader);
    if (!embedAttributes.isEmpty())
        format.setProperty(DeltaFormatProperty::EmbedAttributes, QVariant(embedAttributes));
    QTextTable *table = insertTableWithFramingMarkers(cursor, rows.size(), columns, format);
    if (!table)
        return nullptr;

    // The cells are looked up before any is filled: filling one makes the
    // table find its cells again on the next lookup, which over a whole table
    // costs time that grows with the square of its cells.
    QList<QTextTableCell> cells;
    cells.reserve(rows.size() * columns);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c)
            cells.append(table->cellAt(r, c));
    }
    const QTextTableCellFormat headerFormat = EditorTheme::headerCellFormat();
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonArray row = rows.at(r).toArray();
        for (int c = 0; c < columns; ++c) {
            const bool isHeader = hasHeader && r == 0;
            QTextTableCell &cell = cells[r * columns + c];
            if (isHeader)
                cell.setFormat(headerFormat);
            applyCellOps(cell, c < row.size() ? row.at(c) : QJsonValue(QJsonValue::Null), isHeader);
        }
    }
    cursor.setPosition(table->lastPosition() + 1);
    return table;
}

namespace {

// Inserts cell text, splitting it into paragraphs at line feeds.
void insertCellText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format,
                    const QTextCharFormat &baseFormat)
{
    int start = 0;
    for (int i = text.indexOf(QLatin1Char('\n')); i >= 0;
         i = text.indexOf(QLatin1Char('\n'), start)) {
        if (i > start)
            DeltaDocument::insertLineText(cursor, text.mid(start, i - start), format);
        cursor.insertBlock(cursor.blockFormat(), baseFormat);
        start = i + 1;
    }
    if (start < text.size())
        DeltaDocument::insertLineText(cursor, start == 0 ? text : text.mid(start), format);
}

} // namespace

void DeltaDocument::applyCellOps(const QTextTableCell &cell, const QJsonValue &content,
                                 bool isHeader)
{
    QTextCursor cursor = cell.firstCursorPosition();
    QTextCharFormat base;
    if (isHeader)
        base.setFontWeight(QFont::Bold);
    // The character format of a cell's first block is held by the cell's own
    // frame character, which also carries the cell format (the header
    // background): merge into it rather than replace it.
    cursor.mergeBlockCharFormat(base);

    if (content.isString()) {
        insertCellText(cursor, content.toString(), base, base);
        return;
    }
    if (!content.isArray())
        return;
    for (const QJsonValue &element : content.toArray()) {
        const QJsonObject op = element.toObject();
        const QJsonValue insert = op.value(QLatin1String("insert"));
        if (!insert.isString() || insert.toString().isEmpty())
            continue;
        QTextCharFormat format = base;
        if (op.contains(QLatin1String("attributes")))
            format.merge(buildCharFormat(op.value(QLatin1String("attributes")).toObject()));
        insertCellText(cursor, insert.toString(), format, base);
    }
}

namespace {

bool isBold(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::Bold;
}

/// Whether every paragraph of the cell, and all its text, is bold.
bool holdsOnlyBoldText(const QTextTableCell &cell)
{
    const QTextBlock last = cell.lastCursorPosition().block();
    for (QTextBlock block = cell.firstCursorPosition().block(); block.isValid();
         block = block.next()) {
        if (!isBold(block.charFormat()))
            return false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid() && !isBold(it.fragment().charFormat()))
                return false;
        }
        if (block == last)
            break;
    }
    return true;
}

void emboldenCell(const QTextTableCell &cell)
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The paragraphs' own formats (the first one's is the cell's) take the
    // weight too, so that text typed into an empty paragraph is bold.
    const QTextBlock last = cell.lastCursorPosition().block();
    for (QTextBlock block = cell.firstCursorPosition().block(); block.isValid();
         block = block.next()) {
        QTextCursor(block).mergeBlockCharFormat(bold);
        if (block == last)
            break;
    }
    QTextCursor text = cell.firstCursorPosition();
    text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    if (text.hasSelection())
        text.mergeCharFormat(bold);
}

} // namespace

void DeltaDocument::applyHeaderRowStyle(QTextTable *table)
{
    if (!table)
        return;
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column)
            applyHeaderCellStyle(table, table->cellAt(row, column));
    }
}

void DeltaDocument::applyHeaderCellStyle(QTextTable *table, QTextTableCell cell)
{
    if (!table || !cell.isValid())
        return;
    QTextCharFormat format = cell.format();
    if (table->format().headerRowCount() > 0 && cell.row() == 0) {
        const QTextTableCellFormat header = EditorTheme::headerCellFormat();
        if (format.background() != header.background()) {
            format.setBackground(header.background());
            cell.setFormat(format);
        }
        if (!holdsOnlyBoldText(cell))
            emboldenCell(cell);
    } else if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        format.clearBackground();
        cell.setFormat(format);
    }
}

QTextTable *DeltaDocument::insertTableWithFramingMarkers(QTextCursor &cursor, int rows, int columns,
                                                         const QTextTableFormat &format)
{
    if (rows <= 0 || columns <= 0 || cursor.isNull())
        return nullptr;
    QTextDocument *document = cursor.document();

    // Only blocks around the insertion point can end up next to the table, so
    // only they are marked as existing before (a selection is removed first,
    // which leaves the blocks of its two ends).
    QList<QTextBlock> anchored;
    const auto anchor = [&anchored](const QTextBlock &block) {
        if (!block.isValid() || anchored.contains(block))
            return;
        QTextBlockFormat mark;
        mark.setProperty(DeltaFormatProperty::PendingTableAnchor, true);
        QTextCursor(block).mergeBlockFormat(mark);
        anchored.append(block);
    };
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    anchor(first.previous());
    anchor(first);
    anchor(last);
    anchor(last.next());

    QTextTable *table = cursor.insertTable(rows, columns, format);

    const auto markIfNew = [](const QTextBlock &block) {
        if (!block.isValid() || QTextCursor(block).currentTable() ||
            block.blockFormat().hasProperty(DeltaFormatProperty::PendingTableAnchor)) {
            return;
        }
        // The toolkit gives the paragraph a bare format; it is styled as a
        // plain line, which is what text typed into it becomes in the body.
        QTextBlockFormat mark = EditorTheme::plainLineFormat();
        mark.setProperty(DeltaFormatProperty::TableFramingMarker, true);
        QTextCursor(block).mergeBlockFormat(mark);
    };
    if (table) {
        markIfNew(document->findBlock(table->firstPosition() - 1));
        markIfNew(document->findBlock(table->lastPosition() + 1));
    }

    for (const QTextBlock &block : std::as_const(anchored)) {
        if (!block.isValid())
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(DeltaFormatProperty::PendingTableAnchor);
        QTextCursor(block).setBlockFormat(format);
    }
    return table;
}
