// SPDX-License-Identifier: MIT
#include "windows/common/browsersignin.h"

#include "widgets/messages/plainmessagebox.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QCoreApplication>
#include <QUrl>

namespace BrowserSignIn {

void start(ZentAccount::Client *account, QWidget *parent)
{
    if (!account)
        return;
    ZentAccount::AuthClient *auth = account->auth();
    // Only this attempt's report, and the box after the sign-in has started.
    QUrl notOpened;
    const QMetaObject::Connection report =
        QObject::connect(auth, &ZentAccount::AuthClient::browserNotOpened,
                         [&notOpened](const QUrl &address) { notOpened = address; });
    auth->showLogin(parent);
    QObject::disconnect(report);
    if (notOpened.isEmpty())
        return;
    PlainMessageBox::showAddress(
        parent, QCoreApplication::translate("BrowserSignIn", "Sign In"),
        QCoreApplication::translate("BrowserSignIn",
                                    "No web browser could be opened. To sign in, open this "
                                    "address in a browser on this computer:"),
        notOpened);
}

} // namespace BrowserSignIn
