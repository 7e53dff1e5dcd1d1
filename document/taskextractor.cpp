// SPDX-License-Identifier: MIT
#include "document/taskextractor.h"

#include "document/deltaparser.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QRegularExpression &donePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^-\\s*\\[x\\]\\s*(.+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &openPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^-\\s*\\[\\s*\\]\\s*(.+)"));
    return pattern;
}

const QRegularExpression &todoPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^TODO:\\s*(.+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString taskId(const QString &noteId, int lineIndex, const QString &text)
{
    const QByteArray digest =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    return QStringLiteral("%1_%2_%3").arg(noteId).arg(lineIndex).arg(QString::fromLatin1(digest));
}

// The item of one finished line, if it is one: text left empty otherwise.
Task taskOfLine(const QString &lineText, const QJsonObject &lineAttributes)
{
    Task task;
    const QString list = lineAttributes.value(QLatin1String("list")).toString();
    if (list == QLatin1String("checked") || list == QLatin1String("unchecked")) {
        task.source = Task::ChecklistLine;
        task.text = lineText.trimmed();
        task.isCompleted = list == QLatin1String("checked");
        return task;
    }

    const QString trimmed = lineText.trimmed();
    const QRegularExpressionMatch done = donePattern().match(trimmed);
    const QRegularExpressionMatch open =
        done.hasMatch() ? QRegularExpressionMatch() : openPattern().match(trimmed);
    if (done.hasMatch() || open.hasMatch()) {
        task.source = Task::CheckboxText;
        task.text = (done.hasMatch() ? done : open).captured(1).trimmed();
        task.isCompleted = done.hasMatch();
        return task;
    }
    const QRegularExpressionMatch todo = todoPattern().match(trimmed);
    if (todo.hasMatch()) {
        task.source = Task::TodoLine;
        task.text = todo.captured(1).trimmed();
    }
    return task;
}

} // namespace

QList<Task> TaskExtractor::extract(const QString &noteId, const QString &body,
                                   const QDateTime &noteUpdatedAt)
{
    QList<Task> tasks;
    const QList<DeltaOp> ops = DeltaParser::parse(body);
    if (ops.isEmpty())
        return tasks;

    const QDateTime extractedAt = QDateTime::currentDateTimeUtc();
    QString lineText;
    int lineIndex = 0;
    int position = 0;
    int lineStart = 0;
    for (const DeltaOp &op : ops) {
        if (op.type == DeltaOp::InsertEmbed) {
            ++position;
            continue;
        }
        if (op.type != DeltaOp::InsertText)
            continue;
        for (const QChar ch : op.text) {
            if (ch != QLatin1Char('\n')) {
                lineText += ch;
                ++position;
                continue;
            }
            Task task = taskOfLine(lineText, op.attributes);
            if (!task.text.isEmpty()) {
                task.noteId = noteId;
                task.lineIndex = lineIndex;
                task.charOffset = lineStart;
                task.extractedAt = extractedAt;
                task.noteUpdatedAt = noteUpdatedAt;
                task.id = taskId(noteId, lineIndex, task.text);
                tasks.append(task);
            }
            lineText.clear();
            ++lineIndex;
            ++position;
            lineStart = position;
        }
    }
    return tasks;
}
