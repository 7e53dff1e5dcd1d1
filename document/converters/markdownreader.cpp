// SPDX-License-Identifier: MIT
#include "document/converters/markdownreader.h"

#include "document/converters/markdownbuilder.h"

namespace MarkdownReader {

namespace {

/// The text as md4c reads it: a NUL character is the replacement character, once.
QByteArray sourceOf(QString markdown)
{
    markdown.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    return markdown.toUtf8();
}

} // namespace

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
    builder.parse(sourceOf(markdown), ReaderFlags);
    const QJsonArray ops = builder.ops();
    return ops.isEmpty() ? QJsonArray{QJsonObject{{InsertKey, QStringLiteral("\n")}}} : ops;
}

QList<Line> readLines(const QString &markdown)
{
    QList<Line> lines;
    Builder builder(&lines);
    builder.parse(sourceOf(markdown), ReaderFlags);
    return lines;
}

} // namespace MarkdownReader
