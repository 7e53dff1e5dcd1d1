// SPDX-License-Identifier: MIT
#include <ZentAccount/profilegroup.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Reads the group object that Profile::fromJson passes in, by snake_case key.
ProfileGroup ProfileGroup::fromJson(const QJsonObject &json)
{
    ProfileGroup group;
    group.id = JsonFields::text(json, QStringLiteral("id"));
    group.name = JsonFields::text(json, QStringLiteral("name"));
    group.role = JsonFields::text(json, QStringLiteral("role"));
    // member_count goes through the count reader, so it comes back as a number, not text.
    group.memberCount = JsonFields::count(json, QStringLiteral("member_count"));
    return group;
}

} // namespace ZentAccount
