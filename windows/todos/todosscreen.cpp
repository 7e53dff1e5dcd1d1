// SPDX-License-Identifier: MIT
#include "windows/todos/todosscreen.h"

#include "document/taskextractor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/notesummary.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/common/notebodywriter.h"
#include "windows/notewindow/notewindows.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString SortByUpdate = QStringLiteral("updated");
const QString SortAlphabetically = QStringLiteral("alpha");
/// Between a task's text and its note's title.
const QString TitleSeparator = QStringLiteral("  — ");
constexpr int FilterFieldMaximumWidth = 200;
constexpr int ListLayoutBatch = 500;

/// Identifies an item across rebuilds, so that the list keeps its place.
QString placeOf(const QString &noteId, int lineIndex)
{
    return noteId + QLatin1Char('/') + QString::number(lineIndex);
}

} // namespace

QString setChecklistLineState(const QString &body, int lineIndex, bool done)
{
    if (lineIndex < 0)
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isArray())
        return QString();

    QJsonArray ops = document.array();
    int line = 0;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        // An element that is not an object counts as an empty one: it ends no line.
        QJsonObject op = ops.at(i).toObject();
        const QJsonValue insert = op.value(QLatin1String("insert"));
        if (!insert.isString())
            continue;
        const QString text = insert.toString();
        const int lineFeeds = int(text.count(QLatin1Char('\n')));
        if (line + lineFeeds <= lineIndex) {
            line += lineFeeds;
            continue;
        }
        // The wanted line ends inside this insert. Its attributes hold for every
        // character of the insert, so only a line feed of its own can change alone.
        if (text != QLatin1String("\n"))
            return QString();
        QJsonObject attributes = op.value(QLatin1String("attributes")).toObject();
        attributes.insert(QLatin1String("list"),
                          done ? QLatin1String("checked") : QLatin1String("unchecked"));
        op.insert(QLatin1String("attributes"), attributes);
        ops.replace(i, op);
        return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
    }
    return QString();
}

TodosScreen::TodosScreen(AppState *state, NoteWindows *noteWindows, QWidget *parent)
    : QWidget(parent), m_state(state), m_noteWindows(noteWindows)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Sort:"), this));
    m_sortBox = new QComboBox(this);
    m_sortBox->addItem(tr("Note Updated"), SortByUpdate);
    m_sortBox->addItem(tr("Alphabetical"), SortAlphabetically);
    m_sortBox->setCurrentIndex(0);
    controls->addWidget(m_sortBox);
    m_showCompleted = new QCheckBox(tr("Show Completed"), this);
    controls->addWidget(m_showCompleted);
    controls->addStretch();
    m_filterField = new QLineEdit(this);
    m_filterField->setPlaceholderText(tr("Filter tasks..."));
    m_filterField->setClearButtonEnabled(true);
    m_filterField->setMaximumWidth(FilterFieldMaximumWidth);
    controls->addWidget(m_filterField);
    layout->addLayout(controls);

    m_list = new QListWidget(this);
    m_list->setWordWrap(true);
    m_list->setSpacing(2);
    // Wrapped rows are measured one by one: a long list is laid out in batches
    // from the event loop, so its first rows show at once and typing goes on.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(ListLayoutBatch);
    layout->addWidget(m_list);

    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, &TodosScreen::loadTasks);

    connect(m_sortBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TodosScreen::updateList);
    connect(m_showCompleted, &QCheckBox::toggled, this, &TodosScreen::updateList);
    connect(m_filterField, &QLineEdit::textChanged, this, &TodosScreen::updateList);
    connect(m_list, &QListWidget::itemChanged, this, &TodosScreen::onItemChanged);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TodosScreen::openNoteOf);

    // While hidden the screen only notes that it is out of date: the main
    // window refreshes it when it shows it again.
    connect(m_state, &AppState::notesChanged, this, [this] {
        m_tasksStale = true;
        if (isVisible())
            m_reloadTimer.start();
    });
}

void TodosScreen::refresh()
{
    loadTasks();
}

void TodosScreen::loadTasks()
{
    m_reloadTimer.stop();
    if (m_read)
        readChangedNotes();
    else
        readAllNotes();
    m_tasksStale = false;
    showTasks();
}

TodosScreen::NoteTasks TodosScreen::tasksOf(const Note &note)
{
    NoteTasks read;
    read.noteId = note.id;
    read.updatedAt = note.updatedAt;
    read.updatedMs = note.updatedAt.toMSecsSinceEpoch();
    read.tasks = TaskExtractor::extract(note.id, note.body, note.updatedAt);
    if (read.tasks.isEmpty())
        return read;
    read.title = note.title();
    read.canEdit = note.canEdit();
    read.foldedTexts.reserve(read.tasks.size());
    for (const Task &task : std::as_const(read.tasks))
        read.foldedTexts.append(task.text.toLower());
    return read;
}

