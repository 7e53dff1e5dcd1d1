// SPDX-License-Identifier: MIT
#pragma once

namespace AccountTest {
class FakeAccountServer;
} // namespace AccountTest

namespace NotesTest {

/**
 * Points the six service variables of the environment (ServiceConfig: the
 * authentication, account, sync and portal addresses, the realm and the
 * client id) at a started fake account server on 127.0.0.1, so that an
 * application state made while it lives talks to that server only; unsets
 * them again when it goes. The sync API is the server's origin with
 * "/notes/v1", the portal its origin with "/portal".
 */
class FakeServiceEnvironment
{
public:
    explicit FakeServiceEnvironment(const AccountTest::FakeAccountServer &server);
    ~FakeServiceEnvironment();

    FakeServiceEnvironment(const FakeServiceEnvironment &) = delete;
    FakeServiceEnvironment &operator=(const FakeServiceEnvironment &) = delete;
};

} // namespace NotesTest
