// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/user.h>
#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** The answer to a registration: tokens, or the request to verify the e-mail address first. */
struct ZENTACCOUNT_EXPORT RegisterResult
{
    bool requireVerification = false;
    QString accessToken;
    QString refreshToken;
    User user;

    static RegisterResult fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
