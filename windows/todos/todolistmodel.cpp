// SPDX-License-Identifier: MIT
#include "windows/todos/todolistmodel.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

using Contents = TodoListModel::Contents;
using Slot = TodoListModel::Slot;
using View = TodoListModel::View;

/// Between a to-do's text and its note's title.
const QString TitleSeparator = QStringLiteral("  — ");

/// The list's order of notes: the latest updated first, equal times by row id.
bool listedBefore(const Slot &a, const Slot &b)
{
    return a.updatedMs != b.updatedMs ? a.updatedMs > b.updatedMs : a.rowId < b.rowId;
}

/// Alphabetical order: by text regardless of case, equal texts by note, then by line.
bool textBefore(const Contents &contents, int a, int b)
{
    const TodoListModel::Item &itemA = contents.items[size_t(a)];
    const TodoListModel::Item &itemB = contents.items[size_t(b)];
    const int byText = QString::compare(itemA.text, itemB.text, Qt::CaseInsensitive);
    if (byText != 0)
        return byText < 0;
    if (itemA.slot != itemB.slot)
        return listedBefore(contents.notes[size_t(itemA.slot)], contents.notes[size_t(itemB.slot)]);
    return itemA.lineIndex < itemB.lineIndex;
}

/**
 * A text with every character case-folded on its own: two such keys compare as their texts
 * do with QString::compare() and Qt::CaseInsensitive, which folds each character in turn,
 * without folding them again at every comparison.
 */
QString foldedKey(const QString &text)
{
    QString key;
    key.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            key.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit));
            continue;
        }
        char32_t codePoint = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        }
        const char32_t folded = QChar::toCaseFolded(codePoint);
        if (QChar::requiresSurrogates(folded)) {
            key.append(QChar(QChar::highSurrogate(folded)));
            key.append(QChar(QChar::lowSurrogate(folded)));
        } else {
            key.append(QChar(char16_t(folded)));
        }
    }
    return key;
}

