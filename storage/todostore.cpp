// SPDX-License-Identifier: MIT
#include "storage/todostore.h"

#include "storage/bodytext.h"
#include "storage/dateutil.h"
#include "storage/listorder.h"
#include "storage/readconnection.h"
#include "storage/rowcursor.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace {

// all() reads the columns by index: 0 rowid, 1 updated_at, 2 id, 3 is_shared; it walks the rows in
// the order ListOrder builds from the times, not in the order they arrive.
const char ListedSql[] = "SELECT rowid, updated_at, id, is_shared FROM notes "
                         "WHERE deleted_at IS NULL ORDER BY updated_at DESC";
// The same list read a screen at a time: equal times are settled by row id in the statement.
const char FirstListedSql[] = "SELECT rowid, updated_at, id, is_shared FROM notes "
                              "WHERE deleted_at IS NULL ORDER BY updated_at DESC, rowid ASC";
// The last column is 1 for a note outside the trash and 0 for one in it; ofNotes() skips the
// latter.
const char NoteByIdSql[] =
    "SELECT rowid, updated_at, is_shared, deleted_at IS NULL FROM notes WHERE id = ?";
const char TodosOfNoteSql[] = "SELECT line_index, source, is_completed, text FROM note_todos "
                              "WHERE note_rowid = ? ORDER BY line_index";
const char AllTodosSql[] =
    "SELECT note_rowid, line_index, source, is_completed, text FROM note_todos";
// A row here means the note's to-dos are kept in note_todos, even when it has none; without one,
// the body is read.
const char IsScannedSql[] = "SELECT 1 FROM note_todo_scans WHERE note_rowid = ?";
const char AllScansSql[] = "SELECT note_rowid FROM note_todo_scans";
const char TitleSql[] = "SELECT title FROM note_summaries WHERE note_rowid = ?";
const char AllTitlesSql[] = "SELECT note_rowid, title FROM note_summaries";
const char PermissionSql[] = "SELECT permission FROM notes WHERE rowid = ?";
// The shared notes found in the lists' covering index, and only their rows read: a walk of
// the notes themselves would read every body.
const char SharedPermissionsSql[] =
    "SELECT rowid, permission FROM notes WHERE rowid IN "
    "(SELECT rowid FROM notes WHERE deleted_at IS NULL AND is_shared <> 0)";
const char BodySql[] = "SELECT body FROM notes WHERE rowid = ?";
// By note id for ofNotes(), which is given ids; the row-id form joins to notes, so a setting whose
// note has no row drops out.
const char LeftOutIdsSql[] = "SELECT note_id FROM note_task_settings WHERE include_in_todos = 0";
const char LeftOutRowIdsSql[] =
    "SELECT notes.rowid FROM note_task_settings JOIN notes "
    "ON notes.id = note_task_settings.note_id WHERE note_task_settings.include_in_todos = 0";

// An updated_at that parses in neither form gives 0, which listedBefore() puts after every note
// with a real time.
qint64 msecsOf(QByteArrayView storedTime)
{
    if (const std::optional<qint64> msecs = DateUtil::storedFormMSecsOfUtf8(storedTime))
        return *msecs;
    const QDateTime time = DateUtil::fromIso(QString::fromUtf8(storedTime));
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

/// Note::canEdit() of a note with that permission.
bool mayEdit(bool isShared, const QString &permission)
{
    // An unshared note is editable whatever the permission; a shared one only with "edit", so a
    // shared note with no permission read (empty) is not.
    return !isShared || permission == QLatin1String("edit");
}

// Reads four consecutive columns from firstColumn; charOffset is not stored, so it stays 0.
TodoLine todoOfRow(const RowCursor &query, int firstColumn)
{
    TodoLine todo;
    todo.lineIndex = int(query.integer(firstColumn));
    todo.source = int(query.integer(firstColumn + 1));
    todo.isCompleted = query.integer(firstColumn + 2) != 0;
    todo.text = query.text(firstColumn + 3);
    return todo;
}

/// The list's order: latest updated first, equal times by row id.
bool listedBefore(const NoteTodos &a, const NoteTodos &b)
{
    // For example, two notes updated in the same millisecond with row ids 3 and 7 give 3 first,
    // matching FirstListedSql's "rowid ASC".
    return a.updatedMs != b.updatedMs ? a.updatedMs > b.updatedMs : a.rowId < b.rowId;
}

} // namespace

TodoStore::TodoStore(const ReadConnection &connection)
    : m_connection(connection.handle()), m_bytesAreUtf8(connection.isUtf8())
{}

