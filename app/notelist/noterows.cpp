// SPDX-License-Identifier: MIT
#include "noterows.h"

#include "notelistwidget.h"

#include <QCoreApplication>

NoteRows::NoteRows(const QList<Note> &notes, NotebookNameResolver resolver)
    : m_resolver(std::move(resolver))
{
    // Reserved up front so the list does not regrow while the summaries are appended.
    m_records.reserve(notes.size());
    for (const Note &note : notes)
        m_records.append(NoteSummary::fromNote(note));
}

NoteRows::NoteRows(const QList<NoteSummary> &summaries, NotebookNameResolver resolver)
    : m_records(summaries), m_resolver(std::move(resolver))
{}

qsizetype NoteRows::indexOf(const QString &noteId) const
{
    // A linear scan that stops at the first match.
    for (qsizetype row = 0; row < m_records.size(); ++row) {
        if (m_records.at(row).id == noteId)
            return row;
    }
    return -1;
}

// Worked out on each call rather than stored: data() calls this separately for the title, preview
// and title-was-empty roles.
NoteRows::Titles NoteRows::titles(qsizetype row) const
{
    const NoteSummary &record = m_records.at(row);
    Titles titles{record.title, record.preview, false};
    // A note without a title of its own shows its preview in that place, or "Untitled".
    if (titles.title.isEmpty()) {
        titles.titleWasEmpty = true;
        titles.title = titles.preview.isEmpty()
                           ? QCoreApplication::translate("NoteListWidget", "Untitled")
                           : titles.preview;
        titles.preview.clear();
    }
    return titles;
}

QString NoteRows::notebookName(const QString &notebookId) const
{
    // With no resolver, the name is empty and nothing is cached.
    if (!m_resolver)
        return QString();
    auto known = m_notebookNames.constFind(notebookId);
    if (known == m_notebookNames.cend())
        known = m_notebookNames.insert(notebookId, m_resolver(notebookId));
    return *known;
}

QVariant NoteRows::data(qsizetype row, int role) const
{
    // Out of range, including -1 from indexOf, gives an invalid value instead of reaching at().
    if (row < 0 || row >= m_records.size())
        return QVariant();
    const NoteSummary &note = m_records.at(row);
    switch (role) {
    case NoteListWidget::NoteIdRole:
        return note.id;
    case NoteListWidget::TitleRole:
        return titles(row).title;
    case NoteListWidget::PreviewRole:
        return titles(row).preview;
    case NoteListWidget::UpdatedAtRole:
        return note.updatedAt;
    case NoteListWidget::NotebookNameRole:
        return notebookName(note.notebookId);
    case NoteListWidget::TitleWasEmptyRole:
        return titles(row).titleWasEmpty;
    case NoteListWidget::SharedRole:
        return note.isShared;
    case NoteListWidget::SyncStatusRole:
        // The status goes out as an int, the same as in NoteListWidget's rows.
        return int(note.syncStatus);
    default:
        return QVariant();
    }
}
