// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** The summary of the user's group inside a profile. */
struct ZENTACCOUNT_EXPORT ProfileGroup
{
    QString id;
    QString name;
    QString role;
    int memberCount = 0;

    static ProfileGroup fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
