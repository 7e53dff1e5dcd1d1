// SPDX-License-Identifier: MIT
#include <ZentAccount/oauthprovider.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// Reads one OAuth provider by snake_case key. All three fields stay text, icon_url included, which
// is kept as a string rather than parsed as a URL.
OAuthProvider OAuthProvider::fromJson(const QJsonObject &json)
{
    OAuthProvider provider;
    provider.slug = JsonFields::text(json, QStringLiteral("slug"));
    provider.displayName = JsonFields::text(json, QStringLiteral("display_name"));
    provider.iconUrl = JsonFields::text(json, QStringLiteral("icon_url"));
    return provider;
}

} // namespace ZentAccount
