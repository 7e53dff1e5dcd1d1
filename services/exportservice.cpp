// SPDX-License-Identifier: MIT
#include "exportservice.h"

#include "deltaconverter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QString ExportService::convertBody(const QString &body, ExportService::Format format)
{
    if (body.isEmpty())
        return QString();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return body;

    const QJsonArray ops = document.array();
    switch (format) {
    case Markdown:
        return DeltaConverter::toMarkdown(ops);
    case Html:
    case Pdf:
        return DeltaConverter::toHtml(ops);
    case PlainText:
        break;
    }
    return DeltaConverter::toPlainText(ops);
}
