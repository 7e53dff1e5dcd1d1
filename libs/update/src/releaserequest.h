// SPDX-License-Identifier: MIT
#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
QT_END_NAMESPACE

namespace ZentUpdate {

/** The most a manifest or a release-notes file may hold: both are a few kilobytes. */
inline constexpr qint64 MaximumBodyBytes = 4 * 1024 * 1024;

/**
 * Sends the GET request every part of the library sends (the User-Agent
 * "ZentUpdateQt/0.1 (<label>)", redirects followed unless they lead from
 * https to http) on @p manager and watches the reply: it is aborted when it
 * has not finished within the time-out (however steadily bytes arrive), and
 * as soon as its body announces or reaches more than MaximumBodyBytes.
 * releaseReplyFailure() then says which.
 */
QNetworkReply *sendReleaseRequest(QNetworkAccessManager *manager, const QUrl &url,
                                  const QString &label, int transferTimeoutMs);

/**
 * Why a finished reply of sendReleaseRequest() failed, as the text that
 * follows "network error: "; empty when its body may be read.
 */
QString releaseReplyFailure(const QNetworkReply *reply);

/** The time-out to use for a configured value: the default for zero or less. */
int effectiveTransferTimeout(int transferTimeoutMs);

} // namespace ZentUpdate