// A set m_database is preferred; otherwise the handle and UTF-8 flag taken from the ReadConnection
// are used.
std::unique_ptr<RowCursor> TodoStore::cursor(const char *sql, const QVariantList &values) const
{
    if (m_database)
        return std::make_unique<RowCursor>(m_database, QLatin1String(sql), values);
    return std::make_unique<RowCursor>(m_connection, m_bytesAreUtf8, QLatin1String(sql), values);
}

QSet<QString> TodoStore::leftOutIds() const
{
    QSet<QString> ids;
    const auto query = cursor(LeftOutIdsSql);
    while (query->next())
        ids.insert(query->text(0));
    return ids;
}

QSet<qint64> TodoStore::leftOutRowIds() const
{
    QSet<qint64> rowIds;
    const auto query = cursor(LeftOutRowIdsSql);
    while (query->next())
        rowIds.insert(query->integer(0));
    return rowIds;
}

QString TodoStore::bodyOf(qint64 rowId) const
{
    const auto query = cursor(BodySql, {rowId});
    return query->next() ? query->text(0) : QString();
}

// Fills `note` from `listed` and its to-dos; false when reading the stored to-dos failed or the
// note has none, and the caller then leaves the note out.
bool TodoStore::complete(const Listed &listed, NoteTodos &note) const
{
    note.rowId = listed.rowId;
    note.noteId = listed.noteId;
    note.updatedMs = listed.updatedMs;
    note.todos.clear();

    // A note whose to-dos are not stored is read from its body.
    QString body;
    const bool scanned = cursor(IsScannedSql, {listed.rowId})->next();
    if (scanned) {
        const auto todos = cursor(TodosOfNoteSql, {listed.rowId});
        while (todos->next())
            note.todos.append(todoOfRow(*todos, 0));
        // A failed read drops the note rather than listing part of its to-dos.
        if (todos->hasFailed())
            return false;
    } else {
        body = bodyOf(listed.rowId);
        note.todos = TodoLines::read(body);
    }
    if (note.todos.isEmpty())
        return false;

    const auto title = cursor(TitleSql, {listed.rowId});
    if (title->next()) {
        note.title = title->text(0);
    } else {
        // The body is still null only when stored to-dos were used, so a note read from its body
        // is not read twice.
        if (body.isNull())
            body = bodyOf(listed.rowId);
        note.title = BodyText::title(body);
    }
    QString permission;
    if (listed.isShared) {
        const auto query = cursor(PermissionSql, {listed.rowId});
        if (query->next())
            permission = query->text(0);
    }
    note.canEdit = mayEdit(listed.isShared, permission);
    return true;
}

// Takes notes in list order until `count` to-dos are counted; the last note is taken whole, so
// more may come back. Left-out notes and notes without to-dos count nothing.
std::vector<NoteTodos> TodoStore::first(int count, bool countCompleted, bool *complete) const
{
    std::vector<NoteTodos> notes;
    const QSet<qint64> leftOut = leftOutRowIds();
    const auto query = cursor(FirstListedSql);
    int counted = 0;
    while (counted < count) {
        if (!query->next()) {
            *complete = !query->hasFailed();
            return notes;
        }
        Listed listed;
        listed.rowId = query->integer(0);
        listed.updatedMs = msecsOf(query->utf8(1));
        listed.noteId = query->text(2);
        listed.isShared = query->integer(3) != 0;
        NoteTodos note;
        if (leftOut.contains(listed.rowId) || !this->complete(listed, note))
            continue;
        for (const TodoLine &todo : std::as_const(note.todos))
            counted += countCompleted || !todo.isCompleted ? 1 : 0;
        notes.push_back(std::move(note));
    }
    // Only the end of the list tells that there is nothing more.
    *complete = !query->next() && !query->hasFailed();
    // With `count` reached, *complete is true only when no further row exists and the cursor has
    // not failed.
    return notes;
}

std::vector<NoteTodos> TodoStore::ofNotes(const QStringList &ids) const
{
    std::vector<NoteTodos> notes;
    const QSet<QString> leftOut = leftOutIds();
    for (const QString &id : ids) {
        if (leftOut.contains(id))
            continue;
        const auto query = cursor(NoteByIdSql, {id});
        // An unknown id, or one in the trash (last column 0), is skipped.
        if (!query->next() || query->integer(3) == 0)
            continue;
        Listed listed;
        listed.rowId = query->integer(0);
        listed.noteId = id;
        listed.updatedMs = msecsOf(query->utf8(1));
        listed.isShared = query->integer(2) != 0;
        NoteTodos note;
        if (complete(listed, note))
            notes.push_back(std::move(note));
    }
    // `ids` come in any order, so the notes are put into list order.
    std::sort(notes.begin(), notes.end(), listedBefore);
    return notes;
}

