// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QString>

namespace ZentAccount {

/** Names this computer for the device registration of the account API. */
class ZENTACCOUNT_EXPORT DeviceInfo
{
public:
    DeviceInfo() = delete;

    /** The host name as the operating system reports it. */
    static QString deviceName();
    /** The platform word of the device record: "macOS", "Linux" or "Windows". */
    static QString platform();
    /** 32 lower-case hex digits: the first half of the SHA-256 of the host name. */
    static QString fingerprint();
};

} // namespace ZentAccount
