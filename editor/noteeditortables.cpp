// SPDX-License-Identifier: MIT
// Tables: the Insert Table dialog, inserting a table at the caret, and the
// row, column and table operations of the table that holds the caret.
#include "noteeditor.h"

#include "deltadocument.h"
#include "deltaformatproperty.h"
#include "editortheme.h"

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
    if (!canEdit())
        return;
    if (QTextTable *table = textCursor().currentTable())
        table->insertRows(table->cellAt(textCursor()).row(), 1);
}

void NoteEditor::insertRowBelow()
{
    if (!canEdit())
        return;
    if (QTextTable *table = textCursor().currentTable())
        table->insertRows(table->cellAt(textCursor()).row() + 1, 1);
}

void NoteEditor::insertColumnLeft()
{
    if (!canEdit())
        return;
    if (QTextTable *table = textCursor().currentTable())
        table->insertColumns(table->cellAt(textCursor()).column(), 1);
}

void NoteEditor::insertColumnRight()
{
    if (!canEdit())
        return;
    if (QTextTable *table = textCursor().currentTable())
        table->insertColumns(table->cellAt(textCursor()).column() + 1, 1);
}

void NoteEditor::deleteCurrentRow()
{
    if (!canEdit())
        return;
    QTextTable *table = textCursor().currentTable();
    if (!table)
        return;
    if (table->rows() > 1)
        table->removeRows(table->cellAt(textCursor()).row(), 1);
    else
        deleteCurrentTable();
}

void NoteEditor::deleteCurrentColumn()
{
    if (!canEdit())
        return;
    QTextTable *table = textCursor().currentTable();
    if (!table)
        return;
    if (table->columns() > 1)
        table->removeColumns(table->cellAt(textCursor()).column(), 1);
    else
        deleteCurrentTable();
}

void NoteEditor::deleteCurrentTable()
{
    if (!canEdit())
        return;
    QTextTable *table = textCursor().currentTable();
    if (!table)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(qMax(0, table->firstPosition() - 1));
    cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    setTextCursor(cursor);
}
