// SPDX-License-Identifier: MIT
#pragma once

#include "fakeaccountserver.h"
#include "memorytokenstore.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QObject>

#include <memory>

namespace AccountTest {

/**
 * The base of the test cases that need the sign-in side wired as the library
 * wires it, against a fake server on 127.0.0.1: a token manager on an
 * in-memory store (its items in m_items), an ApiClient on the server's
 * authentication API and the AuthClient over both. A test case calls
 * startSignIn() from its init() and stopSignIn() from its cleanup().
 */
class SignInTestCase : public QObject
{
protected:
    /** Starts the server and makes the clients; false when the server could not listen. */
    bool startSignIn();
    /** Deletes the clients and stops the server, in that order. */
    void stopSignIn();

    FakeAccountServer *m_server = nullptr;
    std::shared_ptr<MemoryTokenStore::Shared> m_items;
    ZentAccount::TokenManager *m_tokens = nullptr;
    ZentAccount::ApiClient *m_authApi = nullptr;
    ZentAccount::AuthClient *m_auth = nullptr;
};

} // namespace AccountTest
