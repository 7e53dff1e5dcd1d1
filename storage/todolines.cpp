// SPDX-License-Identifier: MIT
#include "storage/todolines.h"

#include "storage/bodytext.h"

#include <QJsonArray>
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

// The to-do of one finished line, if it is one: its text is left empty otherwise.
TodoLine todoOfLine(const QString &lineText, const QJsonObject &lineAttributes)
{
    TodoLine todo;
    const QString list = lineAttributes.value(QLatin1String("list")).toString();
    if (list == QLatin1String("checked") || list == QLatin1String("unchecked")) {
        todo.source = TodoLine::ChecklistLine;
        todo.text = lineText.trimmed();
        todo.isCompleted = list == QLatin1String("checked");
        return todo;
    }

    const QString trimmed = lineText.trimmed();
    // Every pattern starts with a hyphen or a "t": most lines are none of them.
    if (trimmed.isEmpty())
        return todo;
    const QChar first = trimmed.front();
    if (first == QLatin1Char('-')) {
        const QRegularExpressionMatch done = donePattern().match(trimmed);
        const QRegularExpressionMatch open =
            done.hasMatch() ? QRegularExpressionMatch() : openPattern().match(trimmed);
        if (done.hasMatch() || open.hasMatch()) {
            todo.source = TodoLine::CheckboxText;
            todo.text = (done.hasMatch() ? done : open).captured(1).trimmed();
            todo.isCompleted = done.hasMatch();
        }
        return todo;
    }
    if (first == QLatin1Char('t') || first == QLatin1Char('T')) {
        const QRegularExpressionMatch match = todoPattern().match(trimmed);
        if (match.hasMatch()) {
            todo.source = TodoLine::TodoText;
            todo.text = match.captured(1).trimmed();
        }
    }
    return todo;
}

} // namespace

bool TodoLines::mayHoldTodos(const QString &body)
{
    if (body.contains(QLatin1String("checked")) || body.contains(QLatin1String("\\u")) ||
        body.contains(QLatin1String("todo:"), Qt::CaseInsensitive))
        return true;
    // A check box written as text holds a bracket; the body's own array opens with one.
    const qsizetype opening = body.indexOf(QLatin1Char('['));
    return opening >= 0 && body.indexOf(QLatin1Char('['), opening + 1) >= 0;
}

QList<TodoLine> TodoLines::read(const QString &body)
{
    QList<TodoLine> todos;
    if (!mayHoldTodos(body))
        return todos;
    const std::optional<QJsonArray> operations = BodyText::operations(body);
    if (!operations)
        return todos;

    QString lineText;
    int lineIndex = 0;
    int position = 0;
    // Where the line starts: an embed inside a line moves the position, not the start.
    int lineStart = 0;
    for (const QJsonValue &value : *operations) {
        // Elements that are not objects are no operations; "retain" and "delete" and
        // inserts of anything but a text or an object add nothing.
        if (!value.isObject())
            continue;
        const QJsonObject operation = value.toObject();
        const QJsonValue insert = operation.value(QLatin1String("insert"));
        if (insert.isObject()) {
            ++position;
            continue;
        }
        if (!insert.isString())
            continue;
        const QString text = insert.toString();
        qsizetype from = 0;
        for (qsizetype lineFeed = text.indexOf(QLatin1Char('\n')); lineFeed >= 0;
             lineFeed = text.indexOf(QLatin1Char('\n'), from)) {
            lineText += QStringView(text).mid(from, lineFeed - from);
            position += int(lineFeed - from);
            // The attributes of the operation that holds the line feed are the line's.
            TodoLine todo =
                todoOfLine(lineText, operation.value(QLatin1String("attributes")).toObject());
            if (!todo.text.isEmpty()) {
                todo.lineIndex = lineIndex;
                todo.charOffset = lineStart;
                todos.append(todo);
            }
            lineText.clear();
            ++lineIndex;
            ++position;
            lineStart = position;
            from = lineFeed + 1;
        }
        lineText += QStringView(text).mid(from);
        position += int(text.size() - from);
    }
    return todos;
}
