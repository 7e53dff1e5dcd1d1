// SPDX-License-Identifier: MIT
#include "notesbrowser.h"

#include "webaddress.h"

#include <QDebug>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>

namespace ZentUpdate {

void restrictNotesLinks(QTextBrowser *browser)
{
    // The browser would otherwise open any address itself; every click now
    // comes through anchorClicked and is judged here.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [browser](const QUrl &link) {
        if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
            browser->scrollToAnchor(link.fragment());
            return;
        }
        if (isAllowedWebAddress(link)) {
            QDesktopServices::openUrl(link);
            return;
        }
        qWarning().noquote() << "ZentUpdate: refused to open link in release notes:"
                             << link.toDisplayString();
    });
}

} // namespace ZentUpdate
