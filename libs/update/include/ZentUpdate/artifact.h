// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/zentupdate_export.h>

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace ZentUpdate {

/** One downloadable build for one platform, as the release manifest names it. */
struct ZENTUPDATE_EXPORT Artifact
{
    QString version;
    QDateTime releasedAt;
    /** The download address; the default browser takes the download. */
    QUrl url;
    qint64 size = 0;
    QString sha256;
    /** A mandatory build is offered without a "Later" button. */
    bool mandatory = false;
    /** Oldest running version that may upgrade straight to this build; empty for no limit. */
    QString minUpgradableFrom;
    /** Address of this build's release notes in Markdown; may be empty. */
    QUrl releaseNotesUrl;

    /**
     * True when every required field is present and sound: a version, a
     * release time, a positive size, a 64-character digest, and web
     * addresses (https, or http on this machine) for the download and, when
     * given, for the release notes.
     */
    bool isValid() const;
};

} // namespace ZentUpdate

Q_DECLARE_METATYPE(ZentUpdate::Artifact)
