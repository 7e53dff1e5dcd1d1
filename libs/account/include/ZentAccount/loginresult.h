// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/user.h>
#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** The answer to a password sign-in: tokens, or the request for a second factor. */
struct ZENTACCOUNT_EXPORT LoginResult
{
    bool requiresMfa = false;
    QString mfaToken;
    QString accessToken;
    QString refreshToken;
    User user;

    static LoginResult fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