void TodosScreen::readAllNotes()
{
    m_notes.clear();
    NoteRepository *notes = m_state->notes();
    if (!notes)
        return;
    m_leftOut = notes->notesLeftOutOfTodos();
    const QList<Note> all = notes->getAll();
    m_notes.reserve(all.size());
    for (const Note &note : all) {
        if (!m_leftOut.contains(note.id))
            m_notes.append(tasksOf(note));
    }
    m_read = true;
}

void TodosScreen::readChangedNotes()
{
    NoteRepository *notes = m_state->notes();
    if (!notes) {
        m_notes.clear();
        return;
    }
    // The summaries name every note outside the trash, in note order, without
    // reading a body.
    m_leftOut = notes->notesLeftOutOfTodos();
    const QSet<QString> &leftOut = m_leftOut;
    const QList<NoteSummary> summaries = notes->summaries();
    QHash<QString, qsizetype> kept;
    kept.reserve(m_notes.size());
    for (qsizetype i = 0; i < m_notes.size(); ++i)
        kept.insert(m_notes.at(i).noteId, i);

    QStringList changed;
    for (const NoteSummary &summary : summaries) {
        if (leftOut.contains(summary.id))
            continue;
        const auto found = kept.constFind(summary.id);
        if (found == kept.constEnd() || m_notes.at(*found).updatedAt != summary.updatedAt)
            changed.append(summary.id);
    }
    // Many notes at once (an import, a restore): one read of every note is quicker.
    constexpr int MostReadById = 200;
    if (changed.size() > MostReadById) {
        readAllNotes();
        return;
    }
    const QHash<QString, Note> changedNotes = notes->getByIds(changed);

    QList<NoteTasks> read;
    read.reserve(summaries.size());
    for (const NoteSummary &summary : summaries) {
        if (leftOut.contains(summary.id))
            continue;
        const auto found = kept.constFind(summary.id);
        if (found != kept.constEnd() && m_notes.at(*found).updatedAt == summary.updatedAt) {
            read.append(std::move(m_notes[*found]));
            continue;
        }
        const auto note = changedNotes.constFind(summary.id);
        if (note != changedNotes.constEnd())
            read.append(tasksOf(*note));
    }
    m_notes = std::move(read);
}

void TodosScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !m_read)
        return;
    NoteRepository *notes = m_state->notes();
    if (notes && notes->notesLeftOutOfTodos() != m_leftOut)
        loadTasks();
}

void TodosScreen::updateList()
{
    if (m_tasksStale)
        loadTasks();
    else
        showTasks();
}

void TodosScreen::showTasks()
{
    const QString filter = m_filterField->text().trimmed().toLower();
    const bool showCompleted = m_showCompleted->isChecked();
    struct Row
    {
        const NoteTasks *note;
        const Task *task;
    };
    QList<Row> shown;
    for (const NoteTasks &note : std::as_const(m_notes)) {
        for (qsizetype i = 0; i < note.tasks.size(); ++i) {
            const Task &task = note.tasks.at(i);
            if (task.isCompleted && !showCompleted)
                continue;
            if (!filter.isEmpty() && !note.foldedTexts.at(i).contains(filter))
                continue;
            shown.append(Row{&note, &task});
        }
    }
    // Stable, so the tasks of one note keep their line order.
    if (m_sortBox->currentData().toString() == SortAlphabetically) {
        std::stable_sort(shown.begin(), shown.end(), [](const Row &a, const Row &b) {
            return QString::compare(a.task->text, b.task->text, Qt::CaseInsensitive) < 0;
        });
    } else {
        std::stable_sort(shown.begin(), shown.end(), [](const Row &a, const Row &b) {
            return a.note->updatedMs > b.note->updatedMs;
        });
    }

    // A rebuild after a tick or a change elsewhere keeps the list where it was.
    QString currentPlace;
    if (const QListWidgetItem *current = m_list->currentItem()) {
        currentPlace =
            placeOf(current->data(NoteIdRole).toString(), current->data(LineIndexRole).toInt());
    }
    const int scrollPosition = m_list->verticalScrollBar()->value();

    m_loading = true;
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        QListWidgetItem *current = nullptr;
        for (const Row &row : std::as_const(shown)) {
            const Task &task = *row.task;
            QString text = task.text;
            if (!row.note->title.isEmpty())
                text += TitleSeparator + row.note->title;
            auto *item = new QListWidgetItem(text);
            item->setData(NoteIdRole, task.noteId);
            item->setData(LineIndexRole, task.lineIndex);
            item->setData(SourceRole, task.source);
            item->setData(TaskIdRole, task.id);
            // Only checklist lines are written back, and only into notes the user
            // may edit (a note shared read-only is not).
            Qt::ItemFlags flags = item->flags();
            if (task.source == Task::ChecklistLine && row.note->canEdit)
                flags |= Qt::ItemIsUserCheckable;
            else
                flags &= ~Qt::ItemIsUserCheckable;
            item->setFlags(flags);
            item->setCheckState(task.isCompleted ? Qt::Checked : Qt::Unchecked);
            if (task.isCompleted) {
                QFont font = item->font();
                font.setStrikeOut(true);
                item->setFont(font);
                item->setForeground(palette().color(QPalette::PlaceholderText));
            }
            m_list->addItem(item);
            if (!currentPlace.isEmpty() && placeOf(task.noteId, task.lineIndex) == currentPlace)
                current = item;
        }
        if (current)
            m_list->setCurrentItem(current);
        if (scrollPosition > 0) {
            m_list->doItemsLayout();
            m_list->verticalScrollBar()->setValue(scrollPosition);
        }
    }
    m_loading = false;
}

