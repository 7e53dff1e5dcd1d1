// SPDX-License-Identifier: MIT
#include "windows/common/notelistcontroller.h"

#include "state/appstate.h"
#include "storage/backgroundlist.h"
#include "storage/backgroundsearch.h"
#include "storage/note.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "widgets/notelist/notelistwidget.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

/// The rows read at start-up before the whole list: more than a tall window shows.
constexpr int FirstScreenRows = 64;
/// After a refill prompted by changes made elsewhere, the window is left free for this many
/// times as long as the refill took before the next such refill: during a long run of
/// changes (a sync's pull, slice after slice) the list follows at a pace that leaves the
/// window free most of the time, however large the list.
constexpr qint64 PaceFactor = 4;
/// The shortest and the longest such pause: however quick a refill, the list follows such
/// a run of changes a few times a second, where each refill and the repaint after it would
/// otherwise add up to much of the window's time on a busy machine.
constexpr qint64 ShortestPauseMs = 250;
constexpr qint64 LongestPauseMs = 3000;
/// A list whose last read took longer than this is read off the window's thread when
/// changes made elsewhere refill it.
constexpr qint64 DefaultReadHereAtMostMs = 16;

} // namespace

NoteListController::NoteListController(AppState *state, NoteListWidget *list, Blank blank,
                                       QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_list(list)
    , m_blank(blank)
    , m_readHereAtMostMs(DefaultReadHereAtMostMs)
{
    // The rows name their notebooks, in the main window and the search window alike.
    NotebookRepository *notebooks = m_state->notebooks();
    m_list->setNotebookNameResolver([notebooks](const QString &notebookId) {
        if (notebookId.isEmpty())
            return QString();
        const std::optional<Notebook> notebook = notebooks->getById(notebookId);
        return notebook ? notebook->name : QString();
    });
    m_search = new BackgroundSearch(m_state->notes(), this);
    connect(m_search, &BackgroundSearch::finished, this, &NoteListController::onSearchFinished);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &NoteListController::onRefreshTimer);
    m_listReader = new BackgroundList(m_state->notes(), this);
    connect(m_listReader, &BackgroundList::finished, this, &NoteListController::onListRead);
    connect(m_listReader, &BackgroundList::countsRead, this, &NoteListController::countsRead);
    // Its first paint lets the whole list be read (showFirstScreen()).
    m_list->viewport()->installEventFilter(this);
}

NoteListController::~NoteListController() = default;

void NoteListController::setSearchText(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_text = trimmed;
    if (trimmed == m_searchState.text)
        return;
    dropSearch();
    if (trimmed.isEmpty())
        return;
    m_searchState.text = trimmed;
    m_search->start(trimmed);
}

void NoteListController::refresh()
{
    m_listPending = false;
    m_firstScreenOnly = false;
    if (m_text.isEmpty()) {
        dropSearch();
        showRows(m_blank == Blank::NotebookNotes ? unsearchedRowIds() : std::vector<qint64>());
        return;
    }
    // Ranked off this thread, most often since the last keystroke: the list shows its rows
    // now, or when they come.
    if (m_searchState.text != m_text) {
        dropSearch();
        m_searchState.text = m_text;
        m_search->start(m_text);
    }
    m_searchState.wanted = true;
    if (m_searchState.done)
        onSearchFinished(m_text, std::exchange(m_searchState.rowIds, {}));
}

void NoteListController::searchAgain()
{
    dropSearch();
    refresh();
}

void NoteListController::dropSearch()
{
    m_search->cancel();
    m_searchState = SearchState();
}

void NoteListController::onSearchFinished(const QString &text, const std::vector<qint64> &rowIds)
{
    if (text != m_searchState.text)
        return;
    if (!m_searchState.wanted) {
        m_searchState.done = true;
        m_searchState.rowIds = rowIds;
        return;
    }
    m_searchState = SearchState();
    showRows(rowIds);
}

bool NoteListController::steno() const
{
    // Steno mode lists the oldest first, as written; search results keep their rank.
    return m_state->preferences()->getBool(PreferenceKeys::StenoMode, false);
}

