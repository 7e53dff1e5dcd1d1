// SPDX-License-Identifier: MIT
#include <ZentAccount/updateprofilerequest.h>

namespace ZentAccount {

// Puts into the body only the fields that are set. An unset field is left out rather than sent
// empty, so a request with nothing set gives {}.
QJsonObject UpdateProfileRequest::toJson() const
{
    QJsonObject json;
    if (displayName)
        json.insert(QStringLiteral("display_name"), *displayName);
    if (language)
        json.insert(QStringLiteral("language"), *language);
    if (timezone)
        json.insert(QStringLiteral("timezone"), *timezone);
    return json;
}

} // namespace ZentAccount
