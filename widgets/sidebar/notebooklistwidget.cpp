// SPDX-License-Identifier: MIT
#include "widgets/sidebar/notebooklistwidget.h"

#include "widgets/notelist/contextclickfilter.h"
#include "widgets/notelist/notedragformat.h"
#include "widgets/sidebar/notebooklistdelegate.h"

#include <QDropEvent>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// True only for drags carrying a note in the list's drag format; any other drag goes to
// QListWidget's own handling.
bool carriesNoteId(const QMimeData *data)
{
    return data && data->hasFormat(QString::fromLatin1(NoteDragFormat::MimeType));
}

} // namespace

NotebookListWidget::NotebookListWidget(QWidget *parent) : QListWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Mouse tracking lets the delegate see hovered rows, and DropOnly accepts drops but never
    // starts a drag from the sidebar.
    setMouseTracking(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    setItemDelegate(new NotebookListDelegate(this));
    ContextClickFilter::install(this);

    // Connected to itemClicked rather than to selection changes, so clicking the row that is
    // already current emits its signal again, and setting the current row from code emits nothing.
    connect(this, &QListWidget::itemClicked, this, &NotebookListWidget::onItemActivated);
    connect(this, &QWidget::customContextMenuRequested, this, &NotebookListWidget::onContextMenu);
}

// Rebuilds every row in a fixed order: All Notes, each notebook that is not deleted in the given
// order, Trash, then New Notebook. Signals are blocked for the whole rebuild, so clearing and
// reselecting emit no selection signals.
void NotebookListWidget::setNotebooks(const QList<::Notebook> &notebooks,
                                      const QHash<QString, int> &counts,
                                      const QString &currentNotebookId, int trashCount)
{
    const QSignalBlocker blocker(this);
    clear();
    // Stays 0, the All Notes row, when the current id is empty or names no listed notebook.
    int currentRow = 0;

    const auto addRow = [](RowKind kind, const QString &name, Qt::ItemFlags add,
                           Qt::ItemFlags remove) {
        auto *row = new QListWidgetItem;
        row->setData(RowKindRole, int(kind));
        row->setData(NameRole, name);
        // The flags begin from the item's defaults, with `add` set and then `remove` cleared.
        row->setFlags((row->flags() | add) & ~remove);
        return row;
    };

    QListWidgetItem *allNotes =
        addRow(AllNotes, tr("All Notes"), Qt::ItemIsDropEnabled, Qt::NoItemFlags);
    // The total for All Notes is kept in `counts` under the empty id.
    allNotes->setData(CountRole, counts.value(QString(), 0));
    addItem(allNotes);

    for (const ::Notebook &notebook : notebooks) {
        if (notebook.isDeleted())
            continue;
        QListWidgetItem *row =
            addRow(Notebook, notebook.name, Qt::ItemIsDropEnabled, Qt::NoItemFlags);
        row->setData(NotebookIdRole, notebook.id);
        row->setData(CountRole, counts.value(notebook.id, 0));
        row->setData(IsSharedRole, notebook.isShared);
        addItem(row);
        if (!currentNotebookId.isEmpty() && notebook.id == currentNotebookId)
            currentRow = count() - 1;
    }

    // Trash and New Notebook refuse drops. New Notebook also loses selectability, so a click on it
    // only runs its command.
    QListWidgetItem *trash = addRow(Trash, tr("Trash"), Qt::NoItemFlags, Qt::ItemIsDropEnabled);
    trash->setData(CountRole, trashCount);
    addItem(trash);

    addItem(addRow(NewNotebook, tr("New Notebook…"), Qt::ItemIsSelectable, Qt::ItemIsDropEnabled));

    setCurrentRow(currentRow);
    // The command rows' counts may have grown wider.
    updateGeometry();
}

// Only the All Notes, Trash and New Notebook rows set the minimum width, so long notebook names
// are elided instead of widening the sidebar. With widths of 120, 90 and 140, the widest, 140, is
// taken and the frame and scroll bar width are added.
QSize NotebookListWidget::minimumSizeHint() const
{
    int width = 0;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem *command = item(row);
        if (command->data(RowKindRole).toInt() == Notebook)
            continue;
        const int shown = command->data(CountRole).toInt();
        width = std::max(width, NotebookListDelegate::widthToShowWhole(
                                    command->data(NameRole).toString(),
                                    shown > 0 ? QLocale().toString(shown) : QString()));
    }
    // Room for the scroll bar too, which a long list of notebooks shows.
    const int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return QSize(width + frame, QListWidget::minimumSizeHint().height());
}

