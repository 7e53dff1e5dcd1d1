// SPDX-License-Identifier: MIT
#include "widgets/notelist/noterows.h"

#include "storage/noterepository.h"
#include "widgets/notelist/notelistwidget.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Rows of row ids are read in pages of this many neighbours: a screen of rows at once.
constexpr qsizetype PageSize = 64;
// The summaries kept of rows of row ids: a few screens' worth; more are read again.
constexpr qsizetype MaxKept = 4096;

} // namespace

NoteRows::NoteRows(const QList<Note> &notes, NotebookNameResolver resolver)
    : m_resolver(std::move(resolver))
{
    // Each note becomes its summary once, here, so the rows never hold a body.
    m_records.reserve(notes.size());
    for (const Note &note : notes)
        m_records.append(NoteSummary::fromNote(note));
}

NoteRows::NoteRows(const QList<NoteSummary> &summaries, NotebookNameResolver resolver)
    : m_records(summaries), m_resolver(std::move(resolver))
{}

NoteRows::NoteRows(std::vector<qint64> rowIds, const NoteRepository *notes,
                   NotebookNameResolver resolver)
    : m_rowIds(std::move(rowIds)), m_notes(notes), m_resolver(std::move(resolver))
{}

qsizetype NoteRows::size() const
{
    // A non-null repository marks rows of row ids; the other two constructors leave it null.
    return m_notes ? qsizetype(m_rowIds.size()) : m_records.size();
}

qsizetype NoteRows::indexOf(const QString &noteId) const
{
    if (m_notes) {
        // An id the repository does not know gives -1 without scanning; otherwise the first row
        // holding that row id is found by a linear search.
        const std::optional<qint64> rowId = m_notes->rowIdOf(noteId);
        if (!rowId)
            return -1;
        const auto found = std::find(m_rowIds.cbegin(), m_rowIds.cend(), *rowId);
        return found == m_rowIds.cend() ? -1 : qsizetype(found - m_rowIds.cbegin());
    }
    // Linear scan: the first row with that id wins when a note is listed twice.
    for (qsizetype row = 0; row < m_records.size(); ++row) {
        if (m_records.at(row).id == noteId)
            return row;
    }
    return -1;
}

const NoteSummary *NoteRows::record(qsizetype row) const
{
    // Out of range, negative rows included, gives null, so data() answers an invalid value.
    if (row < 0 || row >= size())
        return nullptr;
    if (!m_notes)
        return &m_records.at(row);

    const qint64 rowId = m_rowIds[size_t(row)];
    auto read = m_read.constFind(rowId);
    if (read == m_read.cend()) {
        // The row's page: the rows around it are about to be painted too.
        const qsizetype first = row - row % PageSize;
        const qsizetype last = std::min(size(), first + PageSize);
        const std::vector<qint64> page(m_rowIds.cbegin() + first, m_rowIds.cbegin() + last);
        const QHash<qint64, NoteSummary> summaries = m_notes->summariesOfRows(page);
        // The whole cache is dropped before a page could push it past MaxKept: with 4050 kept,
        // 4050 + 64 > 4096, so it is cleared first.
        if (m_read.size() + PageSize > MaxKept)
            m_read.clear();
        for (const qint64 pageRowId : page)
            m_read.insert(pageRowId, summaries.value(pageRowId));
        // The lookup is repeated because the clear and the inserts may have invalidated the
        // earlier iterator; the row's id is always in the page just inserted.
        read = m_read.constFind(rowId);
    }
    return read->id.isEmpty() ? nullptr : &*read;
}

NoteRows::Titles NoteRows::titles(const NoteSummary &record)
{
    // Worked out afresh for each role asked; nothing is cached.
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
    // Without a resolver, every row shows no notebook name and nothing is cached.
    if (!m_resolver)
        return QString();
    auto known = m_notebookNames.constFind(notebookId);
    if (known == m_notebookNames.cend())
        known = m_notebookNames.insert(notebookId, m_resolver(notebookId));
    return *known;
}

QVariant NoteRows::data(qsizetype row, int role) const
{
    // A row that is out of range or whose note is gone answers every role, NoteIdRole included,
    // with an invalid value.
    const NoteSummary *note = record(row);
    if (!note)
        return QVariant();
    switch (role) {
    case NoteListWidget::NoteIdRole:
        return note->id;
    case NoteListWidget::TitleRole:
        return titles(*note).title;
    case NoteListWidget::PreviewRole:
        return titles(*note).preview;
    case NoteListWidget::UpdatedAtRole:
        return note->updatedAt;
    case NoteListWidget::NotebookNameRole:
        return notebookName(note->notebookId);
    case NoteListWidget::TitleWasEmptyRole:
        return titles(*note).titleWasEmpty;
    case NoteListWidget::SharedRole:
        return note->isShared;
    case NoteListWidget::SyncStatusRole:
        return int(note->syncStatus);
    default:
        return QVariant();
    }
}
