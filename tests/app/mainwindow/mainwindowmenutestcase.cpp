// SPDX-License-Identifier: MIT
#include "tests/app/mainwindow/mainwindowmenutestcase.h"

#include "editor/noteeditor.h"

#include <QApplication>
#include <QNetworkProxy>
#include <QTest>

namespace NotesTest {

void MainWindowMenuTestCase::initTestCase()
{
    // Requests of the update library go to a closed local port, never to the network.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

// Each test function gets a new fixture, so its data directory, settings and state start fresh;
// startState takes its default here, which leaves the account signed out.
void MainWindowMenuTestCase::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startState());
}

void MainWindowMenuTestCase::cleanup()
{
    // The fixture is destroyed first, taking the window, the state and the data directory with it,
    // and only then is the variable unset, so no test inherits a value an earlier one set.
    m_fixture.reset();
    qunsetenv("NOTES_DEV");
}

MainWindow *MainWindowMenuTestCase::openWith(const QString &currentNoteId)
{
    MainWindow *window = m_fixture->showWindow(currentNoteId);
    // showWindow gives null unless the window was exposed, so only an exposed window is made
    // active; a null result is returned for the test to verify.
    if (window)
        QApplication::setActiveWindow(window);
    return window;
}

NoteEditor *MainWindowMenuTestCase::editor() const
{
    return m_fixture->part<NoteEditor>("editor");
}

QAction *MainWindowMenuTestCase::action(const QString &menu, const QString &item) const
{
    return m_fixture->menuAction(menu, item);
}

} // namespace NotesTest
