// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;
class QModelIndex;
QT_END_NAMESPACE

class AppState;
class NoteWindows;
class TodoListModel;
class TodoLoader;
struct StoreChange;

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
 * it; while the screen is visible it follows every change of the notes, their
 * "Include in To-Dos" settings among them.
 *
 * The to-dos come from the store's to-do store (TodoStore), not from the bodies. The
 * first refresh reads the first screen of them at once and, on a large store, the rest
 * off the window's thread (TodoLoader); afterwards only the notes that changed are read
 * again. Each row is one line: a text too long for it is cut short, and shown whole as the
 * row's tool tip.
 */
class TodosScreen : public QWidget
{
    Q_OBJECT

public:
    /// What each row carries besides its text and check state (TodoListModel::Role).
    enum ItemRole {
        NoteIdRole = Qt::UserRole,        ///< the task's note id (QString)
        LineIndexRole = Qt::UserRole + 1, ///< the task's line in the note body (int)
        SourceRole = Qt::UserRole + 2,    ///< the task's Task::Source (int)
    };

    TodosScreen(AppState *state, NoteWindows *noteWindows, QWidget *parent = nullptr);
    ~TodosScreen() override;

    /// Reads the to-dos again and shows them.
    void refresh();
    /**
     * Shows the to-dos of every note outside the trash: the first time the first screen
     * of them at once and the rest when they are read, later with the notes that changed
     * since read again.
     */
    void loadTasks();
    /// Whether the to-dos of every note are still being read (after the first screen).
    bool isFilling() const;
    /**
     * The check state of a row changed: the user ticked or unticked it. A checklist
     * line is written back to its note by the note save rule; any other to-do, or
     * one that cannot be written, is put back as it was.
     */
    void onItemChanged(const QModelIndex &index);

protected:
    void changeEvent(QEvent *event) override;

private:
    /// The first reading: the first screen now, every note after it.
    void readFirstScreen();
    /// Every note read off this thread has come.
    void takeEveryNote();
    /// Reads again the notes that changed since they were read, or every note when many did.
    void readChangedNotes();
    /// Takes note of a change of the stored notes; visible, the list follows it at once.
    void onNotesChanged(const StoreChange &change);
    /// The "Include in To-Dos" settings changed since they were read count as changes of
    /// those notes; false when none changed.
    bool takeUpLeftOutNotes();
    /// The sort box, Show Completed or the filter changed.
    void updateList();
    /// Runs `change` of the rows keeping the current row and the scroll position.
    template<typename Change>
    void keepPlace(const Change &change);
    /// Puts a row back to the state it had before the user's click.
    void setCheckStateBack(const QModelIndex &index);
    /// Tells the user, once the click that caused it has been handled, that a
    /// tick was not saved.
    void reportUnsavedTick(const QString &text);
    void openNoteOf(const QModelIndex &index);

    AppState *m_state;
    NoteWindows *m_noteWindows;
    QComboBox *m_sortBox = nullptr;
    QCheckBox *m_showCompleted = nullptr;
    QLineEdit *m_filterField = nullptr;
    QListView *m_list = nullptr;
    TodoListModel *m_model = nullptr;
    TodoLoader *m_loader = nullptr;

    /// Whether the to-dos were ever read; the first reading shows the first screen at once.
    bool m_read = false;
    /// The notes changed since their to-dos were read, to be read again.
    QSet<QString> m_changed;
    /// Too many notes changed, or a change that cannot be told by note: every note is
    /// read again.
    bool m_readEveryNote = false;
    /// The notes left out of the to-dos when they were last read.
    QSet<QString> m_leftOut;
    /// Coalesces the change signals that arrive while the screen is visible into
    /// one reading from the event loop, so that a tick's own save never changes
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
