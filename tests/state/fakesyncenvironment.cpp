// SPDX-License-Identifier: MIT
#include "tests/state/fakesyncenvironment.h"

#include "state/serviceconfig.h"
#include "tests/sync/support/fakesyncservice.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

using SyncFake::FakeSyncService;

namespace NotesTest {

namespace {

/// The account an unexpired access token of the fake account server names; empty otherwise.
QString accountOf(const QString &token)
{
    // The token must have three dot-separated parts; the middle one is decoded as unpadded
    // base64url and then parsed as JSON.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return QString();
    const QByteArray payload = QByteArray::fromBase64(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    // A missing, non-numeric or unparsable exp reads as 0, which is never in the future, so such a
    // token names no account.
    const qint64 expires = qint64(claims.value(QStringLiteral("exp")).toDouble());
    if (expires <= QDateTime::currentSecsSinceEpoch())
        return QString();
    return claims.value(QStringLiteral("sub")).toString();
}

} // namespace

FakeSyncEnvironment::FakeSyncEnvironment() : m_service(std::make_unique<FakeSyncService>())
{
    m_service->setTokenResolver(&accountOf);
    // When start fails, the environment is left untouched; port() stays 0, so isReady is false and
    // the destructor restores nothing.
    if (!m_service->start())
        return;
    // Both whether the variable is set and its value are kept, since an empty value and no
    // variable are told apart on restore.
    m_hadAddress = qEnvironmentVariableIsSet(ServiceConfig::SyncApiUrlVariable);
    m_previousAddress = qgetenv(ServiceConfig::SyncApiUrlVariable);
    qputenv(ServiceConfig::SyncApiUrlVariable, m_service->baseUrl().toString().toUtf8());
}

FakeSyncEnvironment::~FakeSyncEnvironment()
{
    if (!isReady())
        return;
    if (m_hadAddress)
        qputenv(ServiceConfig::SyncApiUrlVariable, m_previousAddress);
    else
        qunsetenv(ServiceConfig::SyncApiUrlVariable);
}

bool FakeSyncEnvironment::isReady() const
{
    return m_service->port() != 0;
}

// Closing the servers only stops new connections. The dropNext call is there for connections
// already accepted, and resume calls clearFaults before listening again.
void FakeSyncEnvironment::stop()
{
    const auto servers = m_service->servers();
    for (QTcpServer *server : servers)
        server->close();
    m_service->dropNext(QByteArray(), QString(), -1);
}

bool FakeSyncEnvironment::resume()
{
    m_service->clearFaults();
    const auto servers = m_service->servers();
    // Only servers that stopped listening are reopened, on the same port, so the address in
    // SYNC_API_URL still points at them; the first failure returns false and leaves the remaining
    // servers closed.
    for (QTcpServer *server : servers) {
        if (!server->isListening() && !server->listen(QHostAddress::LocalHost, m_service->port()))
            return false;
    }
    return true;
}

} // namespace NotesTest
