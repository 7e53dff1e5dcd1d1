// SPDX-License-Identifier: MIT
#include "exportservice.h"

#include "bodytext.h"
#include "deltaconverter.h"

#include <QJsonArray>

QString ExportService::convertBody(const QString &body, ExportService::Format format)
{
    if (body.isEmpty())
        return QString();

    const std::optional<QJsonArray> ops = BodyText::operations(body);
    if (!ops)
        return body;

    switch (format) {
    case Markdown:
        return DeltaConverter::toMarkdown(*ops);
    case Html:
    case Pdf:
        return DeltaConverter::toHtml(*ops);
    case PlainText:
        break;
    }
    return DeltaConverter::toPlainText(*ops);
}
