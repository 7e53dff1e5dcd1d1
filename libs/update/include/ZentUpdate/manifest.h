// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/artifact.h>
#include <ZentUpdate/zentupdate_export.h>

#include <QByteArray>
#include <QHash>
#include <QString>

namespace ZentUpdate {

/** The release manifest "latest.json" of one channel, with one artifact per platform key. */
struct ZENTUPDATE_EXPORT Manifest
{
    int schema = 0;
    QString app;
    QString channel;
    QHash<QString, Artifact> artifacts;

    /**
     * Reads and checks a manifest. @p error (may be null) receives the empty
     * text on success and the first problem otherwise. The manifest is
     * returned as far as it was read, so decide by isValid() or the error.
     */
    static Manifest fromJson(const QByteArray &json, QString *error);

    /** Schema 1, an app and a channel, and at least one artifact. */
    bool isValid() const;

    /**
     * The artifact stored under the platform key (compared exactly), or null.
     * The pointer lives as long as the manifest is neither changed nor destroyed.
     */
    const Artifact *artifactFor(const QString &platformKey) const;
};

} // namespace ZentUpdate
