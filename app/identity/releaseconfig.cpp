// SPDX-License-Identifier: MIT
#include "app/identity/releaseconfig.h"

#include "state/serviceconfig.h"

#include <QUrl>

namespace ReleaseConfig {

QString version()
{
    // NOTES_VERSION is a macro defined outside this file; QStringLiteral needs it to be a string
    // literal.
    return QStringLiteral(NOTES_VERSION);
}

ZentUpdate::Config update()
{
    ZentUpdate::Config config;
    config.appId = QStringLiteral("notes");
    config.channel = QStringLiteral("stable");
    // Joined as text and then parsed tolerantly: the release host string is taken as it is, with
    // "/notes/stable/" appended.
    config.manifestBaseUrl =
        QUrl(QLatin1String(ServiceConfig::ReleaseHostUrl) + QStringLiteral("/notes/stable/"),
             QUrl::TolerantMode);
    // The same string version() returns, so the update check compares against the running build.
    config.currentVersion = version();
    return config;
}

ZentFeedback::Config feedback()
{
    ZentFeedback::Config config;
    config.tags = QStringLiteral("notes");
    config.url = QUrl(QLatin1String(ServiceConfig::FeedbackSiteUrl), QUrl::TolerantMode);
    return config;
}

} // namespace ReleaseConfig
