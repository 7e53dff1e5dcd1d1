// SPDX-License-Identifier: MIT
#include <ZentUpdate/platform.h>

#include <QSysInfo>

namespace ZentUpdate {

// Yields keys such as "macos-arm64" or "linux-x64". It returns empty on any other system or CPU
// architecture, for example 32-bit x86.
QString platformKey()
{
#if defined(Q_OS_MACOS)
    const QString system = QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    const QString system = QStringLiteral("linux");
#else
    // Returns here on other systems, before the architecture is looked at.
    return {};
#endif
#if defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    const QString architecture = QSysInfo::currentCpuArchitecture();
    if (architecture == QLatin1String("arm64"))
        return system + QLatin1String("-arm64");
    if (architecture == QLatin1String("x86_64"))
        return system + QLatin1String("-x64");
    return {};
#endif
}

} // namespace ZentUpdate
