// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/notelist/noterows.h"

#include <QAbstractListModel>

/**
 * The rows of a note list as an item model: one row per entry of its NoteRows, whose roles
 * it answers (NoteListWidget::Role). It keeps nothing of its own per row, so a list of row
 * ids costs its row ids; a new set of rows replaces the old one in one model reset. Rows are
 * selectable and dragged as their note id (NoteDragFormat).
 */
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit NoteListModel(QObject *parent = nullptr);

    /// Replaces every row, announced to the views as one model reset.
    void setRows(NoteRows rows);
    const NoteRows &rows() const { return m_rows; }

    QModelIndex index(int row, int column = 0,
                      const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    /// The note id of the first index; none without an index, or for a row whose note is gone.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    NoteRows m_rows;
};
