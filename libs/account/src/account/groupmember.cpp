// SPDX-License-Identifier: MIT
#include <ZentAccount/groupmember.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Builds a member from one server JSON object by snake_case key. The member is keyed by account_id
// here, not by an id field.
GroupMember GroupMember::fromJson(const QJsonObject &json)
{
    GroupMember member;
    member.accountId = JsonFields::text(json, QStringLiteral("account_id"));
    member.displayName = JsonFields::text(json, QStringLiteral("display_name"));
    member.email = JsonFields::text(json, QStringLiteral("email"));
    member.role = JsonFields::text(json, QStringLiteral("role"));
    // joined_at is the only field read as a time; every other field stays text as sent.
    member.joinedAt = JsonFields::time(json, QStringLiteral("joined_at"));
    return member;
}

} // namespace ZentAccount