std::vector<NoteTodos> TodoStore::all(bool *ok) const
{
    bool fine = true;
    // One failed walk makes *ok false, yet the other walks still run and whatever was read is
    // returned.
    const auto check = [&fine](const RowCursor &query) {
        fine = fine && !query.hasFailed();
    };
    const QSet<qint64> leftOut = leftOutRowIds();

    // The notes outside the trash in list order, read from the note lists' covering index.
    std::vector<Listed> read;
    ListOrder order(ListOrder::Key::LatestFirst);
    {
        const auto query = cursor(ListedSql);
        while (query->next()) {
            Listed listed;
            listed.rowId = query->integer(0);
            const QByteArrayView time = query->utf8(1);
            order.addTime(listed.rowId, time);
            listed.updatedMs = msecsOf(time);
            listed.noteId = query->text(2);
            listed.isShared = query->integer(3) != 0;
            read.push_back(std::move(listed));
        }
        check(*query);
    }

    // Every stored to-do, and which notes have theirs stored, each in one walk.
    QHash<qint64, QList<TodoLine>> todos;
    {
        // Rows of trashed or left-out notes may land here too; they are dropped below, since only
        // listed notes that are not left out are walked.
        const auto query = cursor(AllTodosSql);
        while (query->next())
            todos[query->integer(0)].append(todoOfRow(*query, 1));
        check(*query);
    }
    QSet<qint64> scanned;
    scanned.reserve(qsizetype(read.size()));
    {
        const auto query = cursor(AllScansSql);
        while (query->next())
            scanned.insert(query->integer(0));
        check(*query);
    }
    // A note whose to-dos are not stored has them read from its body.
    QHash<qint64, QString> bodies;
    // The body of each note read here is kept, so a note without a summary gets its title without
    // a second read.
    for (const Listed &listed : read) {
        if (scanned.contains(listed.rowId) || leftOut.contains(listed.rowId))
            continue;
        QString body = bodyOf(listed.rowId);
        QList<TodoLine> lines = TodoLines::read(body);
        if (lines.isEmpty())
            continue;
        todos.insert(listed.rowId, std::move(lines));
        bodies.insert(listed.rowId, std::move(body));
    }

    QHash<qint64, QString> titles;
    titles.reserve(todos.size());
    {
        const auto query = cursor(AllTitlesSql);
        while (query->next()) {
            const qint64 rowId = query->integer(0);
            // Only notes with to-dos need a title, so the other summaries are skipped.
            if (todos.contains(rowId))
                titles.insert(rowId, query->text(1));
        }
        check(*query);
    }
    QHash<qint64, QString> permissions;
    {
        const auto query = cursor(SharedPermissionsSql);
        while (query->next())
            permissions.insert(query->integer(0), query->text(1));
        check(*query);
    }

    std::vector<NoteTodos> notes;
    notes.reserve(size_t(todos.size()));
    // positions() gives indexes into `read` in list order.
    for (const size_t position : order.positions()) {
        const Listed &listed = read[position];
        if (leftOut.contains(listed.rowId))
            continue;
        const auto found = todos.find(listed.rowId);
        // An empty list counts as no to-dos.
        if (found == todos.end() || found->isEmpty())
            continue;
        NoteTodos note;
        note.rowId = listed.rowId;
        note.noteId = listed.noteId;
        note.updatedMs = listed.updatedMs;
        note.todos = std::move(*found);
        const auto title = titles.constFind(listed.rowId);
        if (title != titles.constEnd()) {
            note.title = *title;
        } else {
            const auto body = bodies.constFind(listed.rowId);
            // The kept body serves when the note was read from it; a note whose to-dos were stored
            // but which has no summary has its body read now.
            note.title = BodyText::title(body != bodies.constEnd() ? *body : bodyOf(listed.rowId));
        }
        // A note missing from `permissions` gets an empty text, which mayEdit() allows only for an
        // unshared note.
        note.canEdit = mayEdit(listed.isShared, permissions.value(listed.rowId));
        notes.push_back(std::move(note));
    }
    // `ok` may be null when the caller does not need to know about failures.
    if (ok)
        *ok = fine;
    return notes;
}