/// The items of the notes of `contents` in alphabetical order.
std::vector<int> alphabetical(const Contents &contents)
{
    // Sorted by keys made once, compared first by their first characters packed in one
    // number: most comparisons of many texts are settled there, without reading the texts.
    struct Keyed
    {
        quint64 head = 0;
        int item = 0;
        QString key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(contents.items.size());
    for (int i = 0; i < int(contents.items.size()); ++i) {
        if (contents.items[size_t(i)].slot < 0)
            continue;
        Keyed entry;
        entry.item = i;
        entry.key = foldedKey(contents.items[size_t(i)].text);
        for (qsizetype c = 0; c < 4; ++c) {
            entry.head = (entry.head << 16) |
                         (c < entry.key.size() ? quint64(entry.key.at(c).unicode()) : 0);
        }
        keyed.push_back(std::move(entry));
    }
    std::sort(keyed.begin(), keyed.end(), [&contents](const Keyed &a, const Keyed &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int byText = a.key.compare(b.key);
        if (byText != 0)
            return byText < 0;
        const TodoListModel::Item &itemA = contents.items[size_t(a.item)];
        const TodoListModel::Item &itemB = contents.items[size_t(b.item)];
        if (itemA.slot != itemB.slot) {
            return listedBefore(contents.notes[size_t(itemA.slot)],
                                contents.notes[size_t(itemB.slot)]);
        }
        return itemA.lineIndex < itemB.lineIndex;
    });
    std::vector<int> items;
    items.reserve(keyed.size());
    for (const Keyed &entry : keyed)
        items.push_back(entry.item);
    return items;
}

/// Takes `note` into a free slot of `contents`, its to-dos after the items held; the orders
/// are left to the caller. Returns the slot.
int takeNote(Contents &contents, NoteTodos note)
{
    int slot = int(contents.notes.size());
    if (!contents.freeSlots.empty()) {
        slot = contents.freeSlots.back();
        contents.freeSlots.pop_back();
    } else {
        contents.notes.emplace_back();
    }
    Slot &held = contents.notes[size_t(slot)];
    held.rowId = note.rowId;
    held.noteId = note.noteId;
    held.updatedMs = note.updatedMs;
    held.title = std::move(note.title);
    held.canEdit = note.canEdit;
    held.firstItem = int(contents.items.size());
    held.itemCount = int(note.todos.size());
    for (TodoLine &todo : note.todos) {
        TodoListModel::Item item;
        item.slot = slot;
        item.lineIndex = todo.lineIndex;
        item.source = qint8(todo.source);
        item.isCompleted = todo.isCompleted;
        const QByteArray folded = todo.text.toLower().toUtf8();
        item.foldedAt = int(contents.folded.size());
        item.foldedLength = int(folded.size());
        contents.folded += folded;
        item.text = std::move(todo.text);
        contents.items.push_back(std::move(item));
    }
    contents.slotOfNote.insert(held.noteId, slot);
    return slot;
}

bool isShown(const Contents &contents, int index, const View &view)
{
    const TodoListModel::Item &item = contents.items[size_t(index)];
    if (item.isCompleted && !view.showCompleted)
        return false;
    if (view.filter.isEmpty())
        return true;
    const std::string_view text(contents.folded.constData() + item.foldedAt,
                                size_t(item.foldedLength));
    return text.find(std::string_view(view.filter.constData(), size_t(view.filter.size()))) !=
           std::string_view::npos;
}

/// The rows `view` shows of `contents`.
std::vector<int> rowsOf(const Contents &contents, const View &view)
{
    std::vector<int> rows;
    rows.reserve(contents.items.size());
    if (view.order == TodoListModel::Order::NoteUpdated) {
        for (const int slot : contents.byUpdate) {
            const Slot &held = contents.notes[size_t(slot)];
            for (int i = held.firstItem; i < held.firstItem + held.itemCount; ++i) {
                if (isShown(contents, i, view))
                    rows.push_back(i);
            }
        }
    } else {
        for (const int item : contents.byText) {
            if (isShown(contents, item, view))
                rows.push_back(item);
        }
    }
    return rows;
}

/// Packs the items of the notes held together again once as many are gone as are held.
void compact(Contents &contents)
{
    if (contents.goneItems < int(contents.items.size()) / 2)
        return;
    std::vector<int> moved(contents.items.size(), -1);
    std::vector<TodoListModel::Item> items;
    items.reserve(contents.items.size() - size_t(contents.goneItems));
    QByteArray folded;
    folded.reserve(contents.folded.size());
    for (Slot &slot : contents.notes) {
        if (slot.itemCount == 0)
            continue;
        const int first = int(items.size());
        for (int i = slot.firstItem; i < slot.firstItem + slot.itemCount; ++i) {
            TodoListModel::Item item = std::move(contents.items[size_t(i)]);
            const int at = int(folded.size());
            folded.append(contents.folded.constData() + item.foldedAt, item.foldedLength);
            item.foldedAt = at;
            moved[size_t(i)] = int(items.size());
            items.push_back(std::move(item));
        }
        slot.firstItem = first;
    }
    for (int &item : contents.byText)
        item = moved[size_t(item)];
    contents.items = std::move(items);
    contents.folded = std::move(folded);
    contents.goneItems = 0;
}

/**
 * Puts the sorted `added` into the sorted `into`, each where `before` places it. Each is
 * placed by a binary search of the rest of `into`: a few added to a long list cost a few
 * comparisons each, not one for every item of the list.
 */
template<typename Before>
void insertSorted(std::vector<int> &into, const std::vector<int> &added, const Before &before)
{
    if (added.empty())
        return;
    std::vector<int> merged;
    merged.reserve(into.size() + added.size());
    auto from = into.cbegin();
    for (const int item : added) {
        const auto at = std::upper_bound(from, into.cend(), item, before);
        merged.insert(merged.end(), from, at);
        merged.push_back(item);
        from = at;
    }
    merged.insert(merged.end(), from, into.cend());
    into = std::move(merged);
}

} // namespace

TodoListModel::View TodoListModel::View::of(Order order, bool showCompleted, const QString &filter)
{
    View view;
    view.order = order;
    view.showCompleted = showCompleted;
    view.filter = filter.trimmed().toLower().toUtf8();
    return view;
}

TodoListModel::TodoListModel(QObject *parent) : QAbstractListModel(parent)
{
    // Only the strike-out is set, so the list's own font holds for the rest.
    m_completedFont.setStrikeOut(true);
}

