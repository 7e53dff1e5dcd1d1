// SPDX-License-Identifier: MIT
#include <ZentUpdate/manifest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace ZentUpdate {

namespace {

// The only schema number fromJson accepts and isValid reports as valid. A manifest with schema 2
// is refused before any other field is read.
constexpr int SupportedSchema = 1;

// A required text field: taken when it is a JSON string; otherwise the field
// stays empty and the first such problem is named in the error.
QString readString(const QJsonObject &object, const QString &key, QString &error)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    // Only the first problem is kept. If both app and channel are missing, the error names app,
    // because fromJson reads app first.
    if (error.isEmpty())
        error = QStringLiteral("missing or non-string field: %1").arg(key);
    return {};
}

// The size arrives as a JSON number (a double). A missing value, and one that
// no qint64 can hold, read as -1 and so fail validation.
qint64 readSize(const QJsonObject &object)
{
    const double size = object.value(QLatin1String("size")).toDouble(-1);
    constexpr double limit = 9223372036854775807.0; // 2^63, the first double past qint64
    if (!std::isfinite(size) || size >= limit || size <= -limit)
        return -1;
    // The cast truncates toward zero, so a size of 10.7 becomes 10.
    return static_cast<qint64>(size);
}

Artifact readArtifact(const QJsonObject &object, QString &error)
{
    // All readString calls share the caller's error string. A missing required field therefore
    // leaves its member empty, and the rest of the artifact is still read.
    Artifact artifact;
    artifact.version = readString(object, QStringLiteral("version"), error);
    // A missing released_at sets error. A present but malformed one leaves error untouched and
    // only makes releasedAt an invalid QDateTime.
    artifact.releasedAt = QDateTime::fromString(
        readString(object, QStringLiteral("released_at"), error), Qt::ISODate);
    artifact.url = QUrl(readString(object, QStringLiteral("url"), error), QUrl::TolerantMode);
    artifact.size = readSize(object);
    artifact.sha256 = readString(object, QStringLiteral("sha256"), error);
    // These fields are optional and never set error. A non-boolean mandatory reads as false, and a
    // missing or non-string min_upgradable_from reads as empty.
    artifact.mandatory = object.value(QLatin1String("mandatory")).toBool(false);
    artifact.minUpgradableFrom = object.value(QLatin1String("min_upgradable_from")).toString();
    const QString notes = object.value(QLatin1String("release_notes_url")).toString();
    // An absent or empty release_notes_url leaves releaseNotesUrl a default QUrl, which the
    // dialogs reject through isValid.
    if (!notes.isEmpty())
        artifact.releaseNotesUrl = QUrl(notes, QUrl::TolerantMode);
    return artifact;
}

} // namespace

Manifest Manifest::fromJson(const QByteArray &json, QString *errorOut)
{
    QString localError;
    // error refers either to the caller's string or to a local one, so every later step can write
    // to it the same way. Clearing it first means a message left from an earlier call is never
    // taken for a new failure.
    QString &error = errorOut ? *errorOut : localError;
    error.clear();
    // The same manifest is returned on every path, holding whatever was read before a failure.
    // Callers must check error or isValid rather than trust its fields.
    Manifest manifest;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("JSON parse error: %1").arg(parseError.errorString());
        return manifest;
    }
    if (!document.isObject()) {
        error = QStringLiteral("manifest root is not a JSON object");
        return manifest;
    }
    const QJsonObject root = document.object();

    const QJsonValue schema = root.value(QLatin1String("schema"));
    if (!schema.isDouble()) {
        error = QStringLiteral("missing or non-integer field: schema");
        return manifest;
    }
    manifest.schema = schema.toInt(0);
    if (manifest.schema != SupportedSchema) {
        error = QStringLiteral("unsupported manifest schema: %1 (expected %2)")
                    .arg(manifest.schema)
                    .arg(SupportedSchema);
        return manifest;
    }

    manifest.app = readString(root, QStringLiteral("app"), error);
    manifest.channel = readString(root, QStringLiteral("channel"), error);
    // app and channel are both read before this check, so the message names the first of them that
    // is missing.
    if (!error.isEmpty())
        return manifest;

    const QJsonValue artifacts = root.value(QLatin1String("artifacts"));
    if (!artifacts.isObject()) {
        error = QStringLiteral("missing or non-object field: artifacts");
        return manifest;
    }
    const QJsonObject platforms = artifacts.toObject();
    // One bad platform entry ends the whole parse. The returned manifest then keeps the entries
    // inserted before it.
    for (auto it = platforms.constBegin(); it != platforms.constEnd(); ++it) {
        if (!it.value().isObject()) {
            error = QStringLiteral("artifact %1 is not an object").arg(it.key());
            return manifest;
        }
        const Artifact artifact = readArtifact(it.value().toObject(), error);
        // A missing-field message from readArtifact takes precedence over the generic validation
        // message.
        if (error.isEmpty() && !artifact.isValid())
            error = QStringLiteral("artifact %1 failed validation").arg(it.key());
        if (!error.isEmpty())
            return manifest;
        manifest.artifacts.insert(it.key(), artifact);
    }

    // An empty artifacts object passes the loop and is only caught here.
    if (!manifest.isValid())
        error = QStringLiteral("manifest failed validation");
    return manifest;
}

bool Manifest::isValid() const
{
    return schema == SupportedSchema && !app.isEmpty() && !channel.isEmpty() &&
           !artifacts.isEmpty();
}

const Artifact *Manifest::artifactFor(const QString &platformKey) const
{
    const auto it = artifacts.constFind(platformKey);
    // An unknown key, including an empty one, gives nullptr. A non-null result points into
    // artifacts and is only usable while this manifest lives and its artifacts are unchanged.
    return it == artifacts.constEnd() ? nullptr : &it.value();
}

} // namespace ZentUpdate
