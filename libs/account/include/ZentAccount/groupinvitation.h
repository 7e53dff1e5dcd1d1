// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** One invitation to the group, by e-mail or by code. */
struct ZENTACCOUNT_EXPORT GroupInvitation
{
    QString id;
    QString invitedEmail;
    QString inviteCode;
    QString status;
    QDateTime expiresAt;

    static GroupInvitation fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
