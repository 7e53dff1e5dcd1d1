// SPDX-License-Identifier: MIT
#include "browserstub.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QSignalSpy>

namespace AccountTest {

BrowserStub::BrowserStub(QObject *parent) : QObject(parent)
{
    // The slot is registered by name, so openUrl must stay a slot. The destructor removes both
    // handlers again.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

BrowserStub::~BrowserStub()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void BrowserStub::openUrl(const QUrl &url)
{
    m_opened.append(url);
}

BrowserStub::Page BrowserStub::visit(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(5000);
    QNetworkReply *reply = m_network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy is made after get() and might miss a reply that had already finished, so it waits
    // only when the reply is still running.
    if (!reply->isFinished())
        finished.wait(5000);
    Page page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    page.body = reply->readAll();
    // An HTTP error status such as 404 still gives its status and body with no error text; the
    // error text is set only when no HTTP answer came (status 0).
    if (reply->error() != QNetworkReply::NoError && page.status == 0)
        page.error = reply->errorString();
    reply->deleteLater();
    return page;
}

} // namespace AccountTest
