// SPDX-License-Identifier: MIT
#include <ZentFeedback/feedback.h>

#include <QDesktopServices>
#include <QUrlQuery>

namespace ZentFeedback {

QUrl buildFeedbackUrl(const Config &config)
{
    QUrl address = config.url;
    QString path = address.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path, QUrl::DecodedMode);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tags"), config.tags);
    // setQuery replaces any query the base address carried.
    address.setQuery(query);
    return address;
}

bool openFeedback(const Config &config, QWidget *parent)
{
    Q_UNUSED(parent)
    return QDesktopServices::openUrl(buildFeedbackUrl(config));
}

} // namespace ZentFeedback
