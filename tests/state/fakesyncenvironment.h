// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <memory>

QT_BEGIN_NAMESPACE
class QTcpServer;
QT_END_NAMESPACE

namespace SyncFake {
class FakeSyncService;
} // namespace SyncFake

namespace NotesTest {

/**
 * A fake notes sync service on 127.0.0.1 for the application states of one
 * test: SYNC_API_URL points at it while it lives (the value before comes
 * back when it goes), so a state made meanwhile syncs and shares with it. It
 * takes the access tokens the fake account server issues and refreshes: a
 * token names its account by its "sub" while it has not expired. Made after
 * the FakeServiceEnvironment, whose sync address it replaces.
 */
class FakeSyncEnvironment
{
public:
    FakeSyncEnvironment();
    ~FakeSyncEnvironment();

    FakeSyncEnvironment(const FakeSyncEnvironment &) = delete;
    FakeSyncEnvironment &operator=(const FakeSyncEnvironment &) = delete;

    /// False when the service did not start; the test then fails.
    bool isReady() const;
    SyncFake::FakeSyncService *service() const { return m_service.get(); }

    /**
     * Makes the service unreachable, keeping what it stores: nothing listens
     * on its port any more, and a request over a connection still open is
     * dropped without an answer.
     */
    void stop();
    /// Listens again on the same port and answers as before; false when it cannot.
    bool resume();

private:
    std::unique_ptr<SyncFake::FakeSyncService> m_service;
    QByteArray m_previousAddress;
    bool m_hadAddress = false;
};

} // namespace NotesTest
