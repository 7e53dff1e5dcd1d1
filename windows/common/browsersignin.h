// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace ZentAccount {
class Client;
}

/**
 * Starts the account's browser sign-in for the main window and the
 * preferences alike. When no browser can be started, or the one started
 * fails while the sign-in waits, the user is told so, with the sign-in
 * page's address to open by hand: the sign-in still completes from there.
 * A sign-in that ends without signing in (refused by the service, no tokens,
 * timed out) tells the user so, with the reason.
 */
namespace BrowserSignIn {

void start(ZentAccount::Client *account, QWidget *parent);

} // namespace BrowserSignIn
