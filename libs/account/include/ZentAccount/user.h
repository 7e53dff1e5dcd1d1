// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** The signed-in user as the authentication API describes them. An empty id marks no user. */
struct ZENTACCOUNT_EXPORT User
{
    QString id;
    QString email;
    QString displayName;
    QString username;
    QString avatarUrl;
    QDateTime createdAt;

    static User fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
