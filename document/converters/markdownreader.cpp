// SPDX-License-Identifier: MIT
#include "document/converters/markdownreader.h"

#include "document/converters/markdownbuilder.h"

namespace MarkdownReader {

void appendRun(QList<Run> &runs, const Run &run)
{
    if (!runs.isEmpty() && !runs.last().isImage() && !run.isImage() &&
        runs.last().attributes == run.attributes && runs.last().link == run.link) {
        runs.last().text += run.text;
    } else {
        runs.append(run);
    }
}

QJsonArray read(const QString &markdown)
{
    Builder builder;
    builder.parse(markdown.toUtf8(), ReaderFlags);
    const QJsonArray ops = builder.ops();
    return ops.isEmpty() ? QJsonArray{QJsonObject{{InsertKey, QStringLiteral("\n")}}} : ops;
}

QList<Line> readLines(const QString &markdown)
{
    QList<Line> lines;
    Builder builder(&lines);
    builder.parse(markdown.toUtf8(), ReaderFlags);
    return lines;
}

} // namespace MarkdownReader
