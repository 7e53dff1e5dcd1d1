// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/authstate.h>
#include <ZentAccount/clientconfig.h>
#include <ZentAccount/zentaccount_export.h>
#include <ZentAccount/zntclaims.h>

#include <QObject>

#include <memory>

namespace ZentAccount {

class AccountClient;
class ApiClient;
class AuthClient;
class TokenManager;
class TokenStore;

/**
 * The one object through which the program uses the account library. It
 * builds and owns the token manager with its keychain store, three HTTP
 * clients that share it (authentication API, account API, and a general one
 * without base address for the program's sync and sharing), the sign-in
 * client and the account REST client.
 *
 * Call initialize() once, after connecting authStateChanged(): the stored
 * tokens are loaded, refreshed when needed, and the sign-in state announced.
 */
class ZENTACCOUNT_EXPORT Client : public QObject
{
    Q_OBJECT

public:
    Client(const ClientConfig &config, QObject *parent = nullptr);
    /** As above with another token store than the keychain; tests use it. */
    Client(const ClientConfig &config, std::unique_ptr<TokenStore> store,
           QObject *parent = nullptr);
    ~Client() override;

    void initialize();
    bool isAuthenticated() const;
    /** The claims of the unexpired access token; empty without one. */
    ZntClaims claims() const;

    /** The general HTTP client; the same object for the client's whole life. */
    ApiClient *api() const { return m_api; }
    AuthClient *auth() const { return m_auth; }
    AccountClient *account() const { return m_account; }

    /** The platform word sent as "X-Platform" when the configuration leaves it empty. */
    static QString platformWord(const QString &kernelType);

Q_SIGNALS:
    void authStateChanged(ZentAccount::AuthState state);
    /** Follows each authStateChanged(Authenticated) with the claims of that moment. */
    void claimsUpdated(const ZentAccount::ZntClaims &claims);

private:
    void onAuthStateChanged(AuthState state);

    ClientConfig m_config;
    TokenManager *m_tokenManager = nullptr;
    ApiClient *m_authApi = nullptr;
    ApiClient *m_accountApi = nullptr;
    ApiClient *m_api = nullptr;
    AuthClient *m_auth = nullptr;
    AccountClient *m_account = nullptr;
};

} // namespace ZentAccount
