// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QMetaType>
#include <QString>

namespace ZentAccount {

/**
 * The family-group claims of the access token: the group id and the user's
 * role in it. An empty record stands for no claims (no token, an expired one,
 * or a token without the claims object).
 */
struct ZENTACCOUNT_EXPORT ZntClaims
{
    QString groupId;
    QString role;

    /** Reads "custom" / "znt" / "group_id" and "role" from the token's payload. */
    static ZntClaims fromAccessToken(const QString &token);

    bool isOwner() const;
    bool isGroupMember() const { return !groupId.isEmpty(); }
};

} // namespace ZentAccount

Q_DECLARE_METATYPE(ZentAccount::ZntClaims)
