// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace ZentAccount {

/**
 * What the browser's redirect to the sign-in listener carries: both tokens from its
 * fragment, or else from its query; and, for a sign-in the service did not complete,
 * the reason it gave ("error_description", else "error"), read the same way.
 */
struct SignInCallback
{
    QString accessToken;
    QString refreshToken;
    QString error; ///< empty when the service gave none

    bool hasTokens() const { return !accessToken.isEmpty() && !refreshToken.isEmpty(); }

    static SignInCallback read(const QUrl &url);
};

} // namespace ZentAccount
