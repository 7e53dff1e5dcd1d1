// SPDX-License-Identifier: MIT
#include "tests/windows/notewindowtestcase.h"

#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "windows/notewindow/notewindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace NotesTest {

void NoteWindowTestCase::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = m_fixture->state();
    // When the state did not start, QVERIFY fails the case and returns here.
    QVERIFY(m_state);
}

void NoteWindowTestCase::cleanup()
{
    // Only windows still open are closed. Closed windows are not deleted directly here.
    for (const QPointer<NoteWindow> &window : std::as_const(m_windows)) {
        if (window)
            window->close();
    }
    m_windows.clear();
    // Windows closed above delete themselves now, while the state still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The fixture is reset only after the deferred deletes are flushed, so no window outlives its
    // state.
    m_fixture.reset();
    m_state = nullptr;
}

NoteWindow *NoteWindowTestCase::open(const QString &noteId)
{
    // The window is not deleted here; cleanup relies on it deleting itself once closed.
    auto *window = new NoteWindow(m_state, noteId);
    m_windows.append(window);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the note window was not exposed");
    return window;
}

NoteEditor *editorOf(NoteWindow *window)
{
    // This returns the first NoteEditor child, or null when there is none.
    return window->findChild<NoteEditor *>();
}

NoteHeaderBar *headerOf(NoteWindow *window)
{
    return window->findChild<NoteHeaderBar *>();
}

QAction *menuAction(NoteWindow *window, const QString &menu, const QString &item)
{
    for (QAction *menuEntry : window->menuBar()->actions()) {
        // '&' markers are removed only from the menu title. Item text is compared as it stands,
        // and menu-bar entries without a submenu are skipped.
        if (menuEntry->text().remove(QLatin1Char('&')) != menu || !menuEntry->menu())
            continue;
        for (QAction *action : menuEntry->menu()->actions()) {
            if (action->text() == item)
                return action;
        }
    }
    // Null when no menu or item matches.
    return nullptr;
}

} // namespace NotesTest
