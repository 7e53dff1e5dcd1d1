// SPDX-License-Identifier: MIT
#include "windows/notewindow/notewindows.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "widgets/placement/windowplacement.h"
#include "windows/notewindow/notewindow.h"

#include <QDateTime>

NoteWindows::NoteWindows(AppState *state, QObject *parent) : QObject(parent), m_state(state)
{
    // Each window saves as it closes: at the program's end they close while
    // the repositories are all still alive.
    connect(state, &AppState::shuttingDown, this, &NoteWindows::closeAll);
}

NoteWindows::~NoteWindows()
{
    closeAll();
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
        connect(window, &NoteWindow::windowClosed, this,
                [this](const QString &closedId) { m_windows.remove(closedId); });
        m_windows.insert(noteId, window);
    }
    WindowPlacement::bringToFront(window);
    return true;
}

NoteWindow *NoteWindows::openNew()
{
    if (!m_state || !m_state->notes())
        return nullptr;

    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = m_state->currentNotebookId();
    note.body = QStringLiteral("[{\"insert\":\"\\n\"}]");
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    // The repository logs a failure; nothing is shown then.
    if (!m_state->notes()->insert(note))
        return nullptr;

    open(note.id);
    return m_windows.value(note.id);
}

bool NoteWindows::isOpen(const QString &noteId) const
{
    return !m_windows.value(noteId).isNull();
}

QStringList NoteWindows::openIds() const
{
    QStringList ids;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (!it.value().isNull())
            ids.append(it.key());
    }
    return ids;
}

void NoteWindows::closeAll()
{
    // Taken out first: a window's close runs code that may reach back here.
    const QList<QPointer<NoteWindow>> windows = m_windows.values();
    m_windows.clear();
    for (const QPointer<NoteWindow> &window : windows) {
        if (!window)
            continue;
        disconnect(window, nullptr, this, nullptr);
        window->close();
    }
}
