// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <vector>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

class AppState;
class BackgroundList;
class BackgroundSearch;
class NoteListWidget;
struct Note;
struct NoteCounts;

/**
 * Fills a note list from the search text, or without one from the current notebook (all
 * notes without a notebook), for the main window and the search window alike.
 *
 * The list holds the row ids of its notes and reads only the rows it shows
 * (NoteListWidget::setNoteRows). A search starts when its text is given (setSearchText(), at
 * every keystroke), off the window's thread (BackgroundSearch), and its rows show once the
 * pause of typing is over (refresh()), or when the search is done after that; the next
 * keystroke cancels it. Nothing is ever searched on the window's thread.
 *
 * After changes of the stored notes (notesChanged(), told once they have committed) the list
 * is refilled once, on the next turn of the event loop, however many changes came: a batch of
 * thousands of notes costs the window one refresh. A refill that follows soon after another
 * waits until the window has been free for a few times as long as that one took, and a quarter
 * of a second at least, so that a long run of changes made elsewhere (a sync's pull, slice
 * after slice) never keeps the window busy, and a large list is then read off the window's
 * thread (BackgroundList) and shown when it comes; the window's own commands refill at once
 * (flushPendingRefresh()). refreshDue() then lets the window refresh what else it shows; with
 * setReadsCounts(), a list read off the thread brings the sidebar's counts along (countsRead()).
 * The window's own save moves its note's row in place (followOwnSave()).
 */
class NoteListController : public QObject
{
    Q_OBJECT

public:
    /// What the list shows while there is no search text.
    enum class Blank {
        NotebookNotes, ///< the current notebook's notes, or all notes
        Nothing,
    };

    NoteListController(AppState *state, NoteListWidget *list, Blank blank,
                       QObject *parent = nullptr);
    ~NoteListController() override;

    /// At every change of the search text: the search for the trimmed text starts at once,
    /// off this thread, and one under way is cancelled. Nothing is shown until refresh().
    void setSearchText(const QString &text);
    QString searchText() const { return m_text; }
    bool isSearching() const { return !m_text.isEmpty(); }

    /// Refills the list from the search text, or without one as Blank says. A search's rows
    /// come when it is done, after this returns.
    void refresh();
    /// Refills the list with the search ranked afresh, for notes changed since it ran.
    void searchAgain();
    /**
     * At start-up: the list's first screen of rows, read on their own, so that the window
     * shows its notes without reading them all; the whole list is read once that screen is
     * painted (or before, when a command needs it). A short list, or one without the row of
     * `currentNoteId`, is read whole at once. True when only the first screen is shown.
     */
    bool showFirstScreen(const QString &currentNoteId);

    /// After a change of the stored notes made anywhere but the window's own save: the
    /// list is refilled on the next refresh.
    void notesChanged();
    /// The window's own save of `note`: its row moves to where its new update time puts it
    /// in the list without a search (the top, unless a note is dated ahead), and a search
    /// shown is run again.
    void followOwnSave(const Note &note);
    /// A refresh on the next turn of the event loop, once for all requests until then, and
    /// not before the transaction of the store's connection ends.
    void scheduleRefresh();
    /// Runs a scheduled refresh now, for the window's own commands that go on with the
    /// list as it is after their change.
    void flushPendingRefresh();

    /// Whether a list read off the window's thread reads the sidebar's counts as well.
    void setReadsCounts(bool reads);
    /// Whether a read off the thread is under way that brings the counts (countsRead()).
    bool countsComing() const;
    /**
     * A list whose last read took longer than `ms` is read off the window's thread when
     * changes made elsewhere refill it (16 ms unless set), and stays so until a read of it
     * takes less than half of that; with -1 every such refill is.
     */
    void setReadHereAtMostMs(qint64 ms) { m_readHereAtMostMs = ms; }
    /// Whether changes wait for the list to be refilled.
    bool isRefreshPending() const { return m_listPending; }

    /// Shows the rows, and says why the list is empty beside a search.
    void showRows(std::vector<qint64> rowIds);
    /// What the status bar calls the list: the current notebook's name, or All Notes.
    QString listName() const;

signals:
    /**
     * The list shows new rows. `count` is their number, -1 while it is not known yet (the
     * first screen) or when a search found nothing; `description` is the list's name, or why
     * it is empty.
     */
    void rowsShown(const QString &description, int count);
    /// A scheduled refresh is running, after the list was refilled when it had to be.
    void refreshDue();
    /// The counts read with a list off the window's thread, right before it is shown.
    void countsRead(const NoteCounts &counts);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Forgets the search prepared or shown; a refill starts it again.
    void dropSearch();
    /// A refresh after changes made elsewhere: as flushPendingRefresh(), but a large list is
    /// read off the window's thread.
    void onRefreshTimer();
    void onListRead(const QString &notebookId, const std::vector<qint64> &rowIds, qint64 readMs);
    void onSearchFinished(const QString &text, const std::vector<qint64> &rowIds);
    /// The row ids of the list without a search, as kept or read afresh.
    const std::vector<qint64> &unsearchedRowIds();
    bool steno() const;
    /// Moves the saved note in the kept list; false when that list must be read again (a
    /// note with the very same update time).
    bool placeSavedNote(const Note &note);

    AppState *m_state;
    NoteListWidget *m_list;
    const Blank m_blank;
    BackgroundSearch *m_search = nullptr;
    /// The search text, trimmed; empty without a search.
    QString m_text;
    /// The search under way or done for m_text: ranked while the user pauses, shown once
    /// the pause is over (`wanted`).
    struct SearchState
    {
        QString text; ///< empty while there is none
        bool done = false;
        bool wanted = false;
        std::vector<qint64> rowIds; ///< the answer, until shown
    };
    SearchState m_searchState;
    /**
     * The notes listed without a search, as row ids, for the notebook and order they were
     * read for. Clearing a search and the window's own saves show it again without reading
     * every note; a change made anywhere else drops it.
     */
    struct UnsearchedList
    {
        bool valid = false;
        QString notebookId;
        bool steno = false;
        std::vector<qint64> rowIds;
    };
    UnsearchedList m_unsearched;
    /// The next refresh refills the list.
    bool m_listPending = false;
    /// The list holds the rows of its first screen only, until its first paint.
    bool m_firstScreenOnly = false;
    /// Fires on the next turn of the event loop after a change, or once the pause after the
    /// last refill is over.
    QTimer *m_refreshTimer = nullptr;
    /// Since the last refill, and what it took, with what the window refreshed beside it.
    QElapsedTimer m_sinceRefill;
    qint64 m_lastRefillMs = 0;
    /// Reads the list off the window's thread.
    BackgroundList *m_listReader = nullptr;
    /// What the last read of the list took: off the thread, the read; here, the whole
    /// refill, with the sidebar read beside it.
    qint64 m_lastReadMs = 0;
    /// Whether that read was done off the window's thread.
    bool m_readElsewhereLast = false;
    /// Longer reads than this are done off the window's thread (setReadHereAtMostMs()).
    qint64 m_readHereAtMostMs;
    /// Counts notesChanged(); its count when the read under way began.
    quint64 m_changes = 0;
    quint64 m_readingAfterChanges = 0;
};
