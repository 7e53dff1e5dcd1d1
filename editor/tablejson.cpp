// SPDX-License-Identifier: MIT
#include "editor/tablejson.h"

#include "document/deltaformatproperty.h"
#include "document/deltaserializer.h"

#include <QTextTable>

namespace TableJson {

QString text(const QTextTable *table)
{
    // The header flag passed to the serializer is true when the table format declares at least one
    // header row.
    return DeltaSerializer::serializeTable(table, table->format().headerRowCount() > 0);
}

QJsonObject attributes(const QTextTable *table)
{
    const QVariant value = table->format().property(DeltaFormatProperty::EmbedAttributes);
    // A table that carries no embed attributes yields an empty object.
    return value.isValid() ? value.toJsonObject() : QJsonObject();
}

} // namespace TableJson
