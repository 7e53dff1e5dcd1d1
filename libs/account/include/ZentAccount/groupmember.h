// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** One member of the family group. */
struct ZENTACCOUNT_EXPORT GroupMember
{
    QString accountId;
    QString displayName;
    QString email;
    QString role;
    QDateTime joinedAt;

    static GroupMember fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
