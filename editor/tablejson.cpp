// SPDX-License-Identifier: MIT
#include "tablejson.h"

#include "deltaformatproperty.h"
#include "deltaserializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextTable>

namespace TableJson {

QString text(const QTextTable *table)
{
    QJsonArray rows;
    for (int row = 0; row < table->rows(); ++row) {
        QJsonArray cells;
        for (int column = 0; column < table->columns(); ++column)
            cells.append(DeltaSerializer::serializeCell(table->cellAt(row, column)));
        rows.append(cells);
    }
    const QJsonObject object{{QStringLiteral("cells"), rows},
                             {QStringLiteral("hasHeader"), table->format().headerRowCount() > 0}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject attributes(const QTextTable *table)
{
    const QVariant value = table->format().property(DeltaFormatProperty::EmbedAttributes);
    return value.isValid() ? value.toJsonObject() : QJsonObject();
}

} // namespace TableJson
