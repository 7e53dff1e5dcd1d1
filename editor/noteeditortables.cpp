// SPDX-License-Identifier: MIT
// Tables: the Insert Table dialog, inserting a table at the caret, and the
// row, column and table operations of the table that holds the caret.
#include "editor/noteeditor.h"

#include "document/deltadocument.h"
#include "document/deltaformatproperty.h"
#include "document/editortheme.h"
#include "editor/textstructure.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

namespace {

constexpr int MaximumRows = 100;
constexpr int MaximumColumns = 20;
constexpr int DefaultSize = 3;

} // namespace

std::optional<NoteEditor::TableSpec> NoteEditor::promptForTableSpec(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("Insert Table"));

    auto *rows = new QSpinBox(&dialog);
    rows->setRange(1, MaximumRows);
    rows->setValue(DefaultSize);
    auto *columns = new QSpinBox(&dialog);
    columns->setRange(1, MaximumColumns);
    columns->setValue(DefaultSize);
    auto *form = new QFormLayout;
    form->addRow(tr("Rows:"), rows);
    form->addRow(tr("Columns:"), columns);

    auto *header = new QCheckBox(tr("Include header row"), &dialog);
    header->setChecked(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(header);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TableSpec{rows->value(), columns->value(), header->isChecked()};
}

void NoteEditor::insertTable(int rows, int columns, bool headerRow)
{
    if (!canEdit() || rows <= 0 || columns <= 0 || cursorInTable())
        return;

    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // The table never splits a line of text: it goes into a new line below
    // the caret's line, or takes the place of the empty line the caret is in.
    if (!(cursor.atBlockStart() && cursor.atBlockEnd())) {
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertBlock(EditorTheme::plainLineFormat(), QTextCharFormat());
    }
    QTextTable *table = DeltaDocument::insertTableWithFramingMarkers(
        cursor, rows, columns, EditorTheme::tableFormat(headerRow));
    if (!table) {
        cursor.endEditBlock();
        return;
    }
    // The empty line the table went into stays in front of it: it is the
    // table's line now, left out of the body while it stays empty.
    const QTextBlock before = document()->findBlock(table->firstPosition() - 1);
    if (before.isValid() && before.length() <= 1 && !QTextCursor(before).currentTable()) {
        QTextBlockFormat mark;
        mark.setProperty(DeltaFormatProperty::TableFramingMarker, true);
        QTextCursor(before).mergeBlockFormat(mark);
    }
    if (headerRow) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (int column = 0; column < columns; ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            cell.setFormat(EditorTheme::headerCellFormat());
            // The cell's format lives on the character format of its first
            // position: merge the weight into it instead of replacing it.
            cell.firstCursorPosition().mergeBlockCharFormat(bold);
        }
    }
    cursor.endEditBlock();

    setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    setFocus();
}

bool NoteEditor::cursorInTable() const
{
    return textCursor().currentTable() != nullptr;
}

void NoteEditor::insertRowAbove()
{
    changeCurrentTable(
        [](QTextTable *table, const QTextTableCell &cell) { table->insertRows(cell.row(), 1); });
}

void NoteEditor::insertRowBelow()
{
    changeCurrentTable([](QTextTable *table, const QTextTableCell &cell) {
        table->insertRows(cell.row() + 1, 1);
    });
}

void NoteEditor::insertColumnLeft()
{
    changeCurrentTable([](QTextTable *table, const QTextTableCell &cell) {
        table->insertColumns(cell.column(), 1);
    });
}

void NoteEditor::insertColumnRight()
{
    changeCurrentTable([](QTextTable *table, const QTextTableCell &cell) {
        table->insertColumns(cell.column() + 1, 1);
    });
}

void NoteEditor::deleteCurrentRow()
{
    if (!canEdit())
        return;
    QTextTable *table = textCursor().currentTable();
    if (!table)
        return;
    if (table->rows() > 1) {
        changeCurrentTable([](QTextTable *table, const QTextTableCell &cell) {
            table->removeRows(cell.row(), 1);
        });
    } else {
        deleteCurrentTable();
    }
}

