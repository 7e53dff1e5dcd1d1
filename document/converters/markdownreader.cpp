// SPDX-License-Identifier: MIT
#include "document/converters/markdownreader.h"

#include "document/converters/markdownbuilder.h"

namespace MarkdownReader {

namespace {

/// The text as md4c reads it: a NUL character is the replacement character, once.
QByteArray sourceOf(const QString &markdown)
{
    QByteArray utf8 = markdown.toUtf8();
    // The search avoids a copy when the text holds no NUL.
    if (utf8.contains('\0'))
        utf8.replace(QByteArrayView("\0", 1), QByteArrayView("\xEF\xBF\xBD"));
    return utf8;
}

} // namespace

void appendRun(QList<Run> &runs, const Run &run)
{
    // Images are never joined, so each image stays a run of its own.
    if (!runs.isEmpty() && !runs.last().isImage() && !run.isImage() &&
        runs.last().attributes == run.attributes && runs.last().link == run.link) {
        runs.last().text += run.text;
    } else {
        runs.append(run);
    }
}

QJsonArray readBody(const QString &markdown, bool *ok, ParseFunction parse)
{
    Builder builder(nullptr, parse);
    *ok = builder.parse(sourceOf(markdown), ReaderFlags);
    QJsonArray ops;
    if (*ok) {
        ops = builder.ops();
    } else {
        // The text as it is, line by line, rather than what was read of it.
        QString text = markdown;
        text.replace(QChar(0), QChar(QChar::ReplacementCharacter));
        // "\r\n" is replaced before a lone "\r"; the other order would turn "a\r\nb" into two line
        // ends.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
        // Each line gives an insert and a line end, so "a\nb" gives "a", "\n", "b", "\n". Empty
        // lines give only the line end.
        for (const QString &line : text.split(u'\n')) {
            if (!line.isEmpty())
                ops.append(QJsonObject{{InsertKey, line}});
            ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
        }
    }
    // A text with no lines still gives a body of one line end.
    return ops.isEmpty() ? QJsonArray{QJsonObject{{InsertKey, QStringLiteral("\n")}}} : ops;
}

QJsonArray read(const QString &markdown, bool *ok)
{
    bool parsed = false;
    const QJsonArray ops = readBody(markdown, &parsed);
    if (ok)
        *ok = parsed;
    return ops;
}

QList<Line> readLines(const QString &markdown)
{
    QList<Line> lines;
    Builder builder(&lines);
    if (!builder.parse(sourceOf(markdown), ReaderFlags))
        lines.clear();
    return lines;
}

} // namespace MarkdownReader
