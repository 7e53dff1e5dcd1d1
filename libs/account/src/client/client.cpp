// SPDX-License-Identifier: MIT
#include <ZentAccount/client.h>

#include <ZentAccount/accountclient.h>
#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/tokenmanager.h>
#include <ZentAccount/tokenstore.h>

#include <QSysInfo>
#include <QUrl>

namespace ZentAccount {

// Delegating constructor: the token store is built by TokenStore::create from the config's appId,
// then construction continues in the constructor below.
Client::Client(const ClientConfig &config, QObject *parent)
    : Client(config, TokenStore::create(config.appId), parent)
{}

Client::Client(const ClientConfig &config, std::unique_ptr<TokenStore> store, QObject *parent)
    : QObject(parent), m_config(config)
{
    // An empty configured platform falls back to the kernel type mapped through platformWord, so
    // "Darwin" becomes "macos". A configured value is sent unchanged.
    const QString platform =
        m_config.platform.isEmpty() ? platformWord(QSysInfo::kernelType()) : m_config.platform;

    // One token manager serves every HTTP client and the sign-in client, so a
    // refresh started by any of them serves all, and a sign-in or sign-out
    // changes the token all of them send.
    m_tokenManager = new TokenManager(std::move(store), this);

    // The sign-in API's base is the auth base URL followed by "/api/v1/realms/<realm>". For
    // example, base "B" and realm "r" give "B/api/v1/realms/r"; nothing is trimmed, so a base
    // ending in "/" yields a double slash.
    m_authApi = new ApiClient(m_tokenManager, this);
    m_authApi->setBaseUrl(
        QUrl(QStringLiteral("%1/api/v1/realms/%2").arg(m_config.authBaseUrl, m_config.realm),
             QUrl::TolerantMode));
    m_authApi->setAppInfo(m_config.appId, m_config.appVersion, platform);

    m_accountApi = new ApiClient(m_tokenManager, this);
    m_accountApi->setBaseUrl(QUrl(m_config.accountApiUrl, QUrl::TolerantMode));
    m_accountApi->setAppInfo(m_config.appId, m_config.appVersion, platform);

    // m_api gets app info but no base URL here, so the URLs it resolves are the given path alone
    // unless a base is set on it later.
    m_api = new ApiClient(m_tokenManager, this);
    m_api->setAppInfo(m_config.appId, m_config.appVersion, platform);

    m_auth = new AuthClient(m_config.authBaseUrl, m_config.realm, m_config.clientId, m_authApi,
                            m_tokenManager, this);
    // State changes are forwarded through onAuthStateChanged rather than directly, so that claims
    // can be emitted right after the state.
    connect(m_auth, &AuthClient::stateChanged, this, &Client::onAuthStateChanged);

    m_account = new AccountClient(m_accountApi, m_auth, m_config, this);
}

Client::~Client() = default;

// The kernel name is lower-cased first, so the match ignores case. Only darwin and winnt are
// renamed; any other kernel, such as "Linux", passes through lower-cased as "linux".
QString Client::platformWord(const QString &kernelType)
{
    const QString kernel = kernelType.toLower();
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macos");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    return kernel;
}

void Client::initialize()
{
    m_auth->initialize();
}

bool Client::isAuthenticated() const
{
    return m_auth->isAuthenticated();
}

// An empty access token gives default claims without parsing anything. Otherwise the claims are
// read from the current token on every call, so they follow each refresh.
ZntClaims Client::claims() const
{
    const QString token = m_tokenManager->accessToken();
    return token.isEmpty() ? ZntClaims() : ZntClaims::fromAccessToken(token);
}

// authStateChanged is emitted first, and claimsUpdated follows only on Authenticated, so listeners
// see the new state before the signed-in token's claims.
void Client::onAuthStateChanged(AuthState state)
{
    Q_EMIT authStateChanged(state);
    if (state == AuthState::Authenticated)
        Q_EMIT claimsUpdated(claims());
}

} // namespace ZentAccount
