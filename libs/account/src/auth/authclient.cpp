// SPDX-License-Identifier: MIT
#include <ZentAccount/authclient.h>

#include "auth/signincallback.h"
#include "common/actionreply.h"
#include "common/jsonfields.h"
#include "common/pathsegment.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/tokenmanager.h>
#include <ZentAccount/webauthhandler.h>

#include <QJsonArray>
#include <QRandomGenerator>

namespace ZentAccount {

namespace {

QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// An unguessable value that ties the browser's redirect to this attempt.
QString newSignInState()
{
    // Eight 32-bit words give 32 random bytes. As base64url without padding that is 43 characters,
    // none of which needs escaping in a query.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof(words))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

AuthClient::AuthClient(const QString &authBaseUrl, const QString &realm, const QString &clientId,
                       ApiClient *api, TokenManager *tokenManager, QObject *parent)
    : QObject(parent)
    , m_authBaseUrl(authBaseUrl)
    , m_realm(realm)
    , m_clientId(clientId)
    , m_api(api)
    , m_tokenManager(tokenManager)
{
    // Single shot: each attempt gets at most one timeout, and startBrowserSignIn starts the timer
    // again for every new attempt.
    m_signInTimer.setSingleShot(true);
    m_signInTimer.setInterval(DefaultSignInTimeoutMs);
    // An attempt that has already ended makes the timeout a no-op. A pending one is shut down
    // first, and then reported as failed.
    connect(&m_signInTimer, &QTimer::timeout, this, [this] {
        if (!isSignInPending())
            return;
        cancelBrowserSignIn();
        Q_EMIT loginFailed(QStringLiteral("Sign-in timed out"));
    });
    // Installed in the constructor, so the token manager can refresh through this client even
    // before initialize runs.
    setupRefreshCallback();
}

AuthClient::~AuthClient() = default;

// Emits stateChanged only on a real change, so setting the same state twice gives no second
// signal.
void AuthClient::setState(AuthState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QString AuthClient::userId() const
{
    // The id is taken from the access token held now, not from m_user, so it needs no /users/me
    // fetch.
    return TokenManager::extractUserId(m_tokenManager->accessToken());
}

// Trades a refresh token for a new pair without authentication. The callback gets ok, the HTTP
// status and both tokens; a token missing from the reply arrives as an empty string.
void AuthClient::requestTokens(const QString &refreshToken,
                               std::function<void(bool ok, int status, const QString &accessToken,
                                                  const QString &refreshToken)>
                                   callback)
{
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    m_api->postUnauthenticated(
        QStringLiteral("/auth/token/refresh"), body,
        [callback = std::move(callback)](bool ok, int status, const QJsonObject &reply) {
            callback(ok, status, reply.value(QLatin1String("access_token")).toString(),
                     reply.value(QLatin1String("refresh_token")).toString());
        });
}

void AuthClient::setupRefreshCallback()
{
    // The QPointer lets a refresh that runs after this client is destroyed fail cleanly, instead
    // of calling into a freed object.
    QPointer<AuthClient> self(this);
    m_tokenManager->setRefreshCallback([self](const QString &refreshToken,
                                              TokenManager::SuccessFunction onSuccess,
                                              TokenManager::FailureFunction onFailure) {
        if (!self || !self->m_api) {
            onFailure(TokenManager::RefreshResult::Failed);
            return;
        }
        self->requestTokens(refreshToken, [onSuccess, onFailure](bool ok, int status,
                                                                 const QString &access,
                                                                 const QString &refresh) {
            // Example: a 401 gives Rejected, a status of 0 (no reply at all) gives Unreachable,
            // and a 503 gives Failed.
            if (ok) {
                onSuccess(access, refresh);
            } else {
                // Only a refusal of the refresh token itself ends the session;
                // an outage or a server error leaves it for the next try.
                onFailure(status == 400 || status == 401 ? TokenManager::RefreshResult::Rejected
                          : status == 0                  ? TokenManager::RefreshResult::Unreachable
                                                         : TokenManager::RefreshResult::Failed);
            }
        });
    });
}

// Start-up order: a stored access token counts as signed in at once, without asking the server.
// With only a refresh token, the state is left as it is until that refresh answers.
void AuthClient::initialize()
{
    // Must run first, because both checks below read the tokens it restores.
    m_tokenManager->load();
    if (!m_tokenManager->accessToken().isEmpty()) {
        setState(AuthState::Authenticated);
        return;
    }
    if (m_tokenManager->refreshToken().isEmpty()) {
        setState(AuthState::Unauthenticated);
        return;
    }
    QPointer<AuthClient> self(this);
    m_tokenManager->refresh([self](bool refreshed) {
        // A sign-in or sign-out while the start-up refresh was out has decided already.
        if (!self || self->m_state != AuthState::Unknown)
            return;
        self->setState(refreshed ? AuthState::Authenticated : AuthState::Unauthenticated);
    });
}

// --- browser sign-in ---------------------------------------------------------

void AuthClient::setSignInTimeout(int milliseconds)
{
    // The constructor sets DefaultSignInTimeoutMs; this replaces it for the sign-in timer.
    m_signInTimer.setInterval(milliseconds);
}

// Builds <base>/<realm>/account/<page>?client_id=...&redirect_uri=<encoded redirect>. The state
// parameter is not added here; startBrowserSignIn appends it after this address.
QString AuthClient::pageAddress(const QString &page, const QString &redirect) const
{
    return QStringLiteral("%1/%2/account/%3?client_id=%4&redirect_uri=%5")
        .arg(m_authBaseUrl, m_realm, page, m_clientId, percentEncoded(redirect));
}

// Same shape as pageAddress but under auth/oauth/<provider>/authorize. The provider is inserted as
// given, without encoding.
QString AuthClient::getOAuthAuthorizeUrl(const QString &provider, const QString &redirectUri) const
{
    return QStringLiteral("%1/%2/auth/oauth/%3/authorize?client_id=%4&redirect_uri=%5")
        .arg(m_authBaseUrl, m_realm, provider, m_clientId, percentEncoded(redirectUri));
}

// The widget argument is not used: every sign-in page opens in the system browser.
void AuthClient::showLogin(QWidget *)
{
    startBrowserSignIn(
        [this](const QString &redirect) { return pageAddress(QStringLiteral("login"), redirect); });
}

void AuthClient::showRegister(QWidget *)
{
    startBrowserSignIn([this](const QString &redirect) {
        return pageAddress(QStringLiteral("register"), redirect);
    });
}

void AuthClient::showOAuthLogin(const QString &provider, QWidget *)
{
    startBrowserSignIn([this, provider](const QString &redirect) {
        return getOAuthAuthorizeUrl(provider, redirect);
    });
}

void AuthClient::startBrowserSignIn(
    const std::function<QString(const QString &redirect)> &pageAddress)
{
    // One attempt at a time: a new one closes the listener of the last.
    cancelBrowserSignIn();

    // Parented to this client. Each path that ends the attempt releases it with deleteLater, never
    // with delete, since it may still be inside its own signal.
    auto *handler = new WebAuthHandler(this);
    const QString redirect = handler->start();
    // An empty redirect means the handler could bind neither its preferred port nor a
    // system-chosen one.
    if (redirect.isEmpty()) {
        Q_EMIT loginFailed(QStringLiteral("Failed to start local auth server"));
        handler->deleteLater();
        return;
    }
    // A fresh state for each attempt; the handler turns away any redirect that does not carry it.
    m_signInState = newSignInState();
    handler->setExpectedState(m_signInState);
    m_webAuth = handler;
    // Only the current attempt clears m_webAuth and stops the timer. The URL itself is handled
    // either way, so a callback can never stop a newer attempt's timer.
    connect(handler, &WebAuthHandler::callbackReceived, this, [this, handler](const QUrl &url) {
        if (m_webAuth == handler) {
            m_webAuth = nullptr;
            m_signInTimer.stop();
        }
        handleOAuthCallback(url);
        handler->deleteLater();
    });
    // The timer starts before the browser is asked to open, so an attempt whose browser never
    // comes up still ends in a timeout.
    m_signInTimer.start();

    // The state is appended raw, which works because base64url characters need no escaping.
    const QString address = pageAddress(redirect) + QStringLiteral("&state=") + m_signInState;
    const QUrl page(address, QUrl::TolerantMode);
    // With no opener set, the desktop default is used and a failure is reported at once. The
    // listener and timer stay up after browserNotOpened.
    if (!m_browserOpener) {
        if (!WebAuthHandler::openInBrowser(page))
            Q_EMIT browserNotOpened(page);
        return;
    }
    // The opener may learn only later that no browser came up; by then the
    // attempt may have ended or been replaced, and its address is no use.
    QPointer<AuthClient> self(this);
    QPointer<WebAuthHandler> attempt(handler);
    // Both pointers plus the m_webAuth comparison make a late report fire only while this exact
    // attempt is still the one pending.
    m_browserOpener(page, [self, attempt, page] {
        if (self && attempt && self->m_webAuth == attempt)
            Q_EMIT self->browserNotOpened(page);
    });
}

// With nothing pending, this only stops the timer and clears the state. m_webAuth is cleared
// before the handler stops, so this client no longer treats that handler as pending.
void AuthClient::cancelBrowserSignIn()
{
    m_signInTimer.stop();
    if (WebAuthHandler *handler = m_webAuth.data()) {
        m_webAuth = nullptr;
        handler->stop();
        handler->deleteLater();
    }
    m_signInState.clear();
}

// Both tokens are needed to sign in. Example: a redirect carrying only error=access_denied gives
// "The sign-in service said: access_denied".
void AuthClient::handleOAuthCallback(const QUrl &url)
{
    const SignInCallback callback = SignInCallback::read(url);
    if (!callback.hasTokens()) {
        Q_EMIT loginFailed(
            callback.error.isEmpty()
                ? QStringLiteral("No tokens received")
                : QStringLiteral("The sign-in service said: %1").arg(callback.error));
        return;
    }
    // Tokens are stored before the state changes, so listeners of stateChanged already find them
    // in the token manager.
    m_tokenManager->store(callback.accessToken, callback.refreshToken);
    setState(AuthState::Authenticated);
    Q_EMIT loginSucceeded();
}

// --- authentication API --------------------------------------------------------

void AuthClient::login(const QString &identifier, const QString &password,
                       std::function<void(const LoginResult &)> callback)
{
    const QJsonObject body{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("client_id"), m_clientId}};
    QPointer<AuthClient> self(this);
    // Snapshot of the sign-out count. The reply is applied only if no sign-out happened in
    // between, and the callback gets the result either way.
    const quint64 signOuts = m_tokenManager->signOutCount();
    m_api->postUnauthenticated(QStringLiteral("/auth/login"), body,
                               [self, signOuts, callback](bool, int, const QJsonObject &reply) {
                                   // The ok flag and status are ignored: the parsed body alone
                                   // decides. A failed login with no tokens and no MFA flag
                                   // changes no state here.
                                   const LoginResult result = LoginResult::fromJson(reply);
                                   // A sign-out since the request left cancels what it would sign
                                   // in.
                                   if (self && self->m_tokenManager->signOutCount() == signOuts) {
                                       // MFA changes only the state. No token is stored; the
                                       // caller continues with mfaVerify using result.mfaToken.
                                       if (result.requiresMfa) {
                                           self->setState(AuthState::MfaRequired);
                                       } else if (!result.accessToken.isEmpty()) {
                                           self->m_tokenManager->store(result.accessToken,
                                                                       result.refreshToken);
                                           self->m_user = result.user;
                                           self->setState(AuthState::Authenticated);
                                           Q_EMIT self->loginSucceeded();
                                       }
                                   }
                                   if (callback)
                                       callback(result);
                               });
}

void AuthClient::registerAccount(const QString &email, const QString &password,
                                 const QString &displayName,
                                 std::function<void(const RegisterResult &)> callback)
{
    // display_name is sent only when non-empty, and client_id is always added after it.
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    if (!displayName.isEmpty())
        body.insert(QStringLiteral("display_name"), displayName);
    body.insert(QStringLiteral("client_id"), m_clientId);

    QPointer<AuthClient> self(this);
    const quint64 signOuts = m_tokenManager->signOutCount();
    m_api->postUnauthenticated(
        QStringLiteral("/auth/register"), body,
        [self, signOuts, callback](bool, int, const QJsonObject &reply) {
            const RegisterResult result = RegisterResult::fromJson(reply);
            // Signs in only when no verification is required and a token came back. Otherwise only
            // the callback sees the result.
            if (self && self->m_tokenManager->signOutCount() == signOuts &&
                !result.requireVerification && !result.accessToken.isEmpty()) {
                self->m_tokenManager->store(result.accessToken, result.refreshToken);
                self->m_user = result.user;
                self->setState(AuthState::Authenticated);
                Q_EMIT self->loginSucceeded();
            }
            if (callback)
                callback(result);
        });
}

void AuthClient::mfaVerify(const QString &mfaToken, const QString &code,
                           std::function<void(bool)> callback)
{
    // The method is fixed to totp here, whatever mfaSendCode was asked to send.
    const QJsonObject body{{QStringLiteral("mfa_token"), mfaToken},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("method"), QStringLiteral("totp")},
                           {QStringLiteral("client_id"), m_clientId}};
    QPointer<AuthClient> self(this);
    const quint64 signOuts = m_tokenManager->signOutCount();
    m_api->postUnauthenticated(
        QStringLiteral("/auth/mfa/verify"), body,
        [self, signOuts, callback](bool ok, int, const QJsonObject &reply) {
            const QString access = reply.value(QLatin1String("access_token")).toString();
            const QString refresh = reply.value(QLatin1String("refresh_token")).toString();
            // No access token means no sign-in, whatever the status said.
            bool verified = ok && !access.isEmpty();
            if (verified && self && self->m_tokenManager->signOutCount() == signOuts) {
                TokenManager *tokens = self->m_tokenManager;
                // When the reply has no refresh token, the one already held is kept rather than
                // overwritten with an empty string.
                tokens->store(access, refresh.isEmpty() ? tokens->refreshToken() : refresh);
                self->setState(AuthState::Authenticated);
                Q_EMIT self->loginSucceeded();
            } else if (verified) {
                verified = false; // signed out meanwhile: nothing was stored
            }
            if (callback)
                callback(verified);
        });
}

void AuthClient::mfaSendCode(const QString &mfaToken, const QString &method)
{
    const QJsonObject body{{QStringLiteral("mfa_token"), mfaToken},
                           {QStringLiteral("method"), method}};
    // No callback is passed, so the outcome of the request is never reported to the caller.
    m_api->postUnauthenticated(QStringLiteral("/auth/mfa/send-code"), body, {});
}

void AuthClient::requestPasswordReset(const QString &email)
{
    // No callback is passed either, so the caller learns nothing about whether the request went
    // through.
    m_api->postUnauthenticated(QStringLiteral("/auth/password-reset/request"),
                               QJsonObject{{QStringLiteral("email"), email}}, {});
}

// Only Rejected ends the session here. Example: Unreachable or Failed leave the tokens and state
// untouched, and the callback just gets false.
void AuthClient::refreshToken(std::function<void(bool)> callback)
{
    QPointer<AuthClient> self(this);
    m_tokenManager->refreshWithResult([self, callback](TokenManager::RefreshResult result) {
        if (self && result == TokenManager::RefreshResult::Rejected) {
            self->m_tokenManager->clear();
            self->m_user = User();
            self->setState(AuthState::Unauthenticated);
        }
        if (callback)
            callback(result == TokenManager::RefreshResult::Refreshed);
    });
}

void AuthClient::logout()
{
    // A browser sign-in still waiting would sign the user in again.
    cancelBrowserSignIn();

    // The logout goes out with the token held now, never through the token
    // manager's refresh or resend: a refresh answering after the local
    // sign-out below could otherwise bring the tokens back. An expired token
    // would not end the session on the server, so it is traded for a fresh
    // one first, which only the logout request ever sees.
    QPointer<ApiClient> api(m_api);
    // Captures the ApiClient by QPointer, so a logout answered after the ApiClient is gone sends
    // nothing.
    const auto sendLogout = [api](const QString &accessToken) {
        if (api)
            api->executeRequest(QStringLiteral("POST"),
                                api->resolveUrl(QStringLiteral("/auth/logout")), QByteArray(),
                                accessToken, {}, false);
    };
    // The refresh token is read here, before clear below empties it. The fresh access token goes
    // only to sendLogout and is never stored; if the trade fails, the logout goes out with an
    // empty token.
    if (m_tokenManager->needsRefresh()) {
        requestTokens(m_tokenManager->refreshToken(),
                      [sendLogout](bool ok, int, const QString &access, const QString &) {
                          sendLogout(ok ? access : QString());
                      });
    } else {
        sendLogout(m_tokenManager->accessToken());
    }

    // The local sign-out happens at once, without waiting for either request to answer.
    m_tokenManager->clear();
    m_user = User();
    setState(AuthState::Unauthenticated);
    Q_EMIT logoutCompleted();
}

// On failure m_user is left as it was, and the callback gets that last known user, not an empty
// one.
void AuthClient::fetchCurrentUser(std::function<void(const User &)> callback)
{
    QPointer<AuthClient> self(this);
    m_api->get(QStringLiteral("/users/me"),
               [self, callback](bool ok, int, const QJsonObject &reply) {
                   if (!self)
                       return;
                   if (ok)
                       self->m_user = User::fromJson(reply);
                   if (callback)
                       callback(self->m_user);
               });
}

void AuthClient::updateProfile(const QString &displayName,
                               std::function<void(const User &)> callback)
{
    QPointer<AuthClient> self(this);
    // Unlike fetchCurrentUser, a failed update hands the callback an empty User, while m_user
    // keeps its old value.
    m_api->patch(QStringLiteral("/users/me"),
                 QJsonObject{{QStringLiteral("display_name"), displayName}},
                 [self, callback](bool ok, int, const QJsonObject &reply) {
                     if (!self)
                         return;
                     if (ok)
                         self->m_user = User::fromJson(reply);
                     if (callback)
                         callback(ok ? self->m_user : User());
                 });
}

void AuthClient::changePassword(const QString &currentPassword, const QString &newPassword,
                                std::function<void(bool)> callback)
{
    const QJsonObject body{{QStringLiteral("current_password"), currentPassword},
                           {QStringLiteral("new_password"), newPassword}};
    m_api->post(QStringLiteral("/users/me/password"), body, boolReply(std::move(callback)));
}

// The loaded flag is dropped, so a failed fetch and an account with no sessions both arrive as an
// empty list.
void AuthClient::listSessions(std::function<void(const QList<Session> &)> callback)
{
    fetchSessions([callback = std::move(callback)](bool, const QList<Session> &sessions) {
        if (callback)
            callback(sessions);
    });
}

void AuthClient::fetchSessions(
    std::function<void(bool loaded, const QList<Session> &sessions)> callback)
{
    m_api->get(QStringLiteral("/users/me/sessions"), [callback = std::move(callback)](
                                                         bool ok, int, const QJsonObject &reply) {
        if (callback)
            callback(ok, ok ? JsonFields::list<Session>(reply, QStringLiteral("sessions"))
                            : QList<Session>());
    });
}

void AuthClient::revokeSession(const QString &sessionId, ActionCallback callback)
{
    ApiClient::JsonCallback reply = actionReply(std::move(callback));
    // The request is sent only if acceptSegment accepts the id. The id then goes into the path
    // through pathSegment.
    if (acceptSegment(sessionId, this, "AuthClient::revokeSession", reply))
        m_api->del(QStringLiteral("/users/me/sessions/") + pathSegment(sessionId),
                   std::move(reply));
}

void AuthClient::getOAuthProviders(std::function<void(const QList<OAuthProvider> &)> callback)
{
    // Without a callback the reply is ignored. A failed request gives the callback an empty list.
    m_api->get(QStringLiteral("/auth/oauth/providers"),
               [callback](bool ok, int, const QJsonObject &reply) {
                   if (!callback)
                       return;
                   callback(ok ? JsonFields::list<OAuthProvider>(reply, QStringLiteral("providers"))
                               : QList<OAuthProvider>());
               });
}

} // namespace ZentAccount
