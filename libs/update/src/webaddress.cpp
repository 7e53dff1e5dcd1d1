// SPDX-License-Identifier: MIT
#include "webaddress.h"

#include <QHostAddress>
#include <QString>

namespace ZentUpdate {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isAllowedWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // Plain http only where nothing on the way can change the answer: tests
    // and local release hosts.
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
           isLoopbackHost(url.host());
}

} // namespace ZentUpdate
