// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace UpdateTest {

/** The SHA-256 text every test artifact carries: 64 characters. */
QString testDigest();

/**
 * A sound artifact object as "latest.json" holds it: the version, download
 * address and (when not empty) release-notes address given, the rest valid.
 */
QJsonObject artifactJson(const QString &version, const QUrl &url,
                         const QUrl &releaseNotesUrl = QUrl());

/** A schema-1 manifest of app "notes", channel "stable", with these artifacts. */
QJsonObject manifestJson(const QJsonObject &artifacts);

QByteArray toJson(const QJsonObject &object);

} // namespace UpdateTest
