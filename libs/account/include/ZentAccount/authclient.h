// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/actioncallback.h>
#include <ZentAccount/authstate.h>
#include <ZentAccount/loginresult.h>
#include <ZentAccount/oauthprovider.h>
#include <ZentAccount/registerresult.h>
#include <ZentAccount/session.h>
#include <ZentAccount/user.h>
#include <ZentAccount/zentaccount_export.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace ZentAccount {

class ApiClient;
class TokenManager;
class WebAuthHandler;

/**
 * Owns the sign-in state and talks to the authentication API: browser
 * sign-in through a local listener, password sign-in with a second factor,
 * registration, password reset, token refresh, logout, the user's own record,
 * password change and the sign-in sessions. Every change of the state is
 * announced once through stateChanged().
 *
 * A browser sign-in listens only while the attempt the user started is under
 * way: until its callback arrives, a new attempt or logout replaces it, or the
 * sign-in time-out (10 minutes) ends it with loginFailed().
 */
class ZENTACCOUNT_EXPORT AuthClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ZentAccount::AuthState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY stateChanged)

public:
    static constexpr int DefaultSignInTimeoutMs = 10 * 60 * 1000;

    AuthClient(const QString &authBaseUrl, const QString &realm, const QString &clientId,
               ApiClient *api, TokenManager *tokenManager, QObject *parent = nullptr);
    ~AuthClient() override;

    AuthState state() const { return m_state; }
    bool isAuthenticated() const { return m_state == AuthState::Authenticated; }
    /** The "sub" of the unexpired access token; empty without one. */
    QString userId() const;

    /** Start-up: loads the stored tokens and decides the state, refreshing when needed. */
    void initialize();

    /** Browser sign-in with the sign-in page. `parent` is not used. */
    void showLogin(QWidget *parent = nullptr);
    /** Browser sign-in with the registration page. */
    void showRegister(QWidget *parent = nullptr);
    /** Browser sign-in through the provider with that slug. */
    void showOAuthLogin(const QString &provider, QWidget *parent = nullptr);
    QString getOAuthAuthorizeUrl(const QString &provider, const QString &redirectUri) const;
    /**
     * Takes both tokens from the fragment, or else the query, of the browser's redirect;
     * without them the sign-in fails, with the reason the service sent when it sent one.
     */
    void handleOAuthCallback(const QUrl &url);
    /** True while a browser sign-in listens for its callback. */
    bool isSignInPending() const { return !m_webAuth.isNull(); }

    /**
     * Opens a sign-in page in a browser: hands `page` over and calls
     * `notOpened` when no browser came up for it, at once or later.
     */
    using BrowserOpener = std::function<void(const QUrl &page, std::function<void()> notOpened)>;
    /**
     * How browser sign-in opens its pages, for a host that learns more of its
     * browser than WebAuthHandler::openInBrowser() does; empty: that function.
     */
    void setBrowserOpener(BrowserOpener opener) { m_browserOpener = std::move(opener); }
    void setSignInTimeout(int milliseconds);

    void login(const QString &identifier, const QString &password,
               std::function<void(const LoginResult &)> callback);
    void registerAccount(const QString &email, const QString &password, const QString &displayName,
                         std::function<void(const RegisterResult &)> callback);
    void mfaVerify(const QString &mfaToken, const QString &code,
                   std::function<void(bool)> callback);
    void mfaSendCode(const QString &mfaToken, const QString &method);
    void requestPasswordReset(const QString &email);
    /** Refreshes the tokens; a refresh token the server refuses signs the user out. */
    void refreshToken(std::function<void(bool)> callback);
    /**
     * Forgets the tokens and the user locally at once, and tells the server to
     * end the session. With an expired access token the logout waits for a
     * fresh one, fetched with the refresh token and used for nothing else.
     */
    void logout();
    void fetchCurrentUser(std::function<void(const User &)> callback);
    void updateProfile(const QString &displayName, std::function<void(const User &)> callback);
    void changePassword(const QString &currentPassword, const QString &newPassword,
                        std::function<void(bool)> callback);
    void listSessions(std::function<void(const QList<Session> &)> callback);
    /** As listSessions; `loaded` is false when the list could not be read. */
    void fetchSessions(std::function<void(bool loaded, const QList<Session> &sessions)> callback);
    void revokeSession(const QString &sessionId, ActionCallback callback = {});
    void getOAuthProviders(std::function<void(const QList<OAuthProvider> &)> callback);

Q_SIGNALS:
    void stateChanged(ZentAccount::AuthState state);
    void loginSucceeded();
    void loginFailed(const QString &error);
    /**
     * A browser sign-in could not start a browser, or (with a browser opener
     * that tells) the browser gave up while the attempt still waits. The
     * listener goes on waiting: the page at `address`, opened in a browser by
     * hand, still completes the sign-in.
     */
    void browserNotOpened(const QUrl &address);
    void logoutCompleted();

private:
    void setState(AuthState state);
    void setupRefreshCallback();
    /** Trades a refresh token for new tokens; stores nothing. */
    void requestTokens(const QString &refreshToken,
                       std::function<void(bool ok, int status, const QString &accessToken,
                                          const QString &refreshToken)>
                           callback);
    void startBrowserSignIn(const std::function<QString(const QString &redirect)> &pageAddress);
    void cancelBrowserSignIn();
    QString pageAddress(const QString &page, const QString &redirect) const;

    QString m_authBaseUrl;
    QString m_realm;
    QString m_clientId;
    ApiClient *m_api = nullptr;
    TokenManager *m_tokenManager = nullptr;
    AuthState m_state = AuthState::Unknown;
    User m_user;

    // The listener of the browser sign-in under way, its "state" value, and
    // the timer that ends an attempt whose browser never comes back.
    QPointer<WebAuthHandler> m_webAuth;
    QString m_signInState;
    QTimer m_signInTimer;
    BrowserOpener m_browserOpener;
};

} // namespace ZentAccount
