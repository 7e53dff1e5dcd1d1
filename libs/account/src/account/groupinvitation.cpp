// SPDX-License-Identifier: MIT
#include <ZentAccount/groupinvitation.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Builds an invitation from one server JSON object, reading each field by its snake_case key
// through the JsonFields helpers. A field renamed on the server has to be renamed here too.
GroupInvitation GroupInvitation::fromJson(const QJsonObject &json)
{
    GroupInvitation invitation;
    invitation.id = JsonFields::text(json, QStringLiteral("id"));
    invitation.invitedEmail = JsonFields::text(json, QStringLiteral("invited_email"));
    invitation.inviteCode = JsonFields::text(json, QStringLiteral("invite_code"));
    invitation.status = JsonFields::text(json, QStringLiteral("status"));
    // expires_at goes through the time reader, not the text one, so the field holds a parsed time
    // and not the raw string.
    invitation.expiresAt = JsonFields::time(json, QStringLiteral("expires_at"));
    return invitation;
}

} // namespace ZentAccount
