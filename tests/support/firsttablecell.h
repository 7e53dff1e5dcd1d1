// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace NotesTest {

/// The background colour of the top-left cell of the first table in `document`
/// (the header row's colour when it has one); invalid when there is no table.
inline QColor firstTableCellBackground(QTextDocument *document)
{
    QTextCursor cursor(document);
    while (!cursor.atEnd() && !cursor.currentTable())
        cursor.movePosition(QTextCursor::NextBlock);
    const QTextTable *table = cursor.currentTable();
    return table ? table->cellAt(0, 0).format().background().color() : QColor();
}

} // namespace NotesTest
