// SPDX-License-Identifier: MIT
#include "windows/common/browsersignin.h"

#include "widgets/messages/plainmessagebox.h"
#include "widgets/messages/webpage.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace BrowserSignIn {

namespace {

// The object that listens for the report of the attempt under way; a new
// attempt, or the end of this one, replaces it.
const QString AttemptWatchName = QStringLiteral("browserSignInAttempt");

} // namespace

void start(ZentAccount::Client *account, QWidget *parent)
{
    if (!account)
        return;
    ZentAccount::AuthClient *auth = account->auth();
    // Pages open through WebPage, which also learns of a browser that starts
    // and then fails.
    auth->setBrowserOpener([auth](const QUrl &page, std::function<void()> notOpened) {
        WebPage::open(page, auth, [notOpened = std::move(notOpened)](bool opened) {
            if (!opened)
                notOpened();
        });
    });

    delete auth->findChild<QObject *>(AttemptWatchName, Qt::FindDirectChildrenOnly);
    auto *watch = new QObject(auth);
    watch->setObjectName(AttemptWatchName);
    const auto ended = [watch] {
        watch->deleteLater();
    };
    QObject::connect(auth, &ZentAccount::AuthClient::loginSucceeded, watch, ended);
    QObject::connect(auth, &ZentAccount::AuthClient::loginFailed, watch, ended);
    // The box goes to the window that started the attempt, or stands alone
    // when that window has closed meanwhile: the address is still needed.
    const QPointer<QWidget> owner(parent);
    QObject::connect(
        auth, &ZentAccount::AuthClient::browserNotOpened, watch, [watch, owner](const QUrl &page) {
            watch->deleteLater();
            PlainMessageBox::showAddress(
                owner, QCoreApplication::translate("BrowserSignIn", "Sign In"),
                QCoreApplication::translate("BrowserSignIn",
                                            "No web browser could be opened. To sign in, open "
                                            "this address in a browser on this computer:"),
                page);
        });
    auth->showLogin(parent);
}

} // namespace BrowserSignIn
