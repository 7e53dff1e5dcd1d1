// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"

#include <QString>

#include <memory>

class AppState;
class NoteWindows;

namespace AccountTest {
class FakeAccountServer;
} // namespace AccountTest

namespace NotesTest {

class FakeServiceEnvironment;
class TemporaryDataDir;

/**
 * An initialised application state for one test case, with the note windows'
 * keeper on it: its own data directory, the services pointed at a fake
 * account server on 127.0.0.1 through the environment, the tokens in memory
 * (signed out). The environment is restored and everything removed when the
 * fixture goes.
 */
class StateFixture
{
public:
    StateFixture();
    ~StateFixture();

    StateFixture(const StateFixture &) = delete;
    StateFixture &operator=(const StateFixture &) = delete;

    /// Null when the state did not start; the test then fails.
    AppState *state() const { return m_state.get(); }
    /// The fake account server the state's services are pointed at.
    AccountTest::FakeAccountServer *accountServer() const { return m_server.get(); }
    /// The note windows on the state; null when the state did not start.
    NoteWindows *noteWindows() const { return m_noteWindows.get(); }
    /// Destroys the application state now (before the data directory goes), the
    /// note windows it closes as it goes, then their keeper.
    void destroyState();

    /// A note body of one paragraph per line of `text` (Delta JSON).
    static QString bodyOf(const QString &text);
    /// A stored note with that text, in the notebook given; its id (empty on failure).
    QString addNote(const QString &text, const QString &notebookId = QString());
    /// A stored note with exactly that body (which may be empty), updated `minutesAgo`
    /// minutes ago; its id.
    QString addNoteWithBody(const QString &body, int minutesAgo = 60);
    /// A stored notebook; its id.
    QString addNotebook(const QString &name);
    /// The stored note; a default note when there is none.
    Note note(const QString &id) const;
    /// Makes every later write of the store fail, as a full or locked disk would.
    bool refuseWrites();
    /**
     * Runs one SQL statement on the state's database file through a connection
     * of its own, as another program would (a trigger that refuses writes, for
     * instance). True when it ran.
     */
    bool exec(const QString &sql) const;

private:
    std::unique_ptr<TemporaryDataDir> m_dataDir;
    std::unique_ptr<AccountTest::FakeAccountServer> m_server;
    std::unique_ptr<FakeServiceEnvironment> m_services;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<NoteWindows> m_noteWindows;
};

} // namespace NotesTest
