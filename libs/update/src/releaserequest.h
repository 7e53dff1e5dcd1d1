// SPDX-License-Identifier: MIT
#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace ZentUpdate {

/**
 * The GET request every part of the library sends: the User-Agent
 * "ZentUpdateQt/0.1 (<label>)", redirects followed unless they lead from
 * https to http, and a transfer time-out so that no request waits forever.
 */
QNetworkRequest makeReleaseRequest(const QUrl &url, const QString &label, int transferTimeoutMs);

/** The time-out to use for a configured value: the default for zero or less. */
int effectiveTransferTimeout(int transferTimeoutMs);

} // namespace ZentUpdate
