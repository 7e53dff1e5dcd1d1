// SPDX-License-Identifier: MIT
#include "widgets/notelist/notelistmodel.h"

#include "widgets/notelist/notedragformat.h"
#include "widgets/notelist/notelistwidget.h"

#include <QMimeData>

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent) {}

void NoteListModel::setRows(NoteRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The view asks for the index of every row, twice, when it lays out its rows after a rebuild:
// an index is made here without the base class's calls back into the model.
QModelIndex NoteListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_rows.size())
        return QModelIndex();
    return createIndex(row, 0);
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    return m_rows.data(index.row(), role);
}

Qt::ItemFlags NoteListModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList NoteListModel::mimeTypes() const
{
    return {QString::fromLatin1(NoteDragFormat::MimeType)};
}

QMimeData *NoteListModel::mimeData(const QModelIndexList &indexes) const
{
    const QString noteId =
        indexes.isEmpty() ? QString() : indexes.first().data(NoteListWidget::NoteIdRole).toString();
    // A row whose note is gone has nothing to drag.
    if (noteId.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(NoteDragFormat::MimeType), noteId.toUtf8());
    return data;
}

// A note dragged elsewhere may be moved there (to a notebook) or copied; the list itself
// never gives up its row (NoteListWidget::startDrag).
Qt::DropActions NoteListModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}
