// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/config.h>
#include <ZentUpdate/zentupdate_export.h>

#include <QObject>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
QT_END_NAMESPACE

namespace ZentUpdate {

/**
 * Downloads the Markdown release notes of one version, trying the variant in
 * the system's language first. Each fetch() whose replies arrive ends in
 * exactly one of notesReady() or notesUnavailable(). It never deletes itself.
 */
class ZENTUPDATE_EXPORT ReleaseNotesFetcher : public QObject
{
    Q_OBJECT

public:
    /** The notes of the configuration's running version, beside its channel folder. */
    ReleaseNotesFetcher(const Config &config, QObject *parent = nullptr);
    /** The notes at an explicit address; @p label goes into the User-Agent. */
    ReleaseNotesFetcher(const QUrl &url, const QString &label, QObject *parent = nullptr);
    ~ReleaseNotesFetcher() override;

    /**
     * The longest each request may take, to the last byte of its answer, in
     * milliseconds; zero or less means the default.
     */
    void setTransferTimeout(int milliseconds);

    /** The main address of the notes. */
    QUrl url() const { return m_url; }
    /** The address of the variant in the system's language; empty when there is none. */
    QUrl localizedUrl() const { return m_localizedUrl; }

    /** Starts the download; the answer comes later as a signal. */
    void fetch();

signals:
    /** The notes, trimmed of leading and trailing white space. */
    void notesReady(const QString &markdown);
    void notesUnavailable();

private:
    void init();
    void request(const QUrl &url, void (ReleaseNotesFetcher::*handler)(QNetworkReply *));
    void onLocalizedReply(QNetworkReply *reply);
    void onFallbackReply(QNetworkReply *reply);

    QString m_label;
    QNetworkAccessManager *m_networkManager = nullptr;
    QUrl m_url;
    QUrl m_localizedUrl;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
};

} // namespace ZentUpdate
