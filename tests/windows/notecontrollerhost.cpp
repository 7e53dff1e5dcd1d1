// SPDX-License-Identifier: MIT
#include "tests/windows/notecontrollerhost.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/notecontroller.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

namespace NotesTest {

// The editor, toolbar, header bar and status bar are all made and laid out before they are handed
// to the controller together.
NoteControllerHost::NoteControllerHost(AppState *state)
{
    resize(800, 600);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_headerBar = new NoteHeaderBar(central);
    layout->addWidget(m_headerBar);
    m_toolbar = new EditorToolbar(central);
    layout->addWidget(m_toolbar);
    m_editor = new NoteEditor(central);
    m_editor->setAttachmentRepository(state->attachments());
    layout->addWidget(m_editor);
    m_toolbar->connectEditor(m_editor);
    setCentralWidget(central);
    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    m_controller = new NoteController(state, this, {m_editor, m_headerBar, m_toolbar, m_statusBar});
    // The controller is stopped once the window closes, and from then on stored-note changes are
    // no longer passed on to it.
    connect(state, &AppState::notesChanged, this, [this](const StoreChange &change) {
        if (!m_closed)
            m_controller->followStoredNote(change);
    });
}

NoteControllerHost::~NoteControllerHost() = default;

QString NoteControllerHost::wordsText() const
{
    // The label is found by object name among the status bar's children.
    return m_statusBar->findChild<QLabel *>(QStringLiteral("wordsLabel"))->text();
}

void NoteControllerHost::closeEvent(QCloseEvent *event)
{
    // m_closed makes the controller's check and stop run only on the first accepted close. Any
    // later close event goes straight to the base class.
    if (!m_closed) {
        // When the controller refuses, the event is ignored, the window stays open, and m_closed
        // stays false, so the next close asks again.
        if (!m_controller->allowClose()) {
            event->ignore();
            return;
        }
        m_closed = true;
        m_controller->stop();
        emit closed();
    }
    QMainWindow::closeEvent(event);
}

void NoteControllerTestCase::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = m_fixture->state();
    QVERIFY(m_state);
}

void NoteControllerTestCase::cleanup()
{
    // Windows still alive are closed first, which runs closeEvent. They are deleted even if the
    // controller refused. Entries already deleted are null, and deleting null does nothing.
    for (const QPointer<NoteControllerHost> &window : std::as_const(m_windows)) {
        if (window)
            window->close();
    }
    qDeleteAll(m_windows);
    m_windows.clear();
    // The fixture goes only after the windows, so the state outlives them.
    m_fixture.reset();
    m_state = nullptr;
}

NoteControllerHost *NoteControllerTestCase::open(const QString &noteId)
{
    auto *window = new NoteControllerHost(m_state);
    m_windows.append(window);
    // The note is loaded before the window shows, so it appears with the note.
    window->controller()->showNote(noteId);
    window->show();
    // A window that never appears only gives a warning, and the window is still returned.
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the host window was not exposed");
    return window;
}

QMessageBox *messageBox(QWidget *dialog)
{
    return qobject_cast<QMessageBox *>(dialog);
}

void typeAtEnd(NoteEditor *editor, const QString &text)
{
    // The cursor moves to the end first, so the keys append whatever the cursor's earlier position
    // was.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

} // namespace NotesTest
