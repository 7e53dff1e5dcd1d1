// SPDX-License-Identifier: MIT
#pragma once

#include "state/notewindowtable.h"
#include "windows/notewindow/notewindow.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AppState;

/**
 * The note windows opened beside the main window, one per note id: opens a
 * note in its window (building it the first time, raising it after), stores
 * and opens new notes in windows, and closes them all, each saving its note,
 * when the program ends while the database is still open (the state's
 * shuttingDown()). The application builds one after the state is ready and
 * hands it to the main window and to whatever else opens note windows.
 *
 * The windows are top-level, have no parent and delete themselves when they
 * close; this object only keeps track of them. It is the state's table of note
 * windows (AppState::setNoteWindowTable()) while it lives.
 */
class NoteWindows : public QObject, public NoteWindowTable
{
    Q_OBJECT

public:
    explicit NoteWindows(AppState *state, QObject *parent = nullptr);
    /// Closes the windows still open, while the state is still there.
    ~NoteWindows() override;

    /**
     * Shows the note in its own window: creates the window the first time,
     * then raises and activates it (also when it was open already). Nothing
     * happens for an empty id, an id of no stored note or a state that did not
     * start; false then.
     */
    bool open(const QString &noteId) override;
    /**
     * Stores a new empty note in the state's current notebook and opens it in
     * its own window. Null, with nothing shown, when the note cannot be stored.
     */
    NoteWindow *openNew() override;
    bool isOpen(const QString &noteId) const;
    /// The ids of the notes open in windows, in the order their windows were opened.
    QStringList openIds() const override;
    /**
     * Closes the windows one by one in the order they were opened, each saving
     * its note as it closes. A window that stays open (the store refused its
     * text and the user chose to keep it) ends the round: it is raised, it and
     * the windows after it stay open, and the result is false. While the
     * program ends no window can stay (AppState::isShuttingDown).
     */
    bool closeAll() override;
    /// The window of the note closed: it leaves the table.
    void forget(const QString &noteId) override;

private:
    QPointer<AppState> m_state;
    // Guarded pointers: a window destroyed without closing (it never is, but a
    // caller might delete one) leaves a null entry, which counts as no window.
    QHash<QString, QPointer<NoteWindow>> m_windows;
    /// The ids of m_windows, in the order their windows were opened.
    QStringList m_order;
};
