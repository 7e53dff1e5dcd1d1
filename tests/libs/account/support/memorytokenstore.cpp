// SPDX-License-Identifier: MIT
#include "memorytokenstore.h"

namespace AccountTest {

// The shared state is held by pointer, so every store built on the same Shared reads and writes
// one map and one log, and a test can keep the map after the store is gone.
MemoryTokenStore::MemoryTokenStore(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

std::optional<QString> MemoryTokenStore::read(const QString &key)
{
    // The log line is added before the lookup, so a read of a missing key is still recorded.
    m_shared->log.append(QStringLiteral("read ") + key);
    const auto found = m_shared->items.constFind(key);
    if (found == m_shared->items.constEnd())
        return std::nullopt;
    return *found;
}

bool MemoryTokenStore::write(const QString &key, const QString &value)
{
    m_shared->log.append(QStringLiteral("write %1=%2").arg(key, value));
    // With failWrites set, the attempt is still logged, but the map is left unchanged and false is
    // returned.
    if (m_shared->failWrites)
        return false;
    m_shared->items.insert(key, value);
    return true;
}

bool MemoryTokenStore::remove(const QString &key)
{
    m_shared->log.append(QStringLiteral("remove ") + key);
    m_shared->items.remove(key);
    // Removing an absent key counts as success too.
    return true;
}

void MemoryTokenStore::clear()
{
    m_shared->log.append(QStringLiteral("clear"));
    // Only the two token keys are dropped; any other key in the map survives a clear.
    m_shared->items.remove(QLatin1String(AccessTokenKey));
    m_shared->items.remove(QLatin1String(RefreshTokenKey));
}

} // namespace AccountTest
