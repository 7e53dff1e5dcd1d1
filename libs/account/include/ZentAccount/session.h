// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** One signed-in session of the user. */
struct ZENTACCOUNT_EXPORT Session
{
    QString id;
    QString userAgent;
    QString ipAddress;
    QDateTime createdAt;
    QDateTime lastActiveAt;
    bool isCurrent = false;

    static Session fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
