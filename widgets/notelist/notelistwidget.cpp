// SPDX-License-Identifier: MIT
#include "widgets/notelist/notelistwidget.h"

#include "widgets/notelist/contextclickfilter.h"
#include "widgets/notelist/notedragformat.h"
#include "widgets/notelist/notelistdelegate.h"
#include "widgets/notelist/noterowitem.h"

#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

namespace {

/**
 * Announces changes of many rows to the view at once. A QListWidget's model resets only
 * when it is cleared, and inserts its items one by one; a rebuild that keeps its row items
 * is announced as one reset, and row items added behind as one insertion.
 */
class ModelChange : public QAbstractItemModel
{
public:
    static void beginReset(QAbstractItemModel *model)
    {
        (model->*(&ModelChange::beginResetModel))();
    }
    static void endReset(QAbstractItemModel *model) { (model->*(&ModelChange::endResetModel))(); }
    static void beginInsert(QAbstractItemModel *model, int first, int last)
    {
        (model->*(&ModelChange::beginInsertRows))(QModelIndex(), first, last);
    }
    static void endInsert(QAbstractItemModel *model) { (model->*(&ModelChange::endInsertRows))(); }
};

// The rows a rebuild makes at once: more than a tall window shows. The rest come behind in
// steps of a few milliseconds each.
constexpr int RowItemsAtOnce = 1024;
constexpr int RowItemsPerStep = 16384;

} // namespace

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
    setDefaultDropAction(Qt::MoveAction);
    setItemDelegate(new NoteListDelegate(this));
    ContextClickFilter::install(this);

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
    rebuild(NoteRows(notes, m_notebookNameResolver));
}

void NoteListWidget::setNotes(const QList<NoteSummary> &summaries)
{
    rebuild(NoteRows(summaries, m_notebookNameResolver));
}

void NoteListWidget::setNoteRows(std::vector<qint64> rowIds, const NoteRepository *notes)
{
    rebuild(NoteRows(std::move(rowIds), notes, m_notebookNameResolver));
}

// The row items are shells that read their record from m_rows by their row number, so the
// items there are stay, and only the difference in number is added or taken at the end.
// All of it happens inside one model reset: the row insertions and removals in between are
// not announced one by one (a reset supersedes them), and the view lays out and paints
// afresh once afterwards. A long list gets the items of its first screens here and the rest
// from addRowItemsBehind().
void NoteListWidget::rebuild(NoteRows rows)
{
    const QString selectedId = selectedNoteId();
    const QSignalBlocker blocker(this);
    const qsizetype selectedRow = selectedId.isEmpty() ? -1 : rows.indexOf(selectedId);
    const int wanted = int(rows.size());
    // The items there are stay, up to one per row; the first screens get theirs now.
    const int atOnce = std::max(std::min(count(), wanted),
                                std::min(wanted, std::max(RowItemsAtOnce, int(selectedRow) + 1)));

    ModelChange::beginReset(model());
    {
        const QSignalBlocker silentRows(model());
        // Most items going: all go at once, which is quicker than one by one.
        if (count() - atOnce > atOnce)
            clear();
        while (count() > atOnce)
            delete takeItem(count() - 1);
        for (int row = count(); row < atOnce; ++row)
            insertItem(row, new NoteRowItem);
    }
    m_rows = std::move(rows);
    ModelChange::endReset(model());

    if (selectedRow >= 0)
        setCurrentRow(int(selectedRow));
    if (count() < wanted && !m_addingBehind) {
        m_addingBehind = true;
        QMetaObject::invokeMethod(this, &NoteListWidget::addRowItemsBehind, Qt::QueuedConnection);
    }
}

void NoteListWidget::addRowItemsBehind()
{
    m_addingBehind = false;
    const int wanted = int(m_rows.size());
    addRowItems(std::min(wanted, count() + RowItemsPerStep));
    if (count() < wanted) {
        m_addingBehind = true;
        QMetaObject::invokeMethod(this, &NoteListWidget::addRowItemsBehind, Qt::QueuedConnection);
    }
}

void NoteListWidget::addRowItems(int wanted)
{
    const int first = count();
    if (wanted <= first)
        return;
    // Announced once for all; the model's own notice of each item is not passed on.
    ModelChange::beginInsert(model(), first, wanted - 1);
    {
        const QSignalBlocker silentRows(model());
        for (int row = first; row < wanted; ++row)
            insertItem(row, new NoteRowItem);
    }
    ModelChange::endInsert(model());
}

QString NoteListWidget::selectedNoteId() const
{
    const QListWidgetItem *current = currentItem();
    return current ? current->data(NoteIdRole).toString() : QString();
}

void NoteListWidget::selectNote(const QString &noteId)
{
    const qsizetype row = m_rows.indexOf(noteId);
    if (row < 0)
        return;
    addRowItems(int(row) + 1);
    setCurrentRow(int(row));
}

void NoteListWidget::onCurrentChanged(QListWidgetItem *current)
{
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
    if (!item)
        return;
    emit noteContextMenuRequested(item->data(NoteIdRole).toString(), viewport()->mapToGlobal(pos));
}

void NoteListWidget::setEmptyText(const QString &text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    viewport()->update();
}

void NoteListWidget::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (count() > 0 || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(16, 24, -16, -16);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}

void NoteListWidget::keyPressEvent(QKeyEvent *event)
{
    const QString noteId = selectedNoteId();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
    QListWidget::keyPressEvent(event);
}

QStringList NoteListWidget::mimeTypes() const
{
    return {QString::fromLatin1(NoteDragFormat::MimeType)};
}

QMimeData *NoteListWidget::mimeData(const QList<QListWidgetItem *> &items) const
{
    if (items.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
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
    drag->setHotSpot(rect.contains(cursor) ? cursor - rect.topLeft() : QPoint(0, 0));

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
    option.rect = QRect(QPoint(0, 0), visualItemRect(item).size());
    option.state |= QStyle::State_Selected;

    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(option.rect.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    itemDelegate()->paint(&painter, option, indexFromItem(item));
    return pixmap;
}
