// SPDX-License-Identifier: MIT
// Helpers shared by the editor's tests: note bodies written op by op, a data
// directory with a database, a note and its attachments, and small editing
// steps. Header-only: each test executable compiles what it uses.
#pragma once

#include "editor/noteeditor.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/note.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/support/temporarydatadir.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>

#include <memory>

namespace EditorTesting {

inline QJsonObject text(const QString &insert, const QJsonObject &attributes = QJsonObject())
{
    QJsonObject op{{QStringLiteral("insert"), insert}};
    if (!attributes.isEmpty())
        op.insert(QStringLiteral("attributes"), attributes);
    return op;
}

/// The line end of a line with the given line attributes.
inline QJsonObject lineEnd(const QJsonObject &attributes = QJsonObject())
{
    return text(QStringLiteral("\n"), attributes);
}

inline QJsonObject embed(const QString &key, const QString &value)
{
    return QJsonObject{{QStringLiteral("insert"), QJsonObject{{key, value}}}};
}

inline QJsonObject attachment(const QString &id)
{
    return embed(QStringLiteral("zentrio-notes-attachment"),
                 QStringLiteral("zentrio-notes://attachment/") + id);
}

inline QJsonObject divider()
{
    return embed(QStringLiteral("divider"), QStringLiteral("hr"));
}

/// A "table" embed; each cell is plain text (empty text: an empty cell).
inline QJsonObject table(const QList<QStringList> &rows, bool hasHeader)
{
    QJsonArray cells;
    for (const QStringList &row : rows) {
        QJsonArray cellRow;
        for (const QString &cell : row) {
            QJsonArray ops;
            if (!cell.isEmpty()) {
                QJsonObject attributes;
                if (hasHeader && cells.isEmpty())
                    attributes.insert(QStringLiteral("bold"), true);
                ops.append(text(cell, attributes));
            }
            cellRow.append(ops);
        }
        cells.append(cellRow);
    }
    const QJsonObject object{{QStringLiteral("cells"), cells},
                             {QStringLiteral("hasHeader"), hasHeader}};
    return embed(QStringLiteral("table"),
                 QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

inline QString body(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

/// Lines of plain text, each with its line end.
inline QString plainBody(const QStringList &lines)
{
    QJsonArray ops;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            ops.append(text(line));
        ops.append(lineEnd());
    }
    return body(ops);
}

inline QJsonObject attrs(const QString &key, const QJsonValue &value)
{
    return QJsonObject{{key, value}};
}

inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Writes a file of these bytes into the folder and returns its path.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

/// Puts the caret at a document position (with an optional selection end).
inline void placeCaret(NoteEditor &editor, int position, int selectionEnd = -1)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    if (selectionEnd >= 0)
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

/// Selects whole lines [first, last] including the last line's end.
inline void selectLines(NoteEditor &editor, int first, int last)
{
    const QTextBlock start = editor.document()->findBlockByNumber(first);
    const QTextBlock end = editor.document()->findBlockByNumber(last + 1);
    placeCaret(editor, start.position(),
               end.isValid() ? end.position() : editor.document()->characterCount() - 1);
}

/// An editor with the protected mime hooks opened to the tests of paste, drop and copy.
class MimeEditor : public NoteEditor
{
public:
    using NoteEditor::canInsertFromMimeData;
    using NoteEditor::createMimeDataFromSelection;
    using NoteEditor::insertFromMimeData;
};

/// Puts the caret into a block (by number) at a column.
inline void placeCaretInBlock(NoteEditor &editor, int blockNumber, int column = 0)
{
    const QTextBlock block = editor.document()->findBlockByNumber(blockNumber);
    placeCaret(editor, block.position() + column);
}

/// The viewport point in the middle of the character at a document position.
inline QPoint pointOf(NoteEditor &editor, int position)
{
    QTextCursor left(editor.document());
    left.setPosition(position);
    QTextCursor right(editor.document());
    right.setPosition(position + 1);
    const QRect a = editor.cursorRect(left);
    const QRect b = editor.cursorRect(right);
    if (b.top() != a.top() || b.left() <= a.left())
        return a.center() + QPoint(2, 0);
    return QPoint((a.left() + b.left()) / 2, a.center().y());
}

/// Runs `answer` on the next modal dialog as soon as it shows, from inside
/// the dialog's own event loop (for dialogs a command runs with exec()).
inline void answerNextDialog(std::function<void(QDialog *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

/// The viewport point of the caret position itself (for drops and clicks
/// that must land between two characters).
inline QPoint caretPoint(NoteEditor &editor, int position)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    return editor.cursorRect(cursor).center();
}

/**
 * A data directory with a migrated database, an attachment repository, one
 * note ("note-1") and a private runtime folder for opened attachments.
 */
class Storage
{
public:
    Storage()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        m_database = std::make_unique<Database>();
        QVERIFY(m_database->open(Platform::databasePath()));
        QVERIFY(m_database->runMigrations());
        repository = std::make_unique<AttachmentRepository>(m_database.get());
        addNote(QStringLiteral("note-1"));
    }
    ~Storage()
    {
        repository.reset();
        m_database.reset();
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }

    void addNote(const QString &id)
    {
        Note note;
        note.id = id;
        note.body = QStringLiteral("[{\"insert\":\"\\n\"}]");
        note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(NoteRepository(m_database.get()).insert(note));
    }

    bool addAttachment(const QString &id, const QString &fileName, const QString &mimeType,
                       const QByteArray &bytes, const QString &noteId = QStringLiteral("note-1"))
    {
        Attachment record;
        record.id = id;
        record.noteId = noteId;
        record.filename = fileName;
        record.mimeType = mimeType;
        record.sizeBytes = bytes.size();
        record.createdAt = QDateTime::currentDateTimeUtc();
        return repository->insert(record) && (bytes.isEmpty() || repository->saveFile(id, bytes));
    }

    QString runtimePath() const { return m_runtime.path(); }
    QString dataPath() const { return m_dataDir.path(); }

    std::unique_ptr<AttachmentRepository> repository;

private:
    NotesTest::TemporaryDataDir m_dataDir;
    QTemporaryDir m_runtime;
    QByteArray m_previousRuntime;
    std::unique_ptr<Database> m_database;
};

} // namespace EditorTesting
