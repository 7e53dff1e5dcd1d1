// SPDX-License-Identifier: MIT
#include <ZentAccount/registerresult.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Like the login reply but with require_verification in place of MFA. registerAccount signs in
// only when that flag is false and access_token is non-empty.
RegisterResult RegisterResult::fromJson(const QJsonObject &json)
{
    RegisterResult result;
    result.requireVerification = JsonFields::flag(json, QStringLiteral("require_verification"));
    result.accessToken = JsonFields::text(json, QStringLiteral("access_token"));
    result.refreshToken = JsonFields::text(json, QStringLiteral("refresh_token"));
    if (json.contains(QLatin1String("user")))
        result.user = User::fromJson(JsonFields::object(json, QStringLiteral("user")));
    return result;
}

} // namespace ZentAccount
