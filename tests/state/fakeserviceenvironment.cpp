// SPDX-License-Identifier: MIT
#include "tests/state/fakeserviceenvironment.h"

#include "state/serviceconfig.h"
#include "tests/libs/account/support/fakeaccountserver.h"

#include <QString>

using AccountTest::FakeAccountServer;

namespace NotesTest {

namespace {

// The destructor unsets exactly these; a variable that the constructor sets but this list lacks
// would outlive the object.
const char *const Variables[] = {
    ServiceConfig::AuthBaseUrlVariable,   ServiceConfig::RealmVariable,
    ServiceConfig::AccountApiUrlVariable, ServiceConfig::SyncApiUrlVariable,
    ServiceConfig::ClientIdVariable,      ServiceConfig::AccountPortalUrlVariable};

} // namespace

FakeServiceEnvironment::FakeServiceEnvironment(const FakeAccountServer &server)
{
    qputenv(ServiceConfig::AuthBaseUrlVariable, server.origin().toUtf8());
    qputenv(ServiceConfig::RealmVariable, FakeAccountServer::Realm);
    qputenv(ServiceConfig::AccountApiUrlVariable, server.accountApiUrl().toUtf8());
    // The sync address is the server's origin plus ServiceConfig::SyncApiPath; FakeSyncEnvironment
    // may later replace it for one test.
    qputenv(ServiceConfig::SyncApiUrlVariable,
            (server.origin() + QLatin1String(ServiceConfig::SyncApiPath)).toUtf8());
    qputenv(ServiceConfig::ClientIdVariable, FakeAccountServer::ClientId);
    qputenv(ServiceConfig::AccountPortalUrlVariable,
            (server.origin() + QStringLiteral("/portal")).toUtf8());
}

// Unsets rather than restores, so a value set before construction is gone afterwards.
FakeServiceEnvironment::~FakeServiceEnvironment()
{
    for (const char *variable : Variables)
        qunsetenv(variable);
}

} // namespace NotesTest
