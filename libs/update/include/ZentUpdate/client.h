// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/artifact.h>
#include <ZentUpdate/config.h>
#include <ZentUpdate/zentupdate_export.h>

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
QT_END_NAMESPACE

namespace ZentUpdate {

/**
 * Asks the release host whether a newer build of this application exists for
 * this platform. Each check that reaches the network ends in exactly one of
 * updateAvailable(), upToDate() or checkFailed(). Shows nothing itself.
 */
class ZENTUPDATE_EXPORT Client : public QObject
{
    Q_OBJECT

public:
    explicit Client(Config config, QObject *parent = nullptr);
    ~Client() override;

    /**
     * Starts one check. Connect the signals first: a configuration failure is
     * emitted before this returns. Ignored while a check is outstanding.
     */
    void checkForUpdate();

signals:
    /** The platform's build is newer than the running version and may be installed over it. */
    void updateAvailable(const ZentUpdate::Artifact &artifact);
    /** No newer build for this platform, also when the platform is not in the manifest. */
    void upToDate();
    /** The check could not be made or the upgrade path is blocked. */
    void checkFailed(const QString &reason);

private:
    void onReplyFinished(QNetworkReply *reply);

    Config m_config;
    QNetworkAccessManager *m_networkManager = nullptr;
    // A manifest request is outstanding; keeps this client to one at a time.
    bool m_inFlight = false;
};

} // namespace ZentUpdate
