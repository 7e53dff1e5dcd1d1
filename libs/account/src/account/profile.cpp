// SPDX-License-Identifier: MIT
#include <ZentAccount/profile.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Builds a profile from the server's JSON. Each scalar is read by its snake_case key, and the
// nested group is read through ProfileGroup::fromJson.
Profile Profile::fromJson(const QJsonObject &json)
{
    Profile profile;
    profile.id = JsonFields::text(json, QStringLiteral("id"));
    profile.email = JsonFields::text(json, QStringLiteral("email"));
    profile.displayName = JsonFields::text(json, QStringLiteral("display_name"));
    profile.avatarUrl = JsonFields::text(json, QStringLiteral("avatar_url"));
    profile.language = JsonFields::text(json, QStringLiteral("language"));
    profile.timezone = JsonFields::text(json, QStringLiteral("timezone"));
    profile.status = JsonFields::text(json, QStringLiteral("status"));
    // created_at is read as a time, while the other scalars above are read as text.
    profile.createdAt = JsonFields::time(json, QStringLiteral("created_at"));
    // The key alone decides: "group": null gives a present group with empty members.
    if (json.contains(QLatin1String("group")))
        profile.group = ProfileGroup::fromJson(JsonFields::object(json, QStringLiteral("group")));
    // Without a "group" key, profile.group keeps the default value it has in a freshly built
    // Profile.
    return profile;
}

} // namespace ZentAccount
