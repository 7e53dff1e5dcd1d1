// SPDX-License-Identifier: MIT
#include "state/serviceconfig.h"

#include <QCoreApplication>
#include <QtGlobal>

QString ServiceConfig::fromEnvironment(const char *variable, const QString &fallback)
{
    // Read as bytes and decoded as UTF-8, whatever the locale says.
    const QByteArray value = qgetenv(variable);
    // qgetenv gives an empty array both for an unset variable and for one set to "", so both fall
    // back.
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

QString ServiceConfig::authBaseUrl()
{
    return fromEnvironment(AuthBaseUrlVariable, QLatin1String(DefaultAuthBaseUrl));
}

QString ServiceConfig::accountApiUrl()
{
    // A set variable replaces the whole address; the API path is added only to the built-in host.
    return fromEnvironment(AccountApiUrlVariable,
                           QLatin1String(DefaultApiHostUrl) + QLatin1String(AccountApiPath));
}

QString ServiceConfig::syncApiUrl()
{
    return fromEnvironment(SyncApiUrlVariable,
                           QLatin1String(DefaultApiHostUrl) + QLatin1String(SyncApiPath));
}

ZentAccount::ClientConfig ServiceConfig::accountConfig()
{
    ZentAccount::ClientConfig config;
    config.authBaseUrl = authBaseUrl();
    config.realm = fromEnvironment(RealmVariable, QLatin1String(DefaultRealm));
    config.accountApiUrl = accountApiUrl();
    config.clientId = fromEnvironment(ClientIdVariable, QLatin1String(DefaultClientId));
    // The id and the name come only from the built-in values; no variable overrides them.
    config.appId = QLatin1String(AppId);
    config.appName = QLatin1String(AppName);
    // The version is read when this runs, so it is empty until the application has set one.
    config.appVersion = QCoreApplication::applicationVersion();
    config.platform = QString();
    config.accountPortalUrl =
        fromEnvironment(AccountPortalUrlVariable, QLatin1String(DefaultAccountPortalUrl));
    return config;
}
