// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/tokenstore.h>

#include <QMap>
#include <QStringList>

#include <memory>

namespace AccountTest {

/**
 * A token store in memory for the tests that do not exercise the keychain.
 * Its items live in a shared map, so a test can look at them after the
 * store's owner (a token manager) is gone, and start a second owner on the
 * same items. Every call is logged as "read key", "write key=value",
 * "remove key" or "clear".
 */
class MemoryTokenStore : public ZentAccount::TokenStore
{
public:
    struct Shared
    {
        QMap<QString, QString> items;
        QStringList log;
        bool failWrites = false;
    };

    explicit MemoryTokenStore(std::shared_ptr<Shared> shared = std::make_shared<Shared>());

    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    void clear() override;

    std::shared_ptr<Shared> shared() const { return m_shared; }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace AccountTest
