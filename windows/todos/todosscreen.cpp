// SPDX-License-Identifier: MIT
#include "windows/todos/todosscreen.h"

#include "document/taskextractor.h"
#include "state/appstate.h"
#include "state/notebodywriter.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/todostore.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/notewindow/notewindows.h"
#include "windows/todos/todolistmodel.h"
#include "windows/todos/todoloader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString SortByUpdate = QStringLiteral("updated");
const QString SortAlphabetically = QStringLiteral("alpha");
constexpr int FilterFieldMaximumWidth = 200;
/// The to-dos read at once when the list is first shown: more than a tall window shows.
constexpr int FirstScreenTodos = 120;
/// From this many changed notes on, reading every note again is quicker than each of them.
constexpr int MostReadById = 200;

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

    m_model = new TodoListModel(this);
    m_model->setCompletedColor(palette().color(QPalette::PlaceholderText));
    m_list = new QListView(this);
    m_list->setModel(m_model);
    // Rows of one height, one line each, are laid out without measuring every row: a list
    // of hundreds of thousands of to-dos is laid out at once, again after every change.
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setSpacing(2);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_list);

    m_loader = new TodoLoader(m_state->store()->database(), this);
    connect(m_loader, &TodoLoader::finished, this, &TodosScreen::takeEveryNote);

    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, &TodosScreen::loadTasks);

    connect(m_sortBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TodosScreen::updateList);
    connect(m_showCompleted, &QCheckBox::toggled, this, &TodosScreen::updateList);
    connect(m_filterField, &QLineEdit::textChanged, this, &TodosScreen::updateList);
    connect(m_model, &TodoListModel::checkStateChanged, this, &TodosScreen::onItemChanged);
    connect(m_list, &QListView::doubleClicked, this, &TodosScreen::openNoteOf);
    connect(m_state, &AppState::notesChanged, this, &TodosScreen::onNotesChanged);
}

TodosScreen::~TodosScreen() = default;

void TodosScreen::refresh()
{
    loadTasks();
}

bool TodosScreen::isFilling() const
{
    return m_loader->isRunning();
}

void TodosScreen::loadTasks()
{
    m_reloadTimer.stop();
    if (!m_state->notes())
        return;
    if (!m_read) {
        readFirstScreen();
        return;
    }
    takeUpLeftOutNotes();
    readChangedNotes();
}

void TodosScreen::readFirstScreen()
{
    m_read = true;
    m_changed.clear();
    m_readEveryNote = false;
    const TodoStore store(m_state->store()->database());
    m_leftOut = store.leftOutIds();
    bool complete = false;
    std::vector<NoteTodos> first =
        store.first(FirstScreenTodos, m_showCompleted->isChecked(), &complete);
    keepPlace([&] { m_model->setNotes(std::move(first)); });
    // The changes made from here on are read again once every note has come.
    if (!complete)
        m_loader->start(m_model->view());
}

void TodosScreen::takeEveryNote()
{
    keepPlace([this] { m_model->setContents(m_loader->takeResult()); });
    // The notes changed while they were read may have been read before the change or after
    // it: they are read again.
    readChangedNotes();
}

void TodosScreen::readChangedNotes()
{
    if (m_readEveryNote || m_changed.size() > MostReadById) {
        // The list shows what it holds until every note has come.
        m_readEveryNote = false;
        m_changed.clear();
        m_leftOut = TodoStore(m_state->store()->database()).leftOutIds();
        m_loader->start(m_model->view());
        return;
    }
    // While every note is read, the changes wait for it.
    if (m_changed.isEmpty() || m_loader->isRunning())
        return;
    const QStringList ids(m_changed.cbegin(), m_changed.cend());
    m_changed.clear();
    std::vector<NoteTodos> read = TodoStore(m_state->store()->database()).ofNotes(ids);
    keepPlace([&] { m_model->updateNotes(ids, std::move(read)); });
}

void TodosScreen::onNotesChanged(const StoreChange &change)
{
    // Before the first reading there is nothing to read again; a change without notes (the
    // sync states a sync set) changes no to-do.
    if (!m_read || (change.stored.isEmpty() && change.purged.isEmpty()))
        return;
    if (!m_readEveryNote) {
        m_changed.unite(change.stored);
        m_changed.unite(change.purged);
        if (m_changed.size() > MostReadById) {
            m_readEveryNote = true;
            m_changed.clear();
        }
    }
    // While hidden the screen only notes what changed: the main window refreshes it when
    // it shows it again.
    if (isVisible())
        m_reloadTimer.start();
}

