// SPDX-License-Identifier: MIT
#pragma once

#include "document/converters/markdownreader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace MarkdownReader {

/**
 * A pipe table as md4c reports it, row by row and cell by cell, made into one table embed
 * whose first row is its header: header cells are bold, as the editor shows them, and a
 * line break in a cell parts two paragraphs of the cell. Every row has the table's columns.
 */
class TableReader
{
public:
    void begin(int columns);
    void beginRow();
    /// A cell's text; cells beyond the table's columns are left out.
    void addCell(const QList<Run> &runs, bool header);
    void endRow();

    /// The table embed's operation.
    QJsonObject embedOp() const;
    /// The cells as read, by row and column, for a writer to check what it wrote.
    const QList<QList<QList<Run>>> &cells() const { return m_cells; }

private:
    int m_columns = 0;
    QJsonArray m_rows;
    QJsonArray m_row;
    QList<QList<QList<Run>>> m_cells;
};

/**
 * The Markdown text with the delimiter row of every table that GitHub reads as no table
 * escaped, so that md4c reads its lines as the text of a paragraph too: a table's header
 * row has as many cells as its delimiter row, where md4c makes a table of the two anyway
 * and drops the header cells beyond the delimiter row's. `flags` are md4c's for the text.
 */
QByteArray withoutFalseTables(const QByteArray &source, unsigned flags);

} // namespace MarkdownReader
