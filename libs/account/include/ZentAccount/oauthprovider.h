// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/** A sign-in provider offered by the authentication server; `slug` names it in the sign-in address.
 */
struct ZENTACCOUNT_EXPORT OAuthProvider
{
    QString slug;
    QString displayName;
    QString iconUrl;

    static OAuthProvider fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