bool TodosScreen::takeUpLeftOutNotes()
{
    const QSet<QString> leftOut = TodoStore(m_state->store()->database()).leftOutIds();
    if (leftOut == m_leftOut)
        return false;
    // The notes switched on or off since are read again: they come or go.
    m_changed.unite(leftOut - m_leftOut);
    m_changed.unite(m_leftOut - leftOut);
    m_leftOut = leftOut;
    return true;
}

void TodosScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_model->setCompletedColor(palette().color(QPalette::PlaceholderText));
}

void TodosScreen::updateList()
{
    // What changed while the screen was hidden shows with the new choice.
    if (m_read && m_state->notes())
        readChangedNotes();
    const auto order = m_sortBox->currentData().toString() == SortAlphabetically
                           ? TodoListModel::Order::Alphabetical
                           : TodoListModel::Order::NoteUpdated;
    keepPlace([&] {
        m_model->setView(
            TodoListModel::View::of(order, m_showCompleted->isChecked(), m_filterField->text()));
    });
}

template<typename Change>
void TodosScreen::keepPlace(const Change &change)
{
    // A change of the rows keeps the list where it was, and the current row current.
    QString currentNote;
    int currentLine = -1;
    if (const QModelIndex current = m_list->currentIndex(); current.isValid()) {
        currentNote = current.data(NoteIdRole).toString();
        currentLine = current.data(LineIndexRole).toInt();
    }
    const int scrollPosition = m_list->verticalScrollBar()->value();

    change();

    if (!currentNote.isEmpty()) {
        const int row = m_model->rowOf(currentNote, currentLine);
        if (row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    }
    if (scrollPosition > 0) {
        m_list->doItemsLayout();
        m_list->verticalScrollBar()->setValue(scrollPosition);
    }
}

void TodosScreen::setCheckStateBack(const QModelIndex &index)
{
    m_model->setShownState(index, index.data(Qt::CheckStateRole).toInt() != Qt::Checked);
}

void TodosScreen::onItemChanged(const QModelIndex &index)
{
    // Check-box lines written as text and "TODO:" lines are not written back.
    if (index.data(SourceRole).toInt() != Task::ChecklistLine) {
        setCheckStateBack(index);
        return;
    }

    const QString noteId = index.data(NoteIdRole).toString();
    const int lineIndex = index.data(LineIndexRole).toInt();
    const QString text = index.data(TodoListModel::TodoTextRole).toString();
    const bool done = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Typing in a window of the note that is not stored yet goes in first, so
    // that the tick changes the text the user sees. That store's change, like the
    // tick's own, changes the rows only from the event loop: `index` stays.
    const std::optional<Note> note = NoteBodyWriter::readForChange(m_state, noteId);
    if (!note) {
        // Deleted since the list was built: show what is there now.
        setCheckStateBack(index);
        m_changed.insert(noteId);
        m_reloadTimer.start();
        return;
    }
    if (!note->canEdit()) {
        setCheckStateBack(index);
        return;
    }
    // The line must still hold the to-do the user saw: a body changed since the
    // list was built may have moved its lines, and another line must not become
    // a checklist item.
    const QList<Task> stored = TaskExtractor::extract(note->id, note->body, note->updatedAt);
    const bool stillThere = std::any_of(stored.cbegin(), stored.cend(), [&](const Task &task) {
        return task.source == Task::ChecklistLine && task.lineIndex == lineIndex &&
               task.text == text;
    });
    if (!stillThere) {
        setCheckStateBack(index);
        m_changed.insert(noteId);
        m_reloadTimer.start();
        return;
    }

    const QString body = setChecklistLineState(note->body, lineIndex, done);
    if (body.isEmpty()) {
        // A line feed that shares its insert with text cannot change alone.
        setCheckStateBack(index);
        reportUnsavedTick(tr("This to-do cannot be ticked here. Open its note to change it."));
        return;
    }
    if (body == note->body)
        return;

    // The save's change shows in the list from the event loop.
    const NoteBodyWriter::Result result = NoteBodyWriter::write(m_state, noteId, body, this);
    if (result == NoteBodyWriter::Result::Failed) {
        // Nothing changed in the store, so nothing shows the stored state by itself.
        m_changed.insert(noteId);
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

void TodosScreen::openNoteOf(const QModelIndex &index)
{
    const QString noteId = index.isValid() ? index.data(NoteIdRole).toString() : QString();
    if (!noteId.isEmpty())
        m_noteWindows->open(noteId);
}
