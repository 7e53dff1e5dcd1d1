// SPDX-License-Identifier: MIT
#include <ZentUpdate/client.h>

#include <ZentUpdate/logging.h>
#include <ZentUpdate/manifest.h>
#include <ZentUpdate/platform.h>
#include <ZentUpdate/version.h>

#include "releaserequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace ZentUpdate {

namespace {

QUrl manifestAddress(const QUrl &folder)
{
    QUrl address = folder;
    QString path = folder.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + QLatin1String("latest.json"), QUrl::DecodedMode);
    return address;
}

} // namespace

Client::Client(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_networkManager(new QNetworkAccessManager(this))
{
    // Registered so that Artifact can be carried by queued signal connections.
    qRegisterMetaType<ZentUpdate::Artifact>();
    connect(m_networkManager, &QNetworkAccessManager::finished, this, &Client::onReplyFinished);
}

Client::~Client() = default;

void Client::checkForUpdate()
{
    // An ignored call emits nothing; the outstanding check will still end in its own signal.
    if (m_inFlight) {
        qCDebug(lcZentUpdate) << "check already in flight, ignoring";
        return;
    }
    // Both configuration failures are emitted synchronously and before m_inFlight is set, so the
    // client stays idle and may be asked again.
    if (!m_config.manifestBaseUrl.isValid()) {
        emit checkFailed(QStringLiteral("manifestBaseUrl is not valid"));
        return;
    }
    if (m_config.currentVersion.isEmpty()) {
        emit checkFailed(QStringLiteral("currentVersion is empty"));
        return;
    }

    m_inFlight = true;
    sendReleaseRequest(m_networkManager, manifestAddress(m_config.manifestBaseUrl), m_config.appId,
                       m_config.transferTimeoutMs);
}

void Client::onReplyFinished(QNetworkReply *reply)
{
    // Idle again before any signal, so that a receiver may check again at once.
    reply->deleteLater();
    // deleteLater keeps the reply readable until control returns to the event loop, so readAll
    // below still works.
    m_inFlight = false;

    const QString failure = releaseReplyFailure(reply);
    if (!failure.isEmpty()) {
        emit checkFailed(QStringLiteral("network error: %1").arg(failure));
        return;
    }

    QString error;
    const Manifest manifest = Manifest::fromJson(reply->readAll(), &error);
    // The error text is only meaningful here; a valid manifest leaves it empty.
    if (!manifest.isValid()) {
        emit checkFailed(QStringLiteral("manifest invalid: %1").arg(error));
        return;
    }

    const QString key = platformKey();
    // An unknown platform is reported as up to date rather than as a failure.
    if (key.isEmpty()) {
        qCWarning(lcZentUpdate) << "unknown platform, skipping update check";
        emit upToDate();
        return;
    }
    const Artifact *artifact = manifest.artifactFor(key);
    if (!artifact) {
        qCInfo(lcZentUpdate).noquote() << "platform" << key << "not shipped in current manifest";
        emit upToDate();
        return;
    }

    // Compared as numbers, not text: running 1.4.2 against offered 1.10.0 compares 4 with 10, so
    // the update is offered.
    const Version running = Version::parse(m_config.currentVersion);
    const Version offered = Version::parse(artifact->version);
    if (running < offered) {
        // The comparison is strict: with minUpgradableFrom 1.2.0, running 1.1.9 is blocked and
        // reported as a failure, while 1.2.0 itself may upgrade.
        if (!artifact->minUpgradableFrom.isEmpty() &&
            running < Version::parse(artifact->minUpgradableFrom)) {
            emit checkFailed(
                QStringLiteral("current version %1 is older than min_upgradable_from %2; please "
                               "upgrade to an intermediate release first")
                    .arg(m_config.currentVersion, artifact->minUpgradableFrom));
            return;
        }
        emit updateAvailable(*artifact);
        return;
    }
    // A running version equal to or newer than the offered build also ends here.
    emit upToDate();
}

} // namespace ZentUpdate
