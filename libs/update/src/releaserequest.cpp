// SPDX-License-Identifier: MIT
#include "releaserequest.h"

#include <ZentUpdate/config.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVariant>

namespace ZentUpdate {

namespace {

// Set on a reply that was aborted here, with the reason as its value.
const char AbortReasonProperty[] = "zentUpdateAbortReason";

QString tooLargeText()
{
    return QStringLiteral("response larger than %1 MiB").arg(MaximumBodyBytes / (1024 * 1024));
}

void abortFor(QNetworkReply *reply, const QString &reason)
{
    if (reply->isFinished())
        return;
    reply->setProperty(AbortReasonProperty, reason);
    reply->abort();
}

QNetworkRequest makeReleaseRequest(const QUrl &url, const QString &label)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("ZentUpdateQt/0.1 (%1)").arg(label));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

} // namespace

QNetworkReply *sendReleaseRequest(QNetworkAccessManager *manager, const QUrl &url,
                                  const QString &label, int transferTimeoutMs)
{
    QNetworkReply *reply = manager->get(makeReleaseRequest(url, label));

    // One deadline for the whole answer: a time-out of silence alone would let
    // a host that sends a byte now and then keep the request open for ever.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply,
                     [reply] { abortFor(reply, QStringLiteral("request timed out")); });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(effectiveTransferTimeout(transferTimeoutMs));

    // Nothing this library reads is large; a body that is would only fill memory.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64 total) {
                         if (received > MaximumBodyBytes || total > MaximumBodyBytes)
                             abortFor(reply, tooLargeText());
                     });
    return reply;
}

QString releaseReplyFailure(const QNetworkReply *reply)
{
    const QVariant aborted = reply->property(AbortReasonProperty);
    if (aborted.isValid())
        return aborted.toString();
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (reply->bytesAvailable() > MaximumBodyBytes)
        return tooLargeText();
    return QString();
}

int effectiveTransferTimeout(int transferTimeoutMs)
{
    return transferTimeoutMs > 0 ? transferTimeoutMs : DefaultTransferTimeoutMs;
}

} // namespace ZentUpdate