QString NotebookListWidget::selectedNotebookId() const
{
    const QListWidgetItem *current = currentItem();
    // Empty for All Notes, Trash and New Notebook, and when no row is current.
    if (!current || current->data(RowKindRole).toInt() != Notebook)
        return QString();
    return current->data(NotebookIdRole).toString();
}

// Makes the row of `notebookId` current without emitting signals; an empty or unknown id falls
// back to row 0, All Notes.
void NotebookListWidget::markShown(const QString &notebookId)
{
    const QSignalBlocker blocker(this);
    int shownRow = 0;
    for (int row = 0; row < count() && !notebookId.isEmpty(); ++row) {
        const QListWidgetItem *candidate = item(row);
        if (candidate->data(RowKindRole).toInt() == Notebook &&
            candidate->data(NotebookIdRole).toString() == notebookId) {
            shownRow = row;
            break;
        }
    }
    setCurrentRow(shownRow);
}

// Each kind maps to one signal, and a notebook row passes its id with it.
void NotebookListWidget::onItemActivated(QListWidgetItem *item)
{
    if (!item)
        return;
    switch (item->data(RowKindRole).toInt()) {
    case AllNotes:
        emit allNotesSelected();
        break;
    case Notebook:
        emit notebookSelected(item->data(NotebookIdRole).toString());
        break;
    case Trash:
        emit trashSelected();
        break;
    case NewNotebook:
        emit newNotebookRequested();
        break;
    default:
        break;
    }
}

void NotebookListWidget::onContextMenu(const QPoint &pos)
{
    // Positions of a scroll area's context menu are the viewport's.
    const QListWidgetItem *item = itemAt(pos);
    // Context menus exist only for notebook rows; the point goes out in global coordinates so that
    // a menu can be shown there.
    if (!item || item->data(RowKindRole).toInt() != Notebook)
        return;
    emit notebookContextMenuRequested(item->data(NotebookIdRole).toString(),
                                      viewport()->mapToGlobal(pos));
}

// Notes can be dropped only on All Notes and notebook rows; Trash, New Notebook and the empty area
// below the rows give null.
QListWidgetItem *NotebookListWidget::dropTargetAt(const QPointF &position) const
{
    QListWidgetItem *row = itemAt(position.toPoint());
    if (!row)
        return nullptr;
    const int kind = row->data(RowKindRole).toInt();
    return kind == AllNotes || kind == Notebook ? row : nullptr;
}

void NotebookListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesNoteId(event->mimeData())) {
        QListWidget::dragEnterEvent(event);
        return;
    }
    // Accepted on entry anywhere, and dragMoveEvent then decides for each row.
    event->acceptProposedAction();
}

void NotebookListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!carriesNoteId(event->mimeData())) {
        QListWidget::dragMoveEvent(event);
        return;
    }
    QListWidgetItem *target = dropTargetAt(event->position());
    if (!target) {
        // Refuses the drop at this position only; the drag goes on.
        event->ignore();
        return;
    }
    // The hovered row shows where the note will go; it stays current after the drag
    // until the next rebuild.
    setCurrentItem(target);
    event->acceptProposedAction();
}

void NotebookListWidget::dropEvent(QDropEvent *event)
{
    if (!carriesNoteId(event->mimeData())) {
        QListWidget::dropEvent(event);
        return;
    }
    const QListWidgetItem *target = dropTargetAt(event->position());
    // The payload is the note id as UTF-8 bytes, and an empty one is refused.
    const QString noteId =
        QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(NoteDragFormat::MimeType)));
    if (!target || noteId.isEmpty()) {
        event->ignore();
        return;
    }
    // A drop on All Notes sends an empty notebook id.
    const QString notebookId = target->data(RowKindRole).toInt() == Notebook
                                   ? target->data(NotebookIdRole).toString()
                                   : QString();
    emit noteDroppedOnNotebook(noteId, notebookId);
    event->acceptProposedAction();
}
