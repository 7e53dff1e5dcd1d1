// SPDX-License-Identifier: MIT
#include "signintestcase.h"

#include <QUrl>

namespace AccountTest {

bool SignInTestCase::startSignIn()
{
    m_server = new FakeAccountServer;
    // On failure only m_server is set, and stopSignIn() still works: deleting the null client
    // pointers does nothing.
    if (!m_server->start())
        return false;
    m_items = std::make_shared<MemoryTokenStore::Shared>();
    m_tokens = new ZentAccount::TokenManager(std::make_unique<MemoryTokenStore>(m_items));
    m_authApi = new ZentAccount::ApiClient(m_tokens);
    // The ApiClient is given the origin plus the authentication path, while the AuthClient gets
    // the bare origin.
    m_authApi->setBaseUrl(QUrl(m_server->origin() + FakeAccountServer::authPath({})));
    m_auth = new ZentAccount::AuthClient(
        m_server->origin(), QLatin1String(FakeAccountServer::Realm),
        QLatin1String(FakeAccountServer::ClientId), m_authApi, m_tokens);
    return true;
}

void SignInTestCase::stopSignIn()
{
    // The auth client is deleted first, since it was given the API client and the token manager.
    // The server goes last, after all clients are gone.
    delete m_auth;
    delete m_authApi;
    delete m_tokens;
    delete m_server;
    m_auth = nullptr;
    m_authApi = nullptr;
    m_tokens = nullptr;
    m_server = nullptr;
}

} // namespace AccountTest