void NoteEditor::deleteCurrentColumn()
{
    if (!canEdit())
        return;
    QTextTable *table = textCursor().currentTable();
    if (!table)
        return;
    if (table->columns() > 1) {
        changeCurrentTable([](QTextTable *table, const QTextTableCell &cell) {
            table->removeColumns(cell.column(), 1);
        });
    } else {
        deleteCurrentTable();
    }
}

void NoteEditor::changeCurrentTable(
    const std::function<void(QTextTable *, const QTextTableCell &)> &change)
{
    if (!canEdit())
        return;
    QTextCursor cursor = textCursor();
    QTextTable *table = cursor.currentTable();
    if (!table)
        return;
    // New rows and columns take the format of a neighbouring cell, and the
    // first row may have become another one: the header row gets its look
    // back in the same undo step.
    cursor.beginEditBlock();
    change(table, table->cellAt(cursor));
    DeltaDocument::applyHeaderRowStyle(table);
    cursor.endEditBlock();
}

namespace {

/// A block with its formats, to give them back after an edit merged it.
struct LineFormats
{
    QTextBlockFormat blockFormat;
    QTextCharFormat charFormat;

    static LineFormats of(const QTextBlock &block)
    {
        return {block.blockFormat(), block.charFormat()};
    }
    void applyTo(const QTextBlock &block) const
    {
        QTextCursor cursor(block);
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
    }
};

} // namespace

void NoteEditor::deleteCurrentTable()
{
    if (!canEdit())
        return;
    QTextTable *table = textCursor().currentTable();
    if (!table)
        return;

    // The table's frame also ends the line before it, so removing the frame
    // joins that line with the one after the table. The lines around the
    // table stay as they were: the empty paragraphs that only framed the
    // table go with it, any other line is kept with its formats.
    const int start = table->firstPosition() - 1;
    const QTextBlock before = document()->findBlock(start);
    const QTextBlock after = document()->findBlock(table->lastPosition() + 1);
    const bool keepBefore = !TextStructure::isEmptyFramingBlock(before);
    const bool keepAfter = after.isValid() && !TextStructure::isEmptyFramingBlock(after);
    const LineFormats beforeFormats = LineFormats::of(before);
    const LineFormats afterFormats =
        after.isValid() ? LineFormats::of(after) : LineFormats{EditorTheme::plainLineFormat(), {}};

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The cursor stands where the table was, in the block that now holds the
    // text of both lines.
    if (keepBefore && keepAfter) {
        cursor.insertBlock(afterFormats.blockFormat, afterFormats.charFormat);
        beforeFormats.applyTo(cursor.block().previous());
    } else if (keepAfter) {
        afterFormats.applyTo(cursor.block());
    } else if (keepBefore) {
        beforeFormats.applyTo(cursor.block());
    } else {
        removeEmptyLine(cursor, beforeFormats.blockFormat);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void NoteEditor::restyleHeaderRowAtCaret()
{
    if (QTextTable *table = textCursor().currentTable())
        DeltaDocument::applyHeaderRowStyle(table);
}

void NoteEditor::removeEmptyLine(QTextCursor &cursor, const QTextBlockFormat &keptFormat)
{
    // An empty line that holds nothing of the note goes with a line end next
    // to it, unless that would reach into a table; with no such neighbour it
    // stays as the note's only (or framing) line.
    const QTextBlock line = cursor.block();
    const QTextBlock next = line.next();
    const QTextBlock previous = line.previous();
    if (next.isValid() && !TextStructure::tableAt(document(), next.position())) {
        const LineFormats nextFormats = LineFormats::of(next);
        cursor.setPosition(line.position());
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        nextFormats.applyTo(cursor.block());
    } else if (previous.isValid() && !TextStructure::tableAt(document(), previous.position())) {
        const LineFormats previousFormats = LineFormats::of(previous);
        cursor.setPosition(line.position() - 1);
        cursor.setPosition(line.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        previousFormats.applyTo(cursor.block());
    } else {
        QTextCursor(line).setBlockFormat(keptFormat);
    }
}
