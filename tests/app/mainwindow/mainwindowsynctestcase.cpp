// SPDX-License-Identifier: MIT
#include "tests/app/mainwindow/mainwindowsynctestcase.h"

#include "app/mainwindow/offlinebanner.h"
#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "sync/syncengine.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/sync/support/fakesyncservice.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace NotesTest {

void MainWindowSyncTestCase::init()
{
    // startSyncService must run before any state exists, so it runs here for every test; each test
    // then chooses signed in or out through startWithNote.
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startSyncService());
}

void MainWindowSyncTestCase::cleanup()
{
    m_fixture.reset();
}

QString MainWindowSyncTestCase::startWithNote(bool signedIn, const QString &text)
{
    if (!m_fixture->startState(signedIn))
        return QString();
    // Only this note: the welcome notes of the first start go.
    const QList<Note> welcome = m_fixture->state()->notes()->getAll();
    // Clearing the stored notes before addNote leaves exactly one note, so the window's list and
    // any sync traffic concern only the id returned.
    for (const Note &note : welcome)
        m_fixture->state()->notes()->hardDelete(note.id);
    const QString noteId = m_fixture->addNote({text});
    // A window that was not exposed yields an empty id, the same failure result as a state that
    // did not start.
    if (!m_fixture->showWindow(noteId))
        return QString();
    return noteId;
}

QString MainWindowSyncTestCase::startSynced(const QString &text)
{
    const QString noteId = startWithNote(true, text);
    SyncFake::FakeSyncService *sync = service();
    // The steps run in order and stop at the first failure: a shown window with its note, then
    // that note present on the service under Me within 10 s, then an engine with nothing running
    // or pending.
    if (noteId.isEmpty() ||
        !QTest::qWaitFor([sync, noteId] { return sync->note(Me, noteId).has_value(); }, 10000) ||
        !waitForQuiet())
        return QString();
    return noteId;
}

bool MainWindowSyncTestCase::waitForQuiet(int timeoutMs) const
{
    SyncEngine *syncEngine = engine();
    // The predicate polls both flags, so a change sync that is queued but not yet running still
    // counts as busy.
    return QTest::qWaitFor(
        [syncEngine] { return !syncEngine->isRunning() && !syncEngine->isChangeSyncPending(); },
        timeoutMs);
}

bool MainWindowSyncTestCase::syncOnce()
{
    if (!waitForQuiet())
        return false;
    // The spies are attached before syncNow, so a sync that ends at once is still counted; the
    // wait ends on either signal, and the result is true only when exactly one completion was
    // counted, so a failure gives false.
    QSignalSpy completed(engine(), &SyncEngine::syncCompleted);
    QSignalSpy failed(engine(), &SyncEngine::syncFailed);
    engine()->syncNow();
    return QTest::qWaitFor([&] { return completed.count() + failed.count() > 0; }, 10000) &&
           completed.count() == 1;
}

SyncEngine *MainWindowSyncTestCase::engine() const
{
    return m_fixture->state()->syncEngine();
}

SyncFake::FakeSyncService *MainWindowSyncTestCase::service() const
{
    return m_fixture->sync()->service();
}

NoteEditor *MainWindowSyncTestCase::editor() const
{
    return m_fixture->part<NoteEditor>("editor");
}

QLabel *MainWindowSyncTestCase::syncLabel() const
{
    return m_fixture->part<QLabel>("syncLabel");
}

OfflineBanner *MainWindowSyncTestCase::banner() const
{
    return m_fixture->part<OfflineBanner>("offlineBanner");
}

} // namespace NotesTest
