// SPDX-License-Identifier: MIT
#pragma once

#include "document/task.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
QT_END_NAMESPACE

class AppState;
class NoteWindows;
struct Note;

/**
 * The to-dos of all notes in one list: checklist lines, check-box lines written
 * as text ("- [ ] call back") and "TODO:" lines. The user sorts them by the
 * note's update time or alphabetically, filters them by text, shows or hides
 * the completed ones, ticks checklist items (which rewrites that line of the
 * note's body and saves the note by the note save rule) and double-clicks an
 * item to open its note in a window of its own.
 *
 * Notes whose "Include in To-Dos" setting is off are left out. The main window
 * keeps one screen for the whole run and calls refresh() each time it shows
 * it; while the screen is visible it follows every change of the notes.
 */
class TodosScreen : public QWidget
{
    Q_OBJECT

public:
    /// What each list item carries besides its text and check state.
    enum ItemRole {
        NoteIdRole = Qt::UserRole,        ///< the task's note id (QString)
        LineIndexRole = Qt::UserRole + 1, ///< the task's line in the note body (int)
        SourceRole = Qt::UserRole + 2,    ///< the task's Task::Source (int)
        TaskIdRole = Qt::UserRole + 3,    ///< the task's Task::id, to find it again (QString)
    };

    TodosScreen(AppState *state, NoteWindows *noteWindows, QWidget *parent = nullptr);

    /// Reads the to-dos again and shows them.
    void refresh();
    /**
     * Rebuilds the list from the to-dos of every note outside the trash: the
     * first time every note is read, later only the notes that changed since.
     */
    void loadTasks();
    /// Handles a change of an item's check state: the user ticked or unticked it.
    void onItemChanged(QListWidgetItem *item);

protected:
    /// Becoming the active window, the screen takes up the "Include in To-Dos"
    /// settings changed meanwhile (they send no change signal).
    void changeEvent(QEvent *event) override;

private:
    /// One note's to-dos as last read, with what the list shows of the note.
    struct NoteTasks
    {
        QString noteId;
        /// Tells whether the note changed since it was read.
        QDateTime updatedAt;
        qint64 updatedMs = 0;
        QString title;
        bool canEdit = true;
        QList<Task> tasks;
        /// The tasks' texts in lower case, for the filter.
        QStringList foldedTexts;
    };
    static NoteTasks tasksOf(const Note &note);

    /// Reads every note outside the trash whose to-dos are included.
    void readAllNotes();
    /**
     * Reads again only the notes whose update time changed since they were read,
     * and the notes new to the list; the others keep what was read. The writers
     * of bodies set a new update time with every new body (the save rule, sync,
     * imports); a tick that finds its line changed anyway reads every note again.
     */
    void readChangedNotes();
    /// The sort box, Show Completed or the filter changed: the list is built
    /// again from the to-dos already read, or read first when they are stale.
    void updateList();
    /// Fills the list from m_notes by the filter, Show Completed and the sort.
    void showTasks();
    /// Puts an item back to the state it had before the user's click, without
    /// reaching onItemChanged.
    void setCheckStateBack(QListWidgetItem *item);
    /// Tells the user, once the click that caused it has been handled, that a
    /// tick was not saved.
    void reportUnsavedTick(const QString &text);
    void openNoteOf(QListWidgetItem *item);

    AppState *m_state;
    NoteWindows *m_noteWindows;
    QComboBox *m_sortBox = nullptr;
    QCheckBox *m_showCompleted = nullptr;
    QLineEdit *m_filterField = nullptr;
    QListWidget *m_list = nullptr;
    /// True while the list is rebuilt, so that the rebuild's own check states are
    /// not taken for ticks.
    bool m_loading = false;

    /**
     * Every included note outside the trash as last read, with its to-dos, in
     * note order (most recently updated first); also the notes without to-dos,
     * so that a later read knows they did not change. Filtering and sorting
     * choose from these without reading the notes again.
     */
    QList<NoteTasks> m_notes;
    /// The notes left out of the to-dos when m_notes was read.
    QSet<QString> m_leftOut;
    /// Whether m_notes was ever read; the first read reads every note at once.
    bool m_read = false;
    /// Set when the notes changed since m_notes was read.
    bool m_tasksStale = true;
    /// Coalesces the change signals that arrive while the screen is visible into
    /// one rebuild from the event loop, so that a tick's own save never rebuilds
    /// the list inside the list's change notification.
    QTimer m_reloadTimer;
};

/**
 * The body with the checklist line `lineIndex` marked done or open: the "list"
 * attribute of the line feed that ends that line becomes "checked" or
 * "unchecked", every other attribute and operation staying as it was. Lines are
 * counted by the line feeds of text inserts; embeds end no line. An empty text
 * when the body is not a Delta JSON array, has no such line, or the line's line
 * feed shares its insert with other characters.
 */
QString setChecklistLineState(const QString &body, int lineIndex, bool done);
