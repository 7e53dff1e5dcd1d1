// SPDX-License-Identifier: MIT
#include "urlcatcher.h"

#include <QDesktopServices>

namespace UpdateTest {

// Registers this object for each given scheme, so QDesktopServices::openUrl calls open() instead
// of an outside program; the destructor unregisters the same list.
UrlCatcher::UrlCatcher(const QStringList &schemes) : m_schemes(schemes)
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const QString &scheme : std::as_const(m_schemes))
        QDesktopServices::unsetUrlHandler(scheme);
}

QStringList UrlCatcher::defaultSchemes()
{
    return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
            QStringLiteral("mailto"), QStringLiteral("zentrio-notes")};
}

void UrlCatcher::open(const QUrl &url)
{
    urls.append(url);
}

} // namespace UpdateTest
