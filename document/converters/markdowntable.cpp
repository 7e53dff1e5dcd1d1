// SPDX-License-Identifier: MIT
#include "document/converters/markdowntable.h"

#include "document/converters/markdownbuilder.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"

#include <QJsonDocument>

namespace MarkdownReader {

namespace {

const QChar LineSeparator(QChar::LineSeparator);

QJsonArray cellOps(const QList<Run> &runs, bool header)
{
    // A line break in a cell (written "<br>") parts two paragraphs of the cell; header
    // cells are bold, as the editor shows them.
    QJsonArray ops;
    for (Run run : runs) {
        if (run.isImage())
            continue;
        if (header)
            run.attributes |= Bold;
        const QJsonObject attributes = inlineAttributes(run);
        const QStringList pieces = run.text.split(LineSeparator);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
            if (!pieces.at(i).isEmpty())
                ops.append(textOp(pieces.at(i), attributes));
        }
    }
    return ops;
}

} // namespace

void TableReader::begin(int columns)
{
    m_columns = columns;
    m_rows = QJsonArray();
    m_cells.clear();
}

void TableReader::beginRow()
{
    m_row = QJsonArray();
    m_cells.append(QList<QList<Run>>());
}

void TableReader::addCell(const QList<Run> &runs, bool header)
{
    if (m_row.size() >= m_columns)
        return;
    m_row.append(cellOps(runs, header));
    m_cells.last().append(runs);
}

void TableReader::endRow()
{
    while (m_row.size() < m_columns)
        m_row.append(QJsonArray());
    m_rows.append(m_row);
}

QJsonObject TableReader::embedOp() const
{
    const QJsonObject table{{QLatin1String("cells"), m_rows}, {QLatin1String("hasHeader"), true}};
    return QJsonObject{
        {InsertKey,
         QJsonObject{{DeltaEmbed::TableKey, DeltaSerializer::toJsonText(QJsonDocument(table))}}}};
}

} // namespace MarkdownReader
