// SPDX-License-Identifier: MIT
#include <ZentUpdate/releasenotesfetcher.h>

#include "releaserequest.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace ZentUpdate {

namespace {

// Release notes live in a folder named after the version, beside the channel
// folders: /notes/stable/ and 1.0.2 give /notes/1.0.2/release-notes.md.
QUrl notesAddressOf(const Config &config)
{
    QUrl address = config.manifestBaseUrl;
    QString path = address.path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 0)
        path.truncate(lastSlash + 1);
    path += config.currentVersion + QLatin1String("/release-notes.md");
    address.setPath(path, QUrl::DecodedMode);
    return address;
}

// The language code of the system locale ("de" for de_DE, "fil" for fil_PH),
// or empty when the notes in English are the right ones. The C and POSIX
// locales count as English.
QString notesLanguage()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return {};
    const QString language = system.name().section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("en") || language == QLatin1String("C"))
        return {};
    return language;
}

QString trimmedBody(QNetworkReply *reply)
{
    return QString::fromUtf8(reply->readAll()).trimmed();
}

} // namespace

ReleaseNotesFetcher::ReleaseNotesFetcher(const Config &config, QObject *parent)
    : QObject(parent)
    , m_label(config.appId)
    , m_networkManager(new QNetworkAccessManager(this))
    , m_url(notesAddressOf(config))
    , m_transferTimeoutMs(effectiveTransferTimeout(config.transferTimeoutMs))
{
    init();
}

ReleaseNotesFetcher::ReleaseNotesFetcher(const QUrl &url, const QString &label, QObject *parent)
    : QObject(parent), m_label(label), m_networkManager(new QNetworkAccessManager(this)), m_url(url)
{
    init();
}

ReleaseNotesFetcher::~ReleaseNotesFetcher() = default;

void ReleaseNotesFetcher::setTransferTimeout(int milliseconds)
{
    m_transferTimeoutMs = effectiveTransferTimeout(milliseconds);
}

void ReleaseNotesFetcher::init()
{
    m_localizedUrl.clear();
    const QString language = notesLanguage();
    if (language.isEmpty())
        return;

    // release-notes.md becomes release-notes.de.md; any other name is asked
    // for as it is.
    QString path = m_url.path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1String(".md")))
        path.insert(path.size() - 3, QLatin1Char('.') + language);
    m_localizedUrl = m_url;
    m_localizedUrl.setPath(path, QUrl::DecodedMode);
}

void ReleaseNotesFetcher::fetch()
{
    if (m_localizedUrl.isValid())
        request(m_localizedUrl, &ReleaseNotesFetcher::onLocalizedReply);
    else
        request(m_url, &ReleaseNotesFetcher::onFallbackReply);
}

void ReleaseNotesFetcher::request(const QUrl &url,
                                  void (ReleaseNotesFetcher::*handler)(QNetworkReply *))
{
    QNetworkReply *reply = sendReleaseRequest(m_networkManager, url, m_label, m_transferTimeoutMs);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, handler] { (this->*handler)(reply); });
}

void ReleaseNotesFetcher::onLocalizedReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (releaseReplyFailure(reply).isEmpty()) {
        const QString notes = trimmedBody(reply);
        if (!notes.isEmpty()) {
            emit notesReady(notes);
            return;
        }
    }
    // A missing or blank translation is no failure: the notes in the main
    // language come next.
    request(m_url, &ReleaseNotesFetcher::onFallbackReply);
}

void ReleaseNotesFetcher::onFallbackReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!releaseReplyFailure(reply).isEmpty()) {
        emit notesUnavailable();
        return;
    }
    const QString notes = trimmedBody(reply);
    if (notes.isEmpty())
        emit notesUnavailable();
    else
        emit notesReady(notes);
}

} // namespace ZentUpdate