void TodosScreen::setCheckStateBack(QListWidgetItem *item)
{
    const QSignalBlocker blocker(m_list);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TodosScreen::onItemChanged(QListWidgetItem *item)
{
    if (m_loading || !item)
        return;
    // Check-box lines written as text and "TODO:" lines are not written back.
    if (item->data(SourceRole).toInt() != Task::ChecklistLine) {
        setCheckStateBack(item);
        return;
    }

    const QString noteId = item->data(NoteIdRole).toString();
    const int lineIndex = item->data(LineIndexRole).toInt();
    const QString taskId = item->data(TaskIdRole).toString();
    const bool done = item->checkState() == Qt::Checked;
    // Typing in a window of the note that is not stored yet goes in first, so
    // that the tick changes the text the user sees.
    const std::optional<Note> note = NoteBodyWriter::readForChange(m_state, noteId);
    if (!note) {
        // Deleted since the list was built: show what is there now.
        setCheckStateBack(item);
        m_reloadTimer.start();
        return;
    }
    if (!note->canEdit()) {
        setCheckStateBack(item);
        return;
    }
    // The line must still hold the to-do the user saw: a body changed since the
    // list was built may have moved its lines, and another line must not become
    // a checklist item.
    const QList<Task> stored = TaskExtractor::extract(note->id, note->body, note->updatedAt);
    const bool stillThere = std::any_of(stored.cbegin(), stored.cend(), [&](const Task &task) {
        return task.source == Task::ChecklistLine && task.lineIndex == lineIndex &&
               task.id == taskId;
    });
    if (!stillThere) {
        // Written without a new update time, which the list does not see: it reads
        // every note again.
        setCheckStateBack(item);
        m_read = false;
        m_reloadTimer.start();
        return;
    }

    const QString body = setChecklistLineState(note->body, lineIndex, done);
    if (body.isEmpty()) {
        // A line feed that shares its insert with text cannot change alone.
        setCheckStateBack(item);
        reportUnsavedTick(tr("This to-do cannot be ticked here. Open its note to change it."));
        return;
    }
    if (body == note->body)
        return;

    // The save's change signal rebuilds the list from the event loop; from here
    // on only the copies above are used.
    const NoteBodyWriter::Result result = NoteBodyWriter::write(m_state, noteId, body, this);
    if (result == NoteBodyWriter::Result::Failed) {
        // Nothing changed in the store, so nothing rebuilds the list by itself.
        m_tasksStale = true;
        m_reloadTimer.start();
        reportUnsavedTick(tr("The to-do could not be saved. It shows as it is stored; "
                             "tick it again to retry."));
    }
}

void TodosScreen::reportUnsavedTick(const QString &text)
{
    // Not from inside the list's change notification: the box runs an event loop
    // of its own.
    QTimer::singleShot(0, this, [this, text] {
        PlainMessageBox::show(this, QMessageBox::Warning, tr("To-Do Not Saved"), text);
    });
}

void TodosScreen::openNoteOf(QListWidgetItem *item)
{
    const QString noteId = item ? item->data(NoteIdRole).toString() : QString();
    if (!noteId.isEmpty())
        m_noteWindows->open(noteId);
}
