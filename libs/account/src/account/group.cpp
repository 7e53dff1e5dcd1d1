// SPDX-License-Identifier: MIT
#include <ZentAccount/group.h>

#include "common/jsonfields.h"

namespace ZentAccount {

Group Group::fromJson(const QJsonObject &json)
{
    Group group;
    // fetchGroup calls this only after a successful reply. The 404 "no group" answer gets a
    // default Group instead.
    group.id = JsonFields::text(json, QStringLiteral("id"));
    group.name = JsonFields::text(json, QStringLiteral("name"));
    group.members = JsonFields::list<GroupMember>(json, QStringLiteral("members"));
    group.pendingInvitations =
        JsonFields::list<GroupInvitation>(json, QStringLiteral("pending_invitations"));
    return group;
}

} // namespace ZentAccount
