// SPDX-License-Identifier: MIT
#include <ZentAccount/tokenmanager.h>

#include "jwtpayload.h"

#include <ZentAccount/tokenstore.h>

#include <QDateTime>
#include <QMutexLocker>
#include <QPointer>

#include <limits>
#include <memory>
#include <utility>

namespace ZentAccount {

namespace {

// A token counts as expired this long before the time it names, so that it
// does not run out between the check and the server reading it.
constexpr qint64 ExpiryMarginSeconds = 30;

} // namespace

TokenManager::TokenManager(std::unique_ptr<TokenStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{}

TokenManager::~TokenManager() = default;

void TokenManager::load()
{
    // Reading the keychain may wait in a local event loop; a sign-in or
    // sign-out that happens meanwhile wins over what was stored before.
    const quint64 generation = m_tokenGeneration;
    const QString access =
        m_store ? m_store->read(QLatin1String(TokenStore::AccessTokenKey)).value_or(QString())
                : QString();
    const QString refresh =
        m_store ? m_store->read(QLatin1String(TokenStore::RefreshTokenKey)).value_or(QString())
                : QString();
    if (generation != m_tokenGeneration)
        return;
    m_accessToken = access;
    m_refreshToken = refresh;
}

void TokenManager::store(const QString &accessToken, const QString &refreshToken)
{
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    ++m_tokenGeneration;
    persist();
}

void TokenManager::clear()
{
    m_accessToken.clear();
    m_refreshToken.clear();
    ++m_tokenGeneration;
    ++m_signOutCount;
    persist();
}

void TokenManager::persist()
{
    if (!m_store)
        return;
    m_persistAgain = true;
    if (m_persisting)
        return; // the outer call writes the newer tokens once its job is done
    m_persisting = true;
    while (m_persistAgain) {
        m_persistAgain = false;
        const QString access = m_accessToken;
        const QString refresh = m_refreshToken;
        if (access.isEmpty() && refresh.isEmpty()) {
            m_store->clear();
        } else {
            m_store->write(QLatin1String(TokenStore::AccessTokenKey), access);
            m_store->write(QLatin1String(TokenStore::RefreshTokenKey), refresh);
        }
    }
    m_persisting = false;
}

QString TokenManager::accessToken() const
{
    if (m_accessToken.isEmpty() || isExpired(m_accessToken))
        return {};
    return m_accessToken;
}

bool TokenManager::needsRefresh() const
{
    return accessToken().isEmpty() && !m_refreshToken.isEmpty();
}

bool TokenManager::isExpired(const QString &token)
{
    const qint64 exp = extractExp(token);
    if (exp == 0)
        return true;
    // The margin goes on the clock, which is far from the ends of 64 bits; taken off the
    // token's time it would pass them for the earliest times a token can name.
    return QDateTime::currentSecsSinceEpoch() + ExpiryMarginSeconds >= exp;
}

qint64 TokenManager::extractExp(const QString &token)
{
    // Seconds since 1970 pass the 32-bit range in 2038: read all 64 bits. A fraction, text
    // or a number beyond them is no time.
    return jwtPayload(token).value(QLatin1String("exp")).toInteger(0);
}

QString TokenManager::extractUserId(const QString &token)
{
    return jwtPayload(token).value(QLatin1String("sub")).toString();
}

void TokenManager::setRefreshCallback(Refresher refresher)
{
    m_refresher = std::move(refresher);
}

void TokenManager::refresh(std::function<void(bool)> callback)
{
    if (!callback) {
        refreshWithResult({});
        return;
    }
    refreshWithResult([callback = std::move(callback)](RefreshResult result) {
        callback(result == RefreshResult::Refreshed);
    });
}

void TokenManager::refreshWithResult(std::function<void(RefreshResult)> callback)
{
    QMutexLocker locker(&m_mutex);
    if (callback)
        m_pendingCallbacks.append(std::move(callback));
    if (m_refreshing)
        return; // answered when the outstanding refresh ends

    if (m_refreshToken.isEmpty() || !m_refresher) {
        const auto waiting = std::exchange(m_pendingCallbacks, {});
        locker.unlock();
        for (const auto &waiter : waiting)
            waiter(RefreshResult::Failed);
        return;
    }

    m_refreshing = true;
    const QString sentRefreshToken = m_refreshToken;
    const quint64 generation = m_tokenGeneration;
    locker.unlock();

    // The refresher may answer at once or much later, when this object may be
    // gone; only its first answer counts.
    QPointer<TokenManager> self(this);
    auto answered = std::make_shared<bool>(false);
    auto onSuccess = [self, answered, sentRefreshToken, generation](const QString &newAccess,
                                                                    const QString &newRefresh) {
        if (!self || std::exchange(*answered, true))
            return;
        if (newAccess.isEmpty()) {
            // A 2xx without an access token is no refresh: keep what we have.
            self->finishRefresh(RefreshResult::Failed);
            return;
        }
        if (generation != self->m_tokenGeneration || sentRefreshToken != self->m_refreshToken) {
            // Signed out, or signed in afresh, while the request was out: the
            // answer belongs to tokens that are gone and must not come back.
            self->finishRefresh(self->accessToken().isEmpty() ? RefreshResult::Failed
                                                              : RefreshResult::Refreshed);
            return;
        }
        // A server that does not rotate the refresh token leaves it out.
        self->store(newAccess, newRefresh.isEmpty() ? sentRefreshToken : newRefresh);
        self->finishRefresh(RefreshResult::Refreshed);
    };
    auto onFailure = [self, answered](RefreshResult why) {
        if (self && !std::exchange(*answered, true))
            self->finishRefresh(why == RefreshResult::Refreshed ? RefreshResult::Failed : why);
    };
    m_refresher(sentRefreshToken, std::move(onSuccess), std::move(onFailure));
}

void TokenManager::finishRefresh(RefreshResult result)
{
    QMutexLocker locker(&m_mutex);
    m_refreshing = false;
    const auto waiting = std::exchange(m_pendingCallbacks, {});
    locker.unlock();
    for (const auto &waiter : waiting)
        waiter(result);
}

} // namespace ZentAccount
