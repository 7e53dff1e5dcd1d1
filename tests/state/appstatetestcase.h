// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/notebook.h"
#include "tests/libs/account/support/memorytokenstore.h"

#include <QObject>
#include <QString>

#include <memory>

class AppState;

namespace AccountTest {
class FakeAccountServer;
}

namespace NotesTest {

class FakeServiceEnvironment;
class FakeSyncEnvironment;
class TemporaryDataDir;

/// A note of one line of text, with a fresh id, made now.
Note makeNote(const QString &text);
/// A notebook of that name, with a fresh id, made now.
Notebook makeNotebook(const QString &name);

/**
 * What the application state tests share: each test case gets a temporary data directory and
 * a fake account server on 127.0.0.1 that the state's account client is pointed at through
 * the environment, with the tokens in memory.
 */
class AppStateTestCase : public QObject
{
    Q_OBJECT

public:
    AppStateTestCase();
    ~AppStateTestCase() override;

protected slots:
    void init();
    void cleanup();

protected:
    /// A state that is not initialised yet, with the tokens in memory and the welcome notes.
    std::unique_ptr<AppState> makeState();
    /**
     * An initialised state syncing with a fake notes sync service, signed in when
     * asked, without the welcome notes (whose first start would ask for a sync);
     * null when it did not start.
     */
    std::unique_ptr<AppState> startSyncingState(bool signedIn);
    /// Puts a valid token pair for the fake server's user into the token store.
    void storeSignedInTokens();

    std::unique_ptr<TemporaryDataDir> m_dataDir;
    std::unique_ptr<AccountTest::FakeAccountServer> m_server;
    std::unique_ptr<FakeServiceEnvironment> m_services;
    std::shared_ptr<AccountTest::MemoryTokenStore::Shared> m_tokens;
    std::unique_ptr<FakeSyncEnvironment> m_sync;
};

} // namespace NotesTest
