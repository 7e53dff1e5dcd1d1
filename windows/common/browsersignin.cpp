// SPDX-License-Identifier: MIT
#include "windows/common/browsersignin.h"

#include "widgets/messages/plainmessagebox.h"
#include "widgets/messages/webpage.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace BrowserSignIn {

namespace {

// The object that listens for the report of the attempt under way; a new
// attempt, or the end of this one, replaces it.
const QString AttemptWatchName = QStringLiteral("browserSignInAttempt");

// The library's reason as a sentence of the box.
QString sentence(const QString &reason)
{
    QString text = reason.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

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
    // The boxes go to the window that started the attempt, or stand alone
    // when that window has closed meanwhile.
    const QPointer<QWidget> owner(parent);
    // A sign-in that ends without signing in says why. The box comes once the
    // listener that heard of it has finished its answer to the browser.
    QObject::connect(
        auth, &ZentAccount::AuthClient::loginFailed, watch, [watch, owner](const QString &reason) {
            watch->deleteLater();
            QTimer::singleShot(0, qApp, [owner, reason] {
                PlainMessageBox::show(
                    owner, QMessageBox::Warning,
                    QCoreApplication::translate("BrowserSignIn", "Sign In"),
                    QCoreApplication::translate("BrowserSignIn",
                                                "The sign-in did not complete. %1\n\nYou are "
                                                "still signed out; sign in again to sync.")
                        .arg(sentence(reason)));
            });
        });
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
