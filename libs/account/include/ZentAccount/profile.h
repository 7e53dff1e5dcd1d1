// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/profilegroup.h>
#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ZentAccount {

/** The account profile. An empty id marks a failed or empty answer. */
struct ZENTACCOUNT_EXPORT Profile
{
    QString id;
    QString email;
    QString displayName;
    QString avatarUrl;
    QString language;
    QString timezone;
    QString status;
    QDateTime createdAt;
    /** Present exactly when the reply holds the key "group", whatever its value. */
    std::optional<ProfileGroup> group;

    static Profile fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
