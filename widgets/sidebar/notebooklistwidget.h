// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notebook.h"

#include <QHash>
#include <QList>
#include <QListWidget>
#include <QString>

/**
 * The notebook sidebar: a fixed "All Notes" row, the user's notebooks, a "Trash" row and
 * a "New Notebook…" row, each but the last with its number of notes. Clicks, context-menu
 * requests and note drops come out as signals; NotebookListDelegate paints the rows.
 *
 * It is the drop target of dragged note ids (NoteDragFormat): a note dropped on a
 * notebook row is to move there, one dropped on "All Notes" out of its notebook. Drops
 * elsewhere are refused.
 */
class NotebookListWidget : public QListWidget
{
    Q_OBJECT

public:
    /// The item data roles of a row.
    enum Role {
        RowKindRole = Qt::UserRole,      ///< int: the RowKind
        NotebookIdRole,                  ///< QString: notebook rows only
        NameRole,                        ///< QString: the text shown
        CountRole,                       ///< int: the count shown; not on "New Notebook…"
        IsSharedRole = Qt::UserRole + 5, ///< bool: notebook rows only
    };

    enum RowKind {
        AllNotes = 0,
        Notebook = 1,
        Trash = 2,
        NewNotebook = 3,
    };
    Q_ENUM(RowKind)

    explicit NotebookListWidget(QWidget *parent = nullptr);

    /// Wide enough for the command rows' texts: "New Notebook…" cut short would read
    /// as another command. Notebook names may still be cut.
    QSize minimumSizeHint() const override;

    /**
     * Rebuilds all rows without emitting anything. `counts` maps notebook ids to their
     * numbers of notes outside the trash, the empty id to all notes outside the trash.
     * Deleted notebooks get no row. The row of `currentNotebookId` becomes current, else
     * "All Notes".
     */
    void setNotebooks(const QList<::Notebook> &notebooks, const QHash<QString, int> &counts,
                      const QString &currentNotebookId, int trashCount);

    /// The notebook id of the current row when it is a notebook row; empty otherwise.
    QString selectedNotebookId() const;
    /// Makes the row of the list shown current again, without emitting anything:
    /// the notebook's row, or "All Notes" for the empty id or a notebook with no row.
    void markShown(const QString &notebookId);

signals:
    /// The rows emit these when clicked, also when already current; the keyboard and
    /// drags move the current row without them.
    void allNotesSelected();
    void notebookSelected(const QString &notebookId);
    void trashSelected();
    void newNotebookRequested();
    /// Over a notebook row only; the row does not become current.
    void notebookContextMenuRequested(const QString &notebookId, const QPoint &globalPos);
    /// A note id was dropped on a notebook row (its id) or on "All Notes" (empty id).
    void noteDroppedOnNotebook(const QString &noteId, const QString &notebookId);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void onItemActivated(QListWidgetItem *item);
    void onContextMenu(const QPoint &pos);
    /// The row under a drag position that takes notes; null elsewhere.
    QListWidgetItem *dropTargetAt(const QPointF &position) const;
};
