// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ZentAccount {

class TokenStore;

/**
 * Holds the access and refresh tokens in memory and in a TokenStore, decides
 * from the access token alone whether it may still be used (it counts as
 * expired 30 seconds before its "exp"), and runs one token refresh at a time:
 * every caller that asks while a refresh is under way waits for that refresh
 * and learns its outcome, in the order it asked.
 *
 * The refresh request itself is a function installed by the sign-in client.
 * A refresh answer that comes back after the tokens were cleared (sign-out) or
 * replaced by a new sign-in is dropped, so it can never store tokens again.
 */
class ZENTACCOUNT_EXPORT TokenManager : public QObject
{
    Q_OBJECT

public:
    /** How a refresh cycle ended for the callers waiting on it. */
    enum class RefreshResult {
        Refreshed,   ///< new tokens are stored
        Rejected,    ///< the server refused the refresh token (400 or 401)
        Failed,      ///< no refresh token, or an answer that brought no tokens
        Unreachable, ///< the server gave no answer; the tokens stand for the next try
    };

    using SuccessFunction =
        std::function<void(const QString &accessToken, const QString &refreshToken)>;
    /** `why`: Rejected when the server refused the refresh token itself, Unreachable when
     *  no answer came, else Failed. */
    using FailureFunction = std::function<void(RefreshResult why)>;
    using Refresher = std::function<void(const QString &refreshToken, SuccessFunction onSuccess,
                                         FailureFunction onFailure)>;

    TokenManager(std::unique_ptr<TokenStore> store, QObject *parent = nullptr);
    ~TokenManager() override;

    /** Reads both tokens from the store; an absent item gives an empty text. */
    void load();
    /** Keeps both tokens and writes them to the store (access first). */
    void store(const QString &accessToken, const QString &refreshToken);
    /** Forgets both tokens and removes them from the store. */
    void clear();

    /** The access token when it is present and not expired; else empty. */
    QString accessToken() const;
    QString refreshToken() const { return m_refreshToken; }
    /** True when the access token is missing or expired and a refresh token is held. */
    bool needsRefresh() const;
    bool hasTokens() const { return !m_accessToken.isEmpty() || !m_refreshToken.isEmpty(); }
    /** Grows with every clear(); a reply asked for before a clear compares it to drop itself. */
    quint64 signOutCount() const { return m_signOutCount; }

    static bool isExpired(const QString &token);
    /// The payload's "exp" in seconds since 1970, or 0 when it holds no whole number.
    static qint64 extractExp(const QString &token);
    static QString extractUserId(const QString &token);

    void setRefreshCallback(Refresher refresher);

    /**
     * Obtains new tokens, or joins the refresh under way. The callback, which may
     * be empty, receives true once new tokens are stored.
     */
    void refresh(std::function<void(bool)> callback);
    /** As refresh(), telling a refused refresh token apart from other failures. */
    void refreshWithResult(std::function<void(RefreshResult)> callback);

private:
    void finishRefresh(RefreshResult result);
    void persist();

    std::unique_ptr<TokenStore> m_store;
    QString m_accessToken;
    QString m_refreshToken;
    Refresher m_refresher;

    QMutex m_mutex;
    // Guarded by m_mutex: a refresh request is outstanding, and who waits for it.
    bool m_refreshing = false;
    QList<std::function<void(RefreshResult)>> m_pendingCallbacks;

    quint64 m_signOutCount = 0;
    // Bumped by every store() and clear(): the outstanding refresh, and a
    // load() that spans a nested keychain wait, keep their result only while
    // nobody has replaced the tokens in the meantime.
    quint64 m_tokenGeneration = 0;
    // Keychain jobs wait in a local event loop, so store() and clear() can
    // nest. Only the outermost call writes; it keeps writing until the store
    // holds the tokens of the latest call.
    bool m_persisting = false;
    bool m_persistAgain = false;
};

} // namespace ZentAccount
