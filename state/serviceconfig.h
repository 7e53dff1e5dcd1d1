// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/clientconfig.h>

#include <QString>

/**
 * Where the account and sync services are, and who this application is to
 * them: the deployment defaults built into the program, and the environment
 * variables that override them at start-up. Also the built-in addresses of the
 * release host (updates and release notes) and the feedback site, which no
 * variable overrides, and the organisation domain.
 *
 * Environment rule for the six variables: a value that is set and not empty
 * is taken as it is, decoded as UTF-8 (no trimming, no check); an unset or
 * empty variable gives the built-in default.
 */
class ServiceConfig
{
public:
    // Deployment defaults.
    static constexpr char DefaultAuthBaseUrl[] = "https://auth.zentrio.com";
    static constexpr char DefaultApiHostUrl[] = "https://api.zentrio.com";
    static constexpr char AccountApiPath[] = "/account/v1";
    static constexpr char SyncApiPath[] = "/notes/v1";
    static constexpr char DefaultAccountPortalUrl[] = "https://account.zentrio.com";
    static constexpr char DefaultRealm[] = "zentrio";
    /// The public client identifier of the desktop application (not a secret).
    static constexpr char DefaultClientId[] = "7c3e9a41d2b84f06a5e1c8d93f2b6047";
    /// Sent to the services and names the keychain items of the tokens.
    static constexpr char AppId[] = "com.zentrio.notes";
    static constexpr char AppName[] = "Zentrio Notes";
    /// Names the platform settings file on macOS.
    static constexpr char OrganizationDomain[] = "zentrio.com";
    /// Holds the release manifests and notes, under "/notes/<channel>/".
    static constexpr char ReleaseHostUrl[] = "https://releases.zentrio.com";
    /// The feedback web site; the feedback library adds the page's path and query.
    static constexpr char FeedbackSiteUrl[] = "https://feedback.zentrio.com";

    // The variables that override the defaults.
    static constexpr char AuthBaseUrlVariable[] = "AUTH_BASE_URL";
    static constexpr char AccountApiUrlVariable[] = "ACCOUNT_API_URL";
    static constexpr char SyncApiUrlVariable[] = "SYNC_API_URL";
    static constexpr char RealmVariable[] = "AUTH_REALM_SLUG";
    static constexpr char ClientIdVariable[] = "AUTH_CLIENT_ID";
    static constexpr char AccountPortalUrlVariable[] = "ACCOUNT_PORTAL_URL";

    /// The variable's UTF-8 value when it is set and not empty, else `fallback`.
    static QString fromEnvironment(const char *variable, const QString &fallback);

    static QString authBaseUrl();
    static QString accountApiUrl();
    /// The base address of the notes sync and sharing API.
    static QString syncApiUrl();

    /**
     * The account client's configuration: addresses, realm and client id from
     * the environment, this application's id, name and running version, and an
     * empty platform word, which the account library fills in itself.
     */
    static ZentAccount::ClientConfig accountConfig();
};