TodoListModel::Contents TodoListModel::prepare(std::vector<NoteTodos> notes, const View &view)
{
    const auto before = [](const NoteTodos &a, const NoteTodos &b) {
        return a.updatedMs != b.updatedMs ? a.updatedMs > b.updatedMs : a.rowId < b.rowId;
    };
    if (!std::is_sorted(notes.cbegin(), notes.cend(), before))
        std::stable_sort(notes.begin(), notes.end(), before);
    Contents contents;
    contents.notes.reserve(notes.size());
    contents.byUpdate.reserve(notes.size());
    contents.slotOfNote.reserve(qsizetype(notes.size()));
    for (NoteTodos &note : notes)
        contents.byUpdate.push_back(takeNote(contents, std::move(note)));
    contents.byText = alphabetical(contents);
    contents.view = view;
    contents.rows = rowsOf(contents, view);
    return contents;
}

void TodoListModel::setContents(Contents contents)
{
    // The view may have changed while the notes were read.
    if (!(contents.view == m_contents.view)) {
        contents.view = m_contents.view;
        contents.rows = rowsOf(contents, contents.view);
    }
    beginResetModel();
    m_contents = std::move(contents);
    endResetModel();
}

void TodoListModel::setNotes(std::vector<NoteTodos> notes)
{
    setContents(prepare(std::move(notes), m_contents.view));
}

void TodoListModel::updateNotes(const QStringList &ids, std::vector<NoteTodos> read)
{
    Contents &contents = m_contents;
    const auto itemBefore = [&contents](int a, int b) {
        return textBefore(contents, a, b);
    };
    // The notes as they were leave first, then those still listed come back. Their items are
    // found in the alphabetical order by a binary search while their notes are still held,
    // instead of looking at every item of the order.
    std::vector<bool> gone(contents.notes.size(), false);
    std::vector<size_t> goneTextPositions;
    bool textPositionsFound = true;
    bool anyGone = false;
    for (const QString &id : ids) {
        const auto found = contents.slotOfNote.constFind(id);
        if (found == contents.slotOfNote.constEnd())
            continue;
        const int slot = *found;
        Slot &held = contents.notes[size_t(slot)];
        for (int i = held.firstItem; i < held.firstItem + held.itemCount && textPositionsFound;
             ++i) {
            const auto at =
                std::lower_bound(contents.byText.cbegin(), contents.byText.cend(), i, itemBefore);
            if (at == contents.byText.cend() || *at != i)
                textPositionsFound = false;
            else
                goneTextPositions.push_back(size_t(at - contents.byText.cbegin()));
        }
        for (int i = held.firstItem; i < held.firstItem + held.itemCount; ++i)
            contents.items[size_t(i)].slot = -1;
        contents.goneItems += held.itemCount;
        held = Slot();
        gone[size_t(slot)] = true;
        anyGone = true;
        contents.freeSlots.push_back(slot);
        contents.slotOfNote.erase(found);
    }
    if (anyGone) {
        auto &byUpdate = contents.byUpdate;
        byUpdate.erase(std::remove_if(byUpdate.begin(), byUpdate.end(),
                                      [&gone](int slot) { return gone[size_t(slot)]; }),
                       byUpdate.end());
        auto &byText = contents.byText;
        if (textPositionsFound) {
            std::sort(goneTextPositions.begin(), goneTextPositions.end());
            size_t kept = goneTextPositions.empty() ? byText.size() : goneTextPositions.front();
            size_t next = 0;
            for (size_t i = kept; i < byText.size(); ++i) {
                if (next < goneTextPositions.size() && goneTextPositions[next] == i) {
                    ++next;
                    continue;
                }
                byText[kept++] = byText[i];
            }
            byText.resize(kept);
        } else {
            // An order that the search cannot find its way in is filtered item by item.
            byText.erase(std::remove_if(byText.begin(), byText.end(),
                                        [&contents](int item) {
                                            return contents.items[size_t(item)].slot < 0;
                                        }),
                         byText.end());
        }
    }
    compact(contents);

    std::vector<int> added;
    std::vector<int> addedItems;
    for (NoteTodos &note : read) {
        // A note read that was not asked for is held already, as is one read twice.
        if (contents.slotOfNote.contains(note.noteId))
            continue;
        const int slot = takeNote(contents, std::move(note));
        added.push_back(slot);
        const Slot &held = contents.notes[size_t(slot)];
        for (int i = held.firstItem; i < held.firstItem + held.itemCount; ++i)
            addedItems.push_back(i);
    }
    // The few notes read are sorted on their own and put into each order.
    const auto slotBefore = [&contents](int a, int b) {
        return listedBefore(contents.notes[size_t(a)], contents.notes[size_t(b)]);
    };
    std::sort(added.begin(), added.end(), slotBefore);
    std::sort(addedItems.begin(), addedItems.end(), itemBefore);
    insertSorted(contents.byUpdate, added, slotBefore);
    insertSorted(contents.byText, addedItems, itemBefore);
    refill();
}

