// SPDX-License-Identifier: MIT
#include "windows/notewindow/notewindows.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "widgets/placement/windowplacement.h"
#include "windows/common/noteactions.h"
#include "windows/notewindow/notewindow.h"

NoteWindows::NoteWindows(AppState *state, QObject *parent) : QObject(parent), m_state(state)
{
    state->setNoteWindowTable(this);
    // Each window saves as it closes: at the program's end they close while
    // the repositories are all still alive.
    connect(state, &AppState::shuttingDown, this, &NoteWindows::closeAll);
}

NoteWindows::~NoteWindows()
{
    closeAll();
    if (m_state && m_state->noteWindowTable() == this)
        m_state->setNoteWindowTable(nullptr);
}

bool NoteWindows::open(const QString &noteId)
{
    if (noteId.isEmpty() || !m_state || !m_state->notes())
        return false;

    NoteWindow *window = m_windows.value(noteId);
    if (!window) {
        // A window of a note that is not there would show nothing, and be
        // reopened at every start.
        if (!m_state->notes()->rowIdOf(noteId))
            return false;
        window = new NoteWindow(m_state, noteId, nullptr);
        connect(window, &NoteWindow::windowClosed, this, &NoteWindows::forget);
        m_windows.insert(noteId, window);
        m_order.append(noteId);
    }
    WindowPlacement::bringToFront(window);
    return true;
}

NoteWindow *NoteWindows::openNew()
{
    if (!m_state || !m_state->notes())
        return nullptr;

    // A note the store refuses is reported; no window opens then.
    const QString noteId = NoteActions(m_state).createNote(m_state->currentNotebookId());
    if (noteId.isEmpty())
        return nullptr;

    open(noteId);
    return m_windows.value(noteId);
}

bool NoteWindows::isOpen(const QString &noteId) const
{
    return !m_windows.value(noteId).isNull();
}

QStringList NoteWindows::openIds() const
{
    QStringList ids;
    for (const QString &id : m_order) {
        if (!m_windows.value(id).isNull())
            ids.append(id);
    }
    return ids;
}

void NoteWindows::forget(const QString &noteId)
{
    m_windows.remove(noteId);
    m_order.removeOne(noteId);
}

bool NoteWindows::closeAll()
{
    // One window at a time, from the table as it is then: a window's close runs code
    // that may reach back here.
    while (!m_order.isEmpty()) {
        const QString id = m_order.constFirst();
        const QPointer<NoteWindow> window = m_windows.value(id);
        if (window && !window->close()) {
            WindowPlacement::bringToFront(window);
            return false;
        }
        forget(id);
    }
    return true;
}