const std::vector<qint64> &NoteListController::unsearchedRowIds()
{
    NoteRepository *notes = m_state->notes();
    const QString notebookId = m_state->currentNotebookId();
    const bool oldestFirst = steno();
    if (!m_unsearched.valid || m_unsearched.notebookId != notebookId ||
        m_unsearched.steno != oldestFirst) {
        // Read here now: one read off the thread would come later.
        m_listReader->cancel();
        QElapsedTimer took;
        took.start();
        std::vector<qint64> read =
            notebookId.isEmpty() ? notes->rowIds() : notes->rowIdsByNotebook(notebookId);
        m_lastReadMs = took.elapsed();
        m_readElsewhereLast = false;
        if (oldestFirst)
            std::reverse(read.begin(), read.end());
        m_unsearched = {true, notebookId, oldestFirst, std::move(read)};
    }
    return m_unsearched.rowIds;
}

void NoteListController::setReadsCounts(bool reads)
{
    m_listReader->setReadsCounts(reads);
}

bool NoteListController::countsComing() const
{
    return m_listReader->readsCounts() && m_listReader->isRunning();
}

void NoteListController::showRows(std::vector<qint64> rowIds)
{
    const int count = int(rowIds.size());
    m_list->setNoteRows(std::move(rowIds), m_state->notes());
    if (count == 0 && !m_text.isEmpty()) {
        // An empty list beside a search says why it is empty.
        const QString nothing = tr("No notes match \u201C%1\u201D").arg(m_text);
        m_list->setEmptyText(nothing);
        emit rowsShown(nothing, -1);
        return;
    }
    m_list->setEmptyText(QString());
    emit rowsShown(listName(), count);
}

QString NoteListController::listName() const
{
    const QString notebookId = m_state->currentNotebookId();
    if (!notebookId.isEmpty()) {
        if (const std::optional<Notebook> notebook = m_state->notebooks()->getById(notebookId))
            return notebook->name;
    }
    return tr("All Notes");
}

bool NoteListController::showFirstScreen(const QString &currentNoteId)
{
    NoteRepository *notes = m_state->notes();
    const QString notebookId = m_state->currentNotebookId();
    std::vector<qint64> rows =
        notes->firstRowIds(notebookId.isEmpty() ? std::nullopt : std::optional<QString>(notebookId),
                           FirstScreenRows, steno());
    // A short list is the whole list; and the note shown last must be listed to be selected.
    const std::optional<qint64> current = notes->rowIdOf(currentNoteId);
    if (!m_text.isEmpty() || rows.size() < size_t(FirstScreenRows) ||
        (current && std::find(rows.cbegin(), rows.cend(), *current) == rows.cend())) {
        refresh();
        return false;
    }
    m_list->setNoteRows(std::move(rows), notes);
    // The counts come with the whole list; until then the rows show none.
    emit rowsShown(listName(), -1);
    m_listPending = true;
    m_firstScreenOnly = true;
    return true;
}

bool NoteListController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_firstScreenOnly && watched == m_list->viewport() && event->type() == QEvent::Paint) {
        // Read once the first screen is on the screen: right after this paint.
        m_firstScreenOnly = false;
        scheduleRefresh();
    }
    return QObject::eventFilter(watched, event);
}

void NoteListController::notesChanged()
{
    m_unsearched.valid = false;
    ++m_changes;
    // A search ranked before the change is ranked again.
    dropSearch();
    m_listPending = true;
    scheduleRefresh();
}

void NoteListController::scheduleRefresh()
{
    if (m_refreshTimer->isActive())
        return;
    qint64 delay = 0;
    if (m_sinceRefill.isValid()) {
        const qint64 pause = std::clamp(PaceFactor * std::max(m_lastRefillMs, m_lastReadMs),
                                        ShortestPauseMs, LongestPauseMs);
        delay = std::max<qint64>(0, pause - m_sinceRefill.elapsed());
    }
    m_refreshTimer->start(int(delay));
}

