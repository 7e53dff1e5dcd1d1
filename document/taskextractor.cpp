// SPDX-License-Identifier: MIT
#include "document/taskextractor.h"

#include "storage/todolines.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

QString taskId(const QString &noteId, int lineIndex, const QString &text)
{
    const QByteArray digest =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    return QStringLiteral("%1_%2_%3").arg(noteId).arg(lineIndex).arg(QString::fromLatin1(digest));
}

} // namespace

QList<Task> TaskExtractor::extract(const QString &noteId, const QString &body,
                                   const QDateTime &noteUpdatedAt)
{
    // The lines are found where the store finds them when it keeps a body's to-dos.
    const QList<TodoLine> lines = TodoLines::read(body);
    QList<Task> tasks;
    // A body with no to-do lines returns here, before reserving space or reading the clock.
    if (lines.isEmpty())
        return tasks;
    tasks.reserve(lines.size());
    // The clock is read once, so every task from one call has the same extractedAt.
    const QDateTime extractedAt = QDateTime::currentDateTimeUtc();
    for (const TodoLine &line : lines) {
        Task task;
        task.noteId = noteId;
        task.text = line.text;
        task.isCompleted = line.isCompleted;
        task.source = line.source;
        task.lineIndex = line.lineIndex;
        task.charOffset = line.charOffset;
        task.extractedAt = extractedAt;
        task.noteUpdatedAt = noteUpdatedAt;
        // The id is built from the same text stored in task.text.
        task.id = taskId(noteId, line.lineIndex, line.text);
        tasks.append(task);
    }
    return tasks;
}
