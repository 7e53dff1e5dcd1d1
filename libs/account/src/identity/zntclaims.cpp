// SPDX-License-Identifier: MIT
#include <ZentAccount/zntclaims.h>

#include "common/jsonfields.h"
#include "tokens/jwtpayload.h"

namespace ZentAccount {

// Reads the custom.znt object of the token's payload; when it is missing or empty, default claims
// come back, whose role is empty, so isOwner() is false.
ZntClaims ZntClaims::fromAccessToken(const QString &token)
{
    const QJsonObject custom = JsonFields::object(jwtPayload(token), QStringLiteral("custom"));
    const QJsonObject znt = JsonFields::object(custom, QStringLiteral("znt"));
    if (znt.isEmpty())
        return {};
    ZntClaims claims;
    claims.groupId = JsonFields::text(znt, QStringLiteral("group_id"));
    claims.role = JsonFields::text(znt, QStringLiteral("role"));
    return claims;
}

bool ZntClaims::isOwner() const
{
    // Exact, case-sensitive match: "Owner" is not an owner.
    return role == QLatin1String("owner");
}

} // namespace ZentAccount
