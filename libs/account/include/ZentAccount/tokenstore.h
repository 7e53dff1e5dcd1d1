// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QString>

#include <memory>
#include <optional>

namespace ZentAccount {

/**
 * Persistent storage of the two tokens, one item per key. The production
 * store is the system keychain (KeychainTokenStore); every operation is
 * synchronous and reports its outcome by its return value.
 */
class ZENTACCOUNT_EXPORT TokenStore
{
public:
    static constexpr const char AccessTokenKey[] = "zentrio_access_token";
    static constexpr const char RefreshTokenKey[] = "zentrio_refresh_token";

    virtual ~TokenStore();

    /** The stored value, or no value when there is no item or it cannot be read. */
    virtual std::optional<QString> read(const QString &key) = 0;
    /** True when the value was stored. */
    virtual bool write(const QString &key, const QString &value) = 0;
    /** True when no item of that key remains. */
    virtual bool remove(const QString &key) = 0;
    /** Removes both token items. */
    virtual void clear() = 0;

    /** The keychain store for the application named `name` (its application id). */
    static std::unique_ptr<TokenStore> create(const QString &name);
};

} // namespace ZentAccount
