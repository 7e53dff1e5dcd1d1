// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "widgets/notelist/noterows.h"

#include <QList>
#include <QListView>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QDrag;
QT_END_NAMESPACE

class NoteListModel;
class NoteRepository;

/**
 * The list of notes in the middle pane of the main window; the search and trash screens
 * embed it too. One painted row per note in the order given (NoteListDelegate draws them);
 * the selected note stays selected across rebuilds. What the user does with a row comes
 * out as signals carrying the note id. It is also the drag source of note ids
 * (NoteDragFormat): dropping one elsewhere never removes its row here.
 *
 * Rows carry their data in item data roles and have no display text. They are the rows of
 * a NoteListModel, which reads their roles on demand from a record of what they show
 * (NoteRows) and keeps nothing else per row: a list of every note given as row ids costs a
 * number per note, and the view, whose rows are all of one height, two small ones of its own
 * (where each row starts). A rebuild is one model reset; the view then places every row and
 * paints only those it shows. While shown, it repaints its rows now and then, so that
 * their relative times ("5 min ago") follow the clock.
 */
class NoteListWidget : public QListView
{
    Q_OBJECT

public:
    /// The item data roles of a row.
    enum Role {
        NoteIdRole = Qt::UserRole, ///< QString: the note id
        TitleRole,                 ///< QString: title, else preview, else "Untitled"
        PreviewRole,               ///< QString: empty when the preview became the title
        UpdatedAtRole,             ///< QDateTime: the note's update time
        NotebookNameRole,          ///< QString: the resolver's answer; empty without one
        TitleWasEmptyRole,         ///< bool: the note had no title of its own
        SharedRole,                ///< bool: the note is shared
        SyncStatusRole,            ///< int: SyncStatus as its number
    };

    /// Maps a notebook id (empty for no notebook) to the name a row shows.
    using NotebookNameResolver = NoteRows::NotebookNameResolver;

    explicit NoteListWidget(QWidget *parent = nullptr);

    /// Rows built by the next setNotes ask it for their notebook names, once for each
    /// notebook id in a rebuild, when a row first shows it.
    void setNotebookNameResolver(NotebookNameResolver resolver);

    /**
     * Rebuilds all rows. The note that was selected stays selected when it is still
     * listed; otherwise no row is current. Emits nothing, noteSelected included.
     */
    void setNotes(const QList<Note> &notes);
    /**
     * The same for the summaries of the notes (NoteRepository::summaries() and its kin),
     * which give identical rows without any body being read. The list keeps the
     * summaries it is given as they are, so a rebuild of any size takes no copy.
     */
    void setNotes(const QList<NoteSummary> &summaries);
    /**
     * The same for the notes with those row ids, in that order (NoteRepository::rowIds() and
     * its kin): the list keeps the row ids and reads a row's summary from `notes` only when
     * the row is painted or asked for, so a list of every note holds a number per note.
     */
    void setNoteRows(std::vector<qint64> rowIds, const NoteRepository *notes);
    /// The row ids setNoteRows() was given last; empty after setNotes().
    const std::vector<qint64> &noteRowIds() const;

    /// What an empty list says in its place ("No notes match …"); nothing when empty.
    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }

    /// The number of rows.
    int count() const;
    /// The note id of a row; empty for a row there is not, or whose note is gone.
    QString noteIdAt(int row) const;
    /// Where a row is, in the viewport's coordinates; empty for a row there is not.
    QRect rowRect(int row) const;
    /// The current row; -1 when none.
    int currentRow() const;
    /// Makes `row` current and the only row selected; -1 leaves no row current or selected.
    /// noteSelected follows when the current row changes to a row.
    void setCurrentRow(int row);

    /// The note id of the current row; empty when there is none.
    QString selectedNoteId() const;
    /// Makes the first row of that note current (noteSelected follows when the current row
    /// changes); an id no row holds changes nothing.
    void selectNote(const QString &noteId);

    /// How often the rows' relative times ("5 min ago") are written afresh while shown.
    static constexpr int RelativeTimeRefreshMs = 15000;

signals:
    /// The current row changed to a row (not to none), by the user or by selectNote.
    void noteSelected(const QString &noteId);
    void noteDoubleClicked(const QString &noteId);
    /// Return or Enter was pressed while a row is current.
    void noteActivated(const QString &noteId);
    /// Delete was pressed while a row is current; the list removes nothing itself.
    void noteDeleteRequested(const QString &noteId);
    /// A context menu was asked for over a row, at a global screen position. The row
    /// under the cursor does not become current.
    void noteContextMenuRequested(const QString &noteId, const QPoint &globalPos);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    /// Runs a drag that startDrag() prepared and returns the action the target took, which
    /// the list does not act on. A test stands in for the platform's drag here.
    virtual Qt::DropAction execDrag(QDrag *drag, Qt::DropActions supportedActions,
                                    Qt::DropAction preferredAction);

private:
    void rebuild(NoteRows rows);
    void onContextMenu(const QPoint &pos);
    QPixmap dragPixmap(const QModelIndex &index) const;

    NotebookNameResolver m_notebookNameResolver;
    NoteListModel *m_model; ///< the rows; a child of the list
    /// Repaints the rows while the list shows, so that their relative times follow the
    /// clock; the rows are not read again.
    QTimer m_relativeTimeClock;
    QString m_emptyText;
};
