// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/tokenstore.h>

#include <QMap>
#include <QString>

#include <optional>

namespace Benchmark {

/// Account tokens kept in memory, for the application states the benchmarks build: the
/// figures are the program's, not the keychain's.
class MemoryTokens : public ZentAccount::TokenStore
{
public:
    std::optional<QString> read(const QString &key) override
    {
        const auto found = m_items.constFind(key);
        return found == m_items.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    bool write(const QString &key, const QString &value) override
    {
        m_items.insert(key, value);
        return true;
    }
    bool remove(const QString &key) override
    {
        m_items.remove(key);
        return true;
    }
    void clear() override { m_items.clear(); }

private:
    QMap<QString, QString> m_items;
};

} // namespace Benchmark
