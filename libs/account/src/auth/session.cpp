// SPDX-License-Identifier: MIT
#include <ZentAccount/session.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Reads one session of the account by snake_case key. Both timestamps are parsed as times,
// is_current as a flag, and the rest stays text as sent.
Session Session::fromJson(const QJsonObject &json)
{
    Session session;
    session.id = JsonFields::text(json, QStringLiteral("id"));
    session.userAgent = JsonFields::text(json, QStringLiteral("user_agent"));
    session.ipAddress = JsonFields::text(json, QStringLiteral("ip_address"));
    session.createdAt = JsonFields::time(json, QStringLiteral("created_at"));
    session.lastActiveAt = JsonFields::time(json, QStringLiteral("last_active_at"));
    session.isCurrent = JsonFields::flag(json, QStringLiteral("is_current"));
    return session;
}

} // namespace ZentAccount
