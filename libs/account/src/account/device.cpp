// SPDX-License-Identifier: MIT
#include <ZentAccount/device.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// fetchDevices builds these from the "devices" list of a successful reply. The device_fingerprint
// read here is the field registerDevice sends from DeviceInfo::fingerprint().
Device Device::fromJson(const QJsonObject &json)
{
    Device device;
    device.id = JsonFields::text(json, QStringLiteral("id"));
    device.deviceName = JsonFields::text(json, QStringLiteral("device_name"));
    device.platform = JsonFields::text(json, QStringLiteral("platform"));
    device.appId = JsonFields::text(json, QStringLiteral("app_id"));
    device.appVersion = JsonFields::text(json, QStringLiteral("app_version"));
    device.lastSyncAt = JsonFields::time(json, QStringLiteral("last_sync_at"));
    device.deviceFingerprint = JsonFields::text(json, QStringLiteral("device_fingerprint"));
    device.createdAt = JsonFields::time(json, QStringLiteral("created_at"));
    return device;
}

} // namespace ZentAccount
