// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class AppState;

/**
 * What the user does to whole notes, in one place for every window, menu,
 * context menu and drop: create a note, move it to a notebook, move it to the
 * trash, restore it from there and delete it for good.
 *
 * Each action asks its question where it has one and tells the user, in a
 * warning box over the window, when the store refused the write (another
 * program holds the database, the disk is full); nothing then changed. The
 * result says whether the change was made, so that the window goes on (shows
 * the next note, closes) only then.
 */
class NoteActions : public QObject
{
    Q_OBJECT

public:
    /// `window` parents the questions and the reports; null shows them on their own.
    explicit NoteActions(AppState *state, QWidget *window = nullptr);

    /// A new empty note in the notebook (the empty id: in none). Its id; empty when the
    /// store refused it.
    QString createNote(const QString &notebookId);

    /// Asks where the stored note goes, among all notebooks (its own cannot be chosen),
    /// and moves it there. True when it moved; false when cancelled or refused.
    bool chooseNotebookAndMove(const QString &noteId);
    /// Moves the note into the notebook (the empty id: into none). True when moved.
    bool moveToNotebook(const QString &noteId, const QString &notebookId);

    /// Asks whether to move the note to the trash, naming it by its title. True for Yes.
    bool confirmTrash(const QString &noteId);
    /// Moves the note to the trash, without asking. True when moved.
    bool trash(const QString &noteId);
    /// Takes the note out of the trash. True when restored.
    bool restore(const QString &noteId);
    /// Asks whether to delete the note for good, naming it. True for Yes.
    bool confirmDeleteForever(const QString &noteId);
    /// Deletes the note for good, without asking. True when deleted.
    bool deleteForever(const QString &noteId);
    /// Asks, then deletes every note in the trash; a note the store keeps stays. The
    /// number deleted.
    int emptyTrash();

private:
    /// Says that a write was refused and what became of the note.
    void report(const QString &title, const QString &text);
    /// The note's title as the questions name it; `fallback` when it has none.
    QString nameOf(const QString &noteId, const QString &fallback) const;

    AppState *m_state;
    QPointer<QWidget> m_window;
};
