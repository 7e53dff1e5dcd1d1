// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** One requested export of the account's data. */
struct ZENTACCOUNT_EXPORT DataExport
{
    QString id;
    QString status;
    QDateTime requestedAt;
    QDateTime completedAt;
    QDateTime expiresAt;
    QString downloadUrl;

    static DataExport fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
