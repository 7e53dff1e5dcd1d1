// SPDX-License-Identifier: MIT
#include "tests/widgets/notelist/notelisttestcase.h"

#include "document/editortheme.h"
#include "storage/uuidgenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace NotesTest {

QString bodyOf(const QString &text)
{
    // The body is a compact JSON array holding one object whose "insert" value is the text, for
    // example [{"insert":"Hi\n"}].
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("insert"), text}}})
            .toJson(QJsonDocument::Compact));
}

Note makeNote(const QString &id, const QString &text)
{
    Note note;
    note.id = id;
    note.body = bodyOf(text);
    // A fixed UTC time keeps every note's update time the same on each run and machine.
    note.updatedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
    return note;
}

QList<Note> notesWithIds(const QStringList &ids)
{
    QList<Note> notes;
    for (const QString &id : ids)
        notes << makeNote(id);
    return notes;
}

bool StoredNotes::fill(int count)
{
    // Fails at once if the storage fixture did not get its database ready.
    if (!storage.isReady())
        return false;
    repository = std::make_unique<NoteRepository>(storage.database());
    for (int i = 0; i < count; ++i) {
        Note note = makeNote(UuidGenerator::create(), QStringLiteral("Note %1\n").arg(i));
        // Creation and modification times are set equal to the fixed update time.
        note.createdAt = note.modifiedAt = note.updatedAt;
        // A failed insert or a missing row id ends the fill with false; notes inserted before it
        // stay, and ids and rows hold only the successful ones, in insertion order.
        const std::optional<qint64> rowId =
            repository->insert(note) ? repository->rowIdOf(note.id) : std::nullopt;
        if (!rowId)
            return false;
        ids << note.id;
        rows.push_back(*rowId);
    }
    return true;
}

QList<QVariantList> rowsOf(const NoteListWidget &list)
{
    QList<QVariantList> rows;
    for (int row = 0; row < list.count(); ++row) {
        QVariantList roles;
        // Reads every integer role from NoteIdRole to SyncStatusRole inclusive, for one column-0
        // index per row.
        for (int role = NoteListWidget::NoteIdRole; role <= NoteListWidget::SyncStatusRole; ++role)
            roles << list.model()->index(row, 0).data(role);
        rows << roles;
    }
    return rows;
}

void NoteListTestCase::init()
{
    m_list = std::make_unique<NoteListWidget>();
    m_list->resize(360, 600);
}

void NoteListTestCase::cleanup()
{
    m_list.reset();
    // A body size of 0 restores the default, which metrics shows to be 16 px.
    EditorTheme::setBodyPixelSize(0);
}

} // namespace NotesTest
