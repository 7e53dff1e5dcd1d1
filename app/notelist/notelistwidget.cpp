// SPDX-License-Identifier: MIT
#include "notelistwidget.h"

#include "notedragformat.h"
#include "notelistdelegate.h"

#include <QCursor>
#include <QDrag>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>

/// What one row shows, read from a note.
struct NoteListWidget::RowSource
{
    // id, notebookId and updatedAt refer into the note, so a RowSource must not outlive it; title
    // and preview are copies because rebuild rewrites them.
    const QString &id;
    const QString &notebookId;
    QString title;
    QString preview;
    const QDateTime &updatedAt;
    bool isShared;
    SyncStatus syncStatus;
};

NoteListWidget::NoteListWidget(QWidget *parent) : QListWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // startDrag asks for this action when the drag supports it.
    setDefaultDropAction(Qt::MoveAction);
    setItemDelegate(new NoteListDelegate(this));

    // The lambda drops the previous-item argument that onCurrentChanged does not take.
    connect(this, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { onCurrentChanged(current); });
    connect(this, &QListWidget::itemDoubleClicked, this, &NoteListWidget::onDoubleClicked);
    connect(this, &QWidget::customContextMenuRequested, this, &NoteListWidget::onContextMenu);
}

void NoteListWidget::setNotebookNameResolver(NotebookNameResolver resolver)
{
    m_notebookNameResolver = std::move(resolver);
}

void NoteListWidget::setNotes(const QList<Note> &notes)
{
    // The lambda holds `notes` by reference, which holds because rebuild calls it only inside its
    // own loop.
    rebuild(notes.size(), [&notes](qsizetype i) {
        const Note &note = notes.at(i);
        return RowSource{note.id,        note.notebookId, note.title(),   note.preview(),
                         note.updatedAt, note.isShared,   note.syncStatus};
    });
}

// Rows are made in one model insertion of empty items, which the view answers once, and
// then given their data by assignment from a row built off the list: an item's data set
// while it is in the list would notify the model once per role and row.
template<typename RowAt>
void NoteListWidget::rebuild(qsizetype count, RowAt rowAt)
{
    // Read before clear() so the same note can be selected again once the rows are rebuilt.
    const QString selectedId = selectedNoteId();
    // The blocker lasts to the end of rebuild, so neither clear(), the inserts nor the closing
    // setCurrentRow emit currentItemChanged, and no noteSelected goes out during a rebuild.
    const QSignalBlocker blocker(this);
    clear();

    int selectedRow = -1;
    if (count > 0) {
        model()->insertRows(0, int(count));
        // Most notes share a few notebooks: ask the resolver once per notebook.
        QHash<QString, QString> notebookNames;
        // One reusable item: assigning it copies its data into each list item, and every role is
        // set on each pass, so nothing carries over from the previous row.
        QListWidgetItem row;
        for (qsizetype i = 0; i < count; ++i) {
            RowSource source = rowAt(i);
            // A title of "" with preview "Buy milk" shows "Buy milk" as the title with no preview;
            // with both empty it shows "Untitled". Either way TitleWasEmptyRole is true.
            const bool titleWasEmpty = source.title.isEmpty();
            if (titleWasEmpty) {
                source.title = source.preview.isEmpty() ? tr("Untitled") : source.preview;
                source.preview.clear();
            }
            QString notebookName;
            // Without a resolver, NotebookNameRole is an empty string.
            if (m_notebookNameResolver) {
                // The cache lives only for this rebuild, so each rebuild asks the resolver again.
                auto known = notebookNames.constFind(source.notebookId);
                if (known == notebookNames.cend())
                    known = notebookNames.insert(source.notebookId,
                                                 m_notebookNameResolver(source.notebookId));
                notebookName = *known;
            }

            row.setData(NoteIdRole, source.id);
            row.setData(TitleRole, source.title);
            row.setData(PreviewRole, source.preview);
            row.setData(UpdatedAtRole, source.updatedAt);
            row.setData(NotebookNameRole, notebookName);
            row.setData(TitleWasEmptyRole, titleWasEmpty);
            row.setData(SharedRole, source.isShared);
            row.setData(SyncStatusRole, int(source.syncStatus));
            *item(int(i)) = row;

            // An empty id never matches; if the same id is on two rows, the last of them is
            // selected.
            if (!selectedId.isEmpty() && source.id == selectedId)
                selectedRow = int(i);
        }
    }
    // When the selected note is gone, no row is current and, since signals are blocked, nothing is
    // emitted.
    if (selectedRow >= 0)
        setCurrentRow(selectedRow);
}

