// SPDX-License-Identifier: MIT
#include <ZentAccount/user.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Builds a user by snake_case key. AuthClient uses it for /users/me replies and for the user
// object in login and register replies.
User User::fromJson(const QJsonObject &json)
{
    User user;
    user.id = JsonFields::text(json, QStringLiteral("id"));
    user.email = JsonFields::text(json, QStringLiteral("email"));
    user.displayName = JsonFields::text(json, QStringLiteral("display_name"));
    user.username = JsonFields::text(json, QStringLiteral("username"));
    user.avatarUrl = JsonFields::text(json, QStringLiteral("avatar_url"));
    // created_at is the only time field; the rest, avatar_url included, stays text.
    user.createdAt = JsonFields::time(json, QStringLiteral("created_at"));
    return user;
}

} // namespace ZentAccount
