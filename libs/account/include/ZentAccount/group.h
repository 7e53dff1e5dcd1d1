// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/groupinvitation.h>
#include <ZentAccount/groupmember.h>
#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ZentAccount {

/** The user's family group with its members and open invitations. An empty id marks no group. */
struct ZENTACCOUNT_EXPORT Group
{
    QString id;
    QString name;
    QList<GroupMember> members;
    QList<GroupInvitation> pendingInvitations;

    static Group fromJson(const QJsonObject &json);
};

} // namespace ZentAccount