QString NoteListWidget::selectedNoteId() const
{
    const QListWidgetItem *current = currentItem();
    return current ? current->data(NoteIdRole).toString() : QString();
}

// An id that matches no row leaves the selection as it is; a match emits noteSelected through
// currentItemChanged unless that row is already current.
void NoteListWidget::selectNote(const QString &noteId)
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(NoteIdRole).toString() == noteId) {
            setCurrentRow(row);
            return;
        }
    }
}

void NoteListWidget::onCurrentChanged(QListWidgetItem *current)
{
    // A null item, as when the list empties, emits nothing.
    if (current)
        emit noteSelected(current->data(NoteIdRole).toString());
}

void NoteListWidget::onDoubleClicked(QListWidgetItem *item)
{
    if (item)
        emit noteDoubleClicked(item->data(NoteIdRole).toString());
}

void NoteListWidget::onContextMenu(const QPoint &pos)
{
    // Positions of a scroll area's context menu are the viewport's.
    const QListWidgetItem *item = itemAt(pos);
    // A click on empty space below the rows offers no menu.
    if (!item)
        return;
    emit noteContextMenuRequested(item->data(NoteIdRole).toString(), viewport()->mapToGlobal(pos));
}

void NoteListWidget::keyPressEvent(QKeyEvent *event)
{
    const QString noteId = selectedNoteId();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no note selected, Enter goes on to the base class.
        if (!noteId.isEmpty()) {
            emit noteActivated(noteId);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (!noteId.isEmpty()) {
            emit noteDeleteRequested(noteId);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Keys not handled above, such as arrows and paging, keep their usual item view behaviour.
    QListWidget::keyPressEvent(event);
}

QStringList NoteListWidget::mimeTypes() const
{
    // Only the note format is offered, so drop targets see nothing else from this list.
    return {QString::fromLatin1(NoteDragFormat::MimeType)};
}

QMimeData *NoteListWidget::mimeData(const QList<QListWidgetItem *> &items) const
{
    if (items.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    // Only the first item's id is sent, as UTF-8 bytes; in single selection there is only one
    // anyway.
    data->setData(QString::fromLatin1(NoteDragFormat::MimeType),
                  items.first()->data(NoteIdRole).toString().toUtf8());
    return data;
}

// The item view's own drag removes the dragged rows when the target takes the drop as a
// move. Dropping a note on a notebook moves the note, not its row: whatever the target
// answers, the list keeps its rows and waits for its owner's next rebuild.
void NoteListWidget::startDrag(Qt::DropActions supportedActions)
{
    const QList<QListWidgetItem *> items = selectedItems();
    if (items.isEmpty() || !items.first()->flags().testFlag(Qt::ItemIsDragEnabled))
        return;
    QMimeData *data = mimeData(items);
    if (!data)
        return;

    QListWidgetItem *dragged = items.first();
    const QRect rect = visualItemRect(dragged);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragPixmap(dragged));
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // The hot spot keeps the grab point under the cursor: for a row whose top-left is (0, 120) and
    // a cursor at (30, 135) it is (30, 15). If the cursor has left the row, the top-left corner is
    // used.
    drag->setHotSpot(rect.contains(cursor) ? cursor - rect.topLeft() : QPoint(0, 0));

    // Move when the drag allows it, otherwise IgnoreAction, which leaves the choice to the drag.
    const Qt::DropAction preferred =
        supportedActions.testFlag(defaultDropAction()) ? defaultDropAction() : Qt::IgnoreAction;
    execDrag(drag, supportedActions, preferred);
}

Qt::DropAction NoteListWidget::execDrag(QDrag *drag, Qt::DropActions supportedActions,
                                        Qt::DropAction preferredAction)
{
    return drag->exec(supportedActions, preferredAction);
}

QPixmap NoteListWidget::dragPixmap(QListWidgetItem *item) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The row is drawn at the origin so it lands at the top-left of the pixmap, at the row's own
    // size.
    option.rect = QRect(QPoint(0, 0), visualItemRect(item).size());
    // Drawn as selected so the dragged image matches the row under the cursor.
    option.state |= QStyle::State_Selected;

    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a 300 by 48 row at ratio 2 gives 600 by 96 pixels, which
    // setDevicePixelRatio makes 300 by 48 logical, so it stays sharp on high-DPI screens.
    QPixmap pixmap(option.rect.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Transparent fill, so any part the delegate does not paint shows through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    itemDelegate()->paint(&painter, option, indexFromItem(item));
    return pixmap;
}
