// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QString>

namespace ZentAccount {

/** One share of an item, as a sharing backend reports it. */
struct ZENTACCOUNT_EXPORT ShareMember
{
    QString id; ///< the share's own id, handed back to SharingBackend::removeShare
    QString accountId;
    QString email;
    QString displayName;
    QString permission; ///< "owner" marks the item's owner
    QString createdAt;

    bool isOwner() const;
};

} // namespace ZentAccount