void TodoListModel::setView(const View &view)
{
    if (view == m_contents.view)
        return;
    const View shown = std::exchange(m_contents.view, view);
    // A filter that grows keeps only rows shown already: only those are looked at again.
    if (view.order == shown.order && view.showCompleted == shown.showCompleted &&
        view.filter.contains(shown.filter)) {
        std::vector<int> rows;
        rows.reserve(m_contents.rows.size());
        for (const int item : m_contents.rows) {
            if (isShown(m_contents, item, view))
                rows.push_back(item);
        }
        showRows(std::move(rows));
        return;
    }
    refill();
}

void TodoListModel::setCompletedColor(const QColor &color)
{
    m_completedColor = color;
    if (!m_contents.rows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::ForegroundRole});
}

void TodoListModel::refill()
{
    showRows(rowsOf(m_contents, m_contents.view));
}

void TodoListModel::showRows(std::vector<int> rows)
{
    beginResetModel();
    m_contents.rows = std::move(rows);
    endResetModel();
}

int TodoListModel::rowOf(const QString &noteId, int lineIndex) const
{
    const auto slot = m_contents.slotOfNote.constFind(noteId);
    if (slot == m_contents.slotOfNote.constEnd())
        return -1;
    const Slot &held = m_contents.notes[size_t(*slot)];
    for (int i = held.firstItem; i < held.firstItem + held.itemCount; ++i) {
        if (m_contents.items[size_t(i)].lineIndex != lineIndex)
            continue;
        const auto row = std::find(m_contents.rows.cbegin(), m_contents.rows.cend(), i);
        return row == m_contents.rows.cend() ? -1 : int(row - m_contents.rows.cbegin());
    }
    return -1;
}

int TodoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_contents.rows.size());
}

QVariant TodoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Item &item = m_contents.items[size_t(m_contents.rows[size_t(index.row())])];
    const Slot &slot = m_contents.notes[size_t(item.slot)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // One line a row: the tool tip shows a text too long for it.
        return slot.title.isEmpty() ? item.text : item.text + TitleSeparator + slot.title;
    case Qt::CheckStateRole:
        return item.isCompleted ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole:
        return item.isCompleted ? QVariant(m_completedFont) : QVariant();
    case Qt::ForegroundRole:
        return item.isCompleted && m_completedColor.isValid() ? QVariant(m_completedColor)
                                                              : QVariant();
    case NoteIdRole:
        return slot.noteId;
    case LineIndexRole:
        return item.lineIndex;
    case SourceRole:
        return int(item.source);
    case TodoTextRole:
        return item.text;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TodoListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (!index.isValid() || index.row() >= rowCount())
        return flags;
    // Only checklist lines are written back, and only into notes the user may edit (a note
    // shared read-only is not).
    const Item &item = m_contents.items[size_t(m_contents.rows[size_t(index.row())])];
    if (item.source == TodoLine::ChecklistLine && m_contents.notes[size_t(item.slot)].canEdit)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TodoListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    const bool done = value.toInt() == Qt::Checked;
    if (m_contents.items[size_t(m_contents.rows[size_t(index.row())])].isCompleted == done)
        return true;
    setShownState(index, done);
    emit checkStateChanged(index);
    return true;
}

void TodoListModel::setShownState(const QModelIndex &index, bool done)
{
    if (!index.isValid() || index.row() >= rowCount())
        return;
    m_contents.items[size_t(m_contents.rows[size_t(index.row())])].isCompleted = done;
    emit dataChanged(index, index, {Qt::CheckStateRole, Qt::FontRole, Qt::ForegroundRole});
}
