// SPDX-License-Identifier: MIT
#include <ZentAccount/deviceinfo.h>

#include <QCryptographicHash>
#include <QSysInfo>

namespace ZentAccount {

// The name the system reports for this machine; renaming the machine changes it, and with it the
// fingerprint below.
QString DeviceInfo::deviceName()
{
    return QSysInfo::machineHostName();
}

// Fixed at build time: any platform other than macOS and Windows reports itself as Linux.
QString DeviceInfo::platform()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

QString DeviceInfo::fingerprint()
{
    const QByteArray digest =
        QCryptographicHash::hash(QSysInfo::machineHostName().toUtf8(), QCryptographicHash::Sha256);
    // The first 32 hex digits of the SHA-256 of the host name, so the same host name always yields
    // the same fingerprint.
    return QString::fromLatin1(digest.toHex().left(32));
}

} // namespace ZentAccount
