// SPDX-License-Identifier: MIT
#pragma once

#include "storage/todostore.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

/**
 * The rows of the to-do list: the to-dos of the notes that TodoStore lists, those that the
 * filter and Show Completed let through, in the order asked for. Each row shows the to-do's
 * text with its note's title, and its check state; a checklist line of a note the user may
 * edit can be ticked.
 *
 * Built for hundreds of thousands of to-dos: the to-dos are kept side by side with their
 * texts in lower case (for the filter) in one block, in the list's two orders; a change of a
 * few notes moves only their to-dos, and a filter that grows by a letter looks only at the
 * rows shown. The rows are refilled (a model reset) whenever what they show changes.
 */
class TodoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    /// What each row carries besides its text and check state.
    enum Role {
        NoteIdRole = Qt::UserRole,        ///< the to-do's note id (QString)
        LineIndexRole = Qt::UserRole + 1, ///< the to-do's line in the note body (int)
        SourceRole = Qt::UserRole + 2,    ///< the to-do's TodoLine::Source (int)
        TodoTextRole = Qt::UserRole + 3,  ///< the to-do's own text, without the title (QString)
    };

    enum class Order {
        NoteUpdated,  ///< the latest updated note first, a note's to-dos in line order
        Alphabetical, ///< by text regardless of case; equal texts as under NoteUpdated
    };

    /// Which to-dos are shown, and how.
    struct View
    {
        Order order = Order::NoteUpdated;
        bool showCompleted = false;
        /// The filter, trimmed, in lower case, as UTF-8: a to-do is shown when its text in
        /// lower case holds it.
        QByteArray filter;

        /// The view with the filter as the user typed it.
        static View of(Order order, bool showCompleted, const QString &filter);
        bool operator==(const View &other) const
        {
            return order == other.order && showCompleted == other.showCompleted &&
                   filter == other.filter;
        }
    };

    /// A to-do held.
    struct Item
    {
        QString text;
        int slot = -1; ///< its note's slot; -1 once the note has gone
        int lineIndex = 0;
        /// Where its text in lower case (UTF-8) lies in the block of those texts.
        int foldedAt = 0;
        int foldedLength = 0;
        qint8 source = 0;
        bool isCompleted = false;
    };
    /// A note held.
    struct Slot
    {
        qint64 rowId = 0;
        QString noteId;
        qint64 updatedMs = 0;
        QString title;
        bool canEdit = true;
        int firstItem = 0;
        int itemCount = 0; ///< 0 while the slot is free
    };
    /// Everything held, and the rows shown of it.
    struct Contents
    {
        std::vector<Slot> notes;
        std::vector<int> freeSlots;
        QHash<QString, int> slotOfNote;
        std::vector<Item> items;
        int goneItems = 0;
        /// The texts of the items in lower case, as UTF-8.
        QByteArray folded;
        /// The slot of each note held, in order by update.
        std::vector<int> byUpdate;
        /// The items of the notes held in alphabetical order.
        std::vector<int> byText;
        /// The items shown, for `view`.
        std::vector<int> rows;
        View view;
    };

    explicit TodoListModel(QObject *parent = nullptr);

    /**
     * Makes notes ready to be shown with `view`, in order by update or not: the work of
     * setNotes() but for the little left for the model's thread, for a reader on another
     * thread with many notes.
     */
    static Contents prepare(std::vector<NoteTodos> notes, const View &view);
    /// Shows the notes of prepare() in place of all it held.
    void setContents(Contents contents);
    /// Shows these notes in place of all it held.
    void setNotes(std::vector<NoteTodos> notes);
    /**
     * The notes with these ids as they are now: `read` holds those of them that are still
     * listed (TodoStore::ofNotes()); the others leave the list.
     */
    void updateNotes(const QStringList &ids, std::vector<NoteTodos> read);
    /// Shows the to-dos as `view` says.
    void setView(const View &view);
    const View &view() const { return m_contents.view; }
    /// How a completed to-do is drawn, besides struck out.
    void setCompletedColor(const QColor &color);

    /// The row of the to-do on that line of that note; -1 when it is not shown.
    int rowOf(const QString &noteId, int lineIndex) const;
    /// Shows a row's to-do as done or not without telling checkStateChanged(): a tick that
    /// was not saved is set back.
    void setShownState(const QModelIndex &index, bool done);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// A new check state (the user's click) is shown and told by checkStateChanged().
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    /// The check state of the row was changed to the one it shows now.
    void checkStateChanged(const QModelIndex &index);

private:
    /// Refills the rows from the orders by the view, starting anew.
    void refill();
    /// Puts the model's rows in place of those shown.
    void showRows(std::vector<int> rows);

    Contents m_contents;
    QFont m_completedFont;
    QColor m_completedColor;
};
