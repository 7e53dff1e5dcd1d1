// SPDX-License-Identifier: MIT
#include <ZentAccount/loginresult.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Reads a login reply. login branches on requires_mfa and on whether access_token is empty, and
// user is parsed only when its key is present; otherwise it keeps its default.
LoginResult LoginResult::fromJson(const QJsonObject &json)
{
    LoginResult result;
    result.requiresMfa = JsonFields::flag(json, QStringLiteral("requires_mfa"));
    result.mfaToken = JsonFields::text(json, QStringLiteral("mfa_token"));
    result.accessToken = JsonFields::text(json, QStringLiteral("access_token"));
    result.refreshToken = JsonFields::text(json, QStringLiteral("refresh_token"));
    if (json.contains(QLatin1String("user")))
        result.user = User::fromJson(JsonFields::object(json, QStringLiteral("user")));
    return result;
}

} // namespace ZentAccount
