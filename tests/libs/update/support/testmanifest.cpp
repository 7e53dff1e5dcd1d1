// SPDX-License-Identifier: MIT
#include "testmanifest.h"

#include <QJsonDocument>

namespace UpdateTest {

QString testDigest()
{
    return QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
}

QJsonObject artifactJson(const QString &version, const QUrl &url, const QUrl &releaseNotesUrl)
{
    // Every artifact carries the same fixed release time, size and digest, so only the version and
    // the addresses differ between artifacts a test builds.
    QJsonObject artifact{
        {QStringLiteral("version"), version},
        {QStringLiteral("released_at"), QStringLiteral("2024-05-02T09:30:00Z")},
        {QStringLiteral("url"), url.toString()},
        {QStringLiteral("size"), 48213377},
        {QStringLiteral("sha256"), testDigest()},
    };
    // An empty releaseNotesUrl leaves the release_notes_url key out entirely instead of writing an
    // empty string.
    if (!releaseNotesUrl.isEmpty())
        artifact.insert(QStringLiteral("release_notes_url"), releaseNotesUrl.toString());
    return artifact;
}

QJsonObject manifestJson(const QJsonObject &artifacts)
{
    return QJsonObject{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("app"), QStringLiteral("notes")},
        {QStringLiteral("channel"), QStringLiteral("stable")},
        {QStringLiteral("artifacts"), artifacts},
    };
}

QByteArray toJson(const QJsonObject &object)
{
    // Compact output, the same form serveManifest serves.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace UpdateTest