void NoteListController::flushPendingRefresh()
{
    m_refreshTimer->stop();
    QElapsedTimer took;
    took.start();
    const bool refilled = std::exchange(m_listPending, false);
    if (refilled)
        refresh();
    emit refreshDue();
    // What the refill cost the window, with what the window refreshed beside it, sets the
    // pause before the next refill that changes elsewhere ask for.
    if (refilled) {
        m_lastRefillMs = took.elapsed();
        m_sinceRefill.start();
        // A refill here costs the window the list's read and the sidebar's beside it: the
        // whole of it decides whether the next is read off the thread.
        m_lastReadMs = std::max(m_lastReadMs, m_lastRefillMs);
    }
}

void NoteListController::onRefreshTimer()
{
    // A list read off the thread stays so until a read of it takes less than half the
    // limit: a list whose reads take about the limit would otherwise be read here every
    // other time, holding the window each time.
    const bool slow = m_readElsewhereLast ? 2 * m_lastReadMs > m_readHereAtMostMs
                                          : m_lastReadMs > m_readHereAtMostMs;
    const bool readElsewhere = m_listPending && m_text.isEmpty() &&
                               m_blank == Blank::NotebookNotes && !m_firstScreenOnly &&
                               !m_unsearched.valid && slow;
    if (!readElsewhere) {
        flushPendingRefresh();
        return;
    }
    // A large list, refilled for changes made elsewhere: read off the window's thread, and
    // shown when it comes. One read at a time; changes meanwhile are read after it.
    if (m_listReader->isRunning())
        return;
    QElapsedTimer took;
    took.start();
    m_listPending = false;
    dropSearch();
    m_readingAfterChanges = m_changes;
    m_listReader->start(m_state->currentNotebookId());
    emit refreshDue();
    m_lastRefillMs = took.elapsed();
    m_sinceRefill.start();
}

void NoteListController::onListRead(const QString &notebookId, const std::vector<qint64> &rowIds,
                                    qint64 readMs)
{
    m_lastReadMs = readMs;
    m_readElsewhereLast = true;
    if (notebookId == m_state->currentNotebookId() && m_text.isEmpty() &&
        m_blank == Blank::NotebookNotes) {
        std::vector<qint64> rows = rowIds;
        const bool oldestFirst = steno();
        if (oldestFirst)
            std::reverse(rows.begin(), rows.end());
        // Kept for the window's own saves only while no change came since the read began.
        m_unsearched = {m_changes == m_readingAfterChanges, notebookId, oldestFirst, rows};
        showRows(std::move(rows));
    }
    if (m_listPending)
        scheduleRefresh();
}

void NoteListController::followOwnSave(const Note &note)
{
    // A search shown is ranked again: the saved text may match otherwise.
    const bool searching = isSearching();
    if (searching) {
        dropSearch();
        m_listPending = true;
        scheduleRefresh();
    }
    if (m_unsearched.valid && placeSavedNote(note)) {
        if (!searching && !m_listPending)
            showRows(m_unsearched.rowIds);
        return;
    }
    m_unsearched.valid = false;
    m_listPending = true;
    scheduleRefresh();
}

bool NoteListController::placeSavedNote(const Note &note)
{
    NoteRepository *notes = m_state->notes();
    std::vector<qint64> &rows = m_unsearched.rowIds;
    const std::optional<qint64> rowId = notes->rowIdOf(note.id);
    if (!rowId)
        return false;
    const auto listedAt = std::find(rows.begin(), rows.end(), *rowId);
    // A note of another notebook: this list does not change.
    if (listedAt == rows.end())
        return true;
    rows.erase(listedAt);

    // The list is in the order of the update times, newest first (oldest first in steno
    // mode), and the saved note goes where its new time puts it: at the top, unless a clock
    // ran ahead somewhere. The times of the rows it passes are read as it goes. Should
    // another note have the very same time, or one be gone, the order depends on more than
    // the times: the list is read again.
    const QDateTime saved = note.updatedAt;
    const bool oldestFirst = m_unsearched.steno;
    bool decided = true;
    const auto place = std::partition_point(rows.begin(), rows.end(), [&](qint64 row) {
        const QDateTime time = notes->summariesOfRows({row}).value(row).updatedAt;
        decided = decided && time.isValid() && time != saved;
        return oldestFirst ? time < saved : time > saved;
    });
    if (!decided)
        return false;
    rows.insert(place, *rowId);
    return true;
}
