// SPDX-License-Identifier: MIT
#include "document/converters/deltaconverter.h"

#include "document/deltaop.h"
#include "document/deltaparser.h"
#include "storage/bodytext.h"

#include <QJsonArray>

#include <optional>

QString DeltaConverter::toPlainText(const QJsonArray &ops)
{
    QString text;
    for (const DeltaOp &op : DeltaParser::parse(ops)) {
        // Only text inserts contribute, so embeds such as attachments add nothing and line feeds
        // come through as they stand in the text.
        if (op.type == DeltaOp::InsertText)
            text += op.text;
    }
    return text;
}

QString DeltaConverter::toPlainText(const QString &body)
{
    if (body.isEmpty())
        return QString();
    const std::optional<QJsonArray> ops = BodyText::operations(body);
    // A body that does not parse as operations is taken to be plain text already.
    if (!ops)
        return body;
    return toPlainText(*ops);
}
