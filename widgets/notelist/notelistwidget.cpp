// SPDX-License-Identifier: MIT
#include "widgets/notelist/notelistwidget.h"

#include "widgets/notelist/contextclickfilter.h"
#include "widgets/notelist/notelistdelegate.h"
#include "widgets/notelist/notelistmodel.h"

#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>

NoteListWidget::NoteListWidget(QWidget *parent)
    : QListView(parent), m_model(new NoteListModel(this)), m_relativeTimeClock(this)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Every row is as high as the delegate's row height: the view then keeps no size per row.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    setItemDelegate(new NoteListDelegate(this));
    setModel(m_model);
    ContextClickFilter::install(this);

    // A row whose note is gone (until the owner's next rebuild) names no note: what is done
    // with it is not passed on.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const QString noteId = current.data(NoteIdRole).toString();
                if (!noteId.isEmpty())
                    emit noteSelected(noteId);
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const QString noteId = index.data(NoteIdRole).toString();
        if (!noteId.isEmpty())
            emit noteDoubleClicked(noteId);
    });
    connect(this, &QWidget::customContextMenuRequested, this, &NoteListWidget::onContextMenu);

    m_relativeTimeClock.setObjectName(QStringLiteral("relativeTimeClock"));
    m_relativeTimeClock.setInterval(RelativeTimeRefreshMs);
    connect(&m_relativeTimeClock, &QTimer::timeout, this, [this] {
        if (count() > 0)
            viewport()->update();
    });
}

void NoteListWidget::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    m_relativeTimeClock.start();
}

void NoteListWidget::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    m_relativeTimeClock.stop();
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

const std::vector<qint64> &NoteListWidget::noteRowIds() const
{
    return m_model->rows().rowIds();
}

// One model reset for any number of rows: the view forgets its current row and selection
// without a word and lays out afresh, and the note selected before is made current again
// in its new row, as silently.
void NoteListWidget::rebuild(NoteRows rows)
{
    const QString selectedId = selectedNoteId();
    const QSignalBlocker blocker(this);
    const qsizetype selectedRow = selectedId.isEmpty() ? -1 : rows.indexOf(selectedId);
    m_model->setRows(std::move(rows));
    if (selectedRow >= 0)
        setCurrentRow(int(selectedRow));
}

int NoteListWidget::count() const
{
    return m_model->rowCount();
}

QString NoteListWidget::noteIdAt(int row) const
{
    return m_model->index(row, 0).data(NoteIdRole).toString();
}

QRect NoteListWidget::rowRect(int row) const
{
    const QModelIndex index = m_model->index(row, 0);
    return index.isValid() ? visualRect(index) : QRect();
}

int NoteListWidget::currentRow() const
{
    return currentIndex().row();
}

void NoteListWidget::setCurrentRow(int row)
{
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

QString NoteListWidget::selectedNoteId() const
{
    return currentIndex().data(NoteIdRole).toString();
}

void NoteListWidget::selectNote(const QString &noteId)
{
    const qsizetype row = m_model->rows().indexOf(noteId);
    if (row >= 0)
        setCurrentRow(int(row));
}

void NoteListWidget::onContextMenu(const QPoint &pos)
{
    // Positions of a scroll area's context menu are the viewport's.
    const QString noteId = indexAt(pos).data(NoteIdRole).toString();
    if (!noteId.isEmpty())
        emit noteContextMenuRequested(noteId, viewport()->mapToGlobal(pos));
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
    QListView::paintEvent(event);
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
    QListView::keyPressEvent(event);
}

// The item view's own drag removes the dragged rows when the target takes the drop as a
// move. Dropping a note on a notebook moves the note, not its row: whatever the target
// answers, the list keeps its rows and waits for its owner's next rebuild.
void NoteListWidget::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty() || !m_model->flags(selected.first()).testFlag(Qt::ItemIsDragEnabled))
        return;
    QMimeData *data = m_model->mimeData(selected);
    if (!data)
        return;

    const QModelIndex dragged = selected.first();
    const QRect rect = visualRect(dragged);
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

QPixmap NoteListWidget::dragPixmap(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(QPoint(0, 0), visualRect(index).size());
    option.state |= QStyle::State_Selected;

    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(option.rect.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    itemDelegate()->paint(&painter, option, index);
    return pixmap;
}
