// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace ZentAccount {

/**
 * The texts that configure the account client: service addresses, realm,
 * client identifier, application identity and platform. The library reads
 * them as given and checks none of them.
 */
struct ClientConfig
{
    QString authBaseUrl;      ///< authentication server, without a trailing slash
    QString realm;            ///< realm slug on the authentication server
    QString accountApiUrl;    ///< full base address of the account REST API
    QString clientId;         ///< OAuth client identifier of this application
    QString appId;            ///< reverse-domain application id; names the keychain items
    QString appName;          ///< application display name
    QString appVersion;       ///< application version, sent as "X-App-Version"
    QString platform;         ///< platform word for "X-Platform"; empty = derived from the OS
    QString accountPortalUrl; ///< base address of the account web portal
};

} // namespace ZentAccount
