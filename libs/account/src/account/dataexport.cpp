// SPDX-License-Identifier: MIT
#include <ZentAccount/dataexport.h>

#include "common/jsonfields.h"

namespace ZentAccount {

DataExport DataExport::fromJson(const QJsonObject &json)
{
    DataExport dataExport;
    // Keys are the reply's snake_case names. requestExport and getExportStatus build this only
    // from a successful reply.
    dataExport.id = JsonFields::text(json, QStringLiteral("id"));
    dataExport.status = JsonFields::text(json, QStringLiteral("status"));
    dataExport.requestedAt = JsonFields::time(json, QStringLiteral("requested_at"));
    dataExport.completedAt = JsonFields::time(json, QStringLiteral("completed_at"));
    dataExport.expiresAt = JsonFields::time(json, QStringLiteral("expires_at"));
    dataExport.downloadUrl = JsonFields::text(json, QStringLiteral("download_url"));
    return dataExport;
}

} // namespace ZentAccount
