// SPDX-License-Identifier: MIT
#include "releaserequest.h"

#include <ZentUpdate/config.h>

namespace ZentUpdate {

QNetworkRequest makeReleaseRequest(const QUrl &url, const QString &label, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("ZentUpdateQt/0.1 (%1)").arg(label));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(effectiveTransferTimeout(transferTimeoutMs));
    return request;
}

int effectiveTransferTimeout(int transferTimeoutMs)
{
    return transferTimeoutMs > 0 ? transferTimeoutMs : DefaultTransferTimeoutMs;
}

} // namespace ZentUpdate
