// SPDX-License-Identifier: MIT
#include "tests/state/appstatetestcase.h"

#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "storage/uuidgenerator.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/state/fakeserviceenvironment.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/support/temporarydatadir.h"

#include <ZentAccount/tokenstore.h>

#include <QTest>

using AccountTest::FakeAccountServer;
using AccountTest::MemoryTokenStore;

namespace NotesTest {

// The body is a one-insert JSON delta holding the text and a closing newline, so "Hi" becomes
// [{"insert":"Hi\n"}]; the notebook id is left at its default.
Note makeNote(const QString &text)
{
    Note note;
    note.id = UuidGenerator::create();
    note.body = QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
    // One timestamp is taken and copied, so created, updated and modified compare equal.
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return note;
}

Notebook makeNotebook(const QString &name)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = QDateTime::currentDateTimeUtc();
    notebook.updatedAt = notebook.createdAt;
    return notebook;
}

AppStateTestCase::AppStateTestCase() = default;
AppStateTestCase::~AppStateTestCase() = default;

// Qt Test calls init before each test function, so every test gets a new data directory, server,
// token map and environment.
void AppStateTestCase::init()
{
    m_dataDir = std::make_unique<TemporaryDataDir>();
    QVERIFY(m_dataDir->isValid());
    m_server = std::make_unique<FakeAccountServer>();
    // The server must be listening before FakeServiceEnvironment reads its origin and URLs to fill
    // the environment.
    QVERIFY(m_server->start());
    // The token map is shared, not owned by a state, so tokens a state stores are still there for
    // the next state made in the same test.
    m_tokens = std::make_shared<MemoryTokenStore::Shared>();

    m_services = std::make_unique<FakeServiceEnvironment>(*m_server);
}

// Teardown runs in reverse: the sync environment first puts back the sync address it replaced,
// then the service variables are unset, then the server and the data directory go.
// NOTES_COLOR_SCHEME is unset here because the theme tests set it.
void AppStateTestCase::cleanup()
{
    m_sync.reset();
    m_services.reset();
    qunsetenv("NOTES_COLOR_SCHEME");
    m_server.reset();
    m_dataDir.reset();
}

std::unique_ptr<AppState> AppStateTestCase::makeState()
{
    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>(m_tokens));
    state->setWelcomeNotesHook(&SampleNotesLoader::insertWelcomeNotesIfFirstRun);
    return state;
}

// Returns null before any token is stored when the fake sync service did not start. No welcome
// notes hook is set here.
std::unique_ptr<AppState> AppStateTestCase::startSyncingState(bool signedIn)
{
    m_sync = std::make_unique<FakeSyncEnvironment>();
    if (!m_sync->isReady())
        return nullptr;
    if (signedIn)
        storeSignedInTokens();
    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>(m_tokens));
    // A failed initialize also gives null, so callers test only for null.
    return state->initialize() ? std::move(state) : nullptr;
}

void AppStateTestCase::storeSignedInTokens()
{
    // The issued pair goes into the shared map under the token store's key names, where every
    // MemoryTokenStore made from m_tokens reads it.
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_tokens->items.insert(QLatin1String(ZentAccount::TokenStore::AccessTokenKey), tokens.access);
    m_tokens->items.insert(QLatin1String(ZentAccount::TokenStore::RefreshTokenKey), tokens.refresh);
}

} // namespace NotesTest
