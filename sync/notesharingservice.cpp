// SPDX-License-Identifier: MIT
#include "sync/notesharingservice.h"

#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"

#include <ZentAccount/apiclient.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>

namespace {

// The permission words of the service; any other value read from a reply is shown as "view".
const char Owner[] = "owner";
const char Edit[] = "edit";
const char View[] = "view";

// Gives an empty string when the id cannot stand as one path segment, and every caller reads that
// as "cannot name the item". A note uses one prefix whatever the tail, so listing and creating
// share a path: for an id "abc", a note gives "/shares/notes/abc", and a notebook with tail
// "/shares" gives "/notebooks/abc/shares", each with the id as SyncPaths::segment renders it.
QString itemPath(NoteSharingService::Kind kind, const QString &itemId, const char *notebookTail)
{
    if (!SyncPaths::isOneSegment(itemId))
        return QString();
    const QString item = SyncPaths::segment(itemId);
    if (kind == NoteSharingService::Kind::Note)
        return QStringLiteral("/shares/notes/") + item;
    return QStringLiteral("/notebooks/") + item + QLatin1String(notebookTail);
}

// Used only when a failed reply carries no "error" text; status 403 gives "Share failed (HTTP
// 403)".
QString shareFailed(int status)
{
    return QCoreApplication::translate("QObject", "Share failed (HTTP %1)").arg(status);
}

} // namespace

NoteSharingService::NoteSharingService(ZentAccount::ApiClient *api, NoteSharingService::Kind kind,
                                       QObject *parent)
    : ZentAccount::SharingBackend(parent), m_api(api), m_kind(kind)
{}

QString NoteSharingService::listPath(const QString &itemId) const
{
    return itemPath(m_kind, itemId, "/shares");
}

QString NoteSharingService::createPath(const QString &itemId) const
{
    return itemPath(m_kind, itemId, "/share");
}

QString NoteSharingService::removePath(const QString &itemId, const QString &shareId) const
{
    // Starting from the list path keeps removal under the same prefix, so a notebook share goes to
    // "/notebooks/<item>/shares/<share>".
    const QString item = listPath(itemId);
    // The service names its shares as it likes ("42" as well as a UUID): any id that can
    // stand as one segment is sent.
    if (item.isEmpty() || !SyncPaths::isOneSegment(shareId))
        return QString();
    return item + QLatin1Char('/') + SyncPaths::segment(shareId);
}

QString NoteSharingService::requestedPermission(const QString &permission)
{
    // Only an exact "edit" passes; "owner", "EDIT" or an empty string all become "view", so a
    // request never asks for more than edit.
    return permission == QLatin1String(Edit) ? QLatin1String(Edit) : QLatin1String(View);
}

ZentAccount::ShareMember NoteSharingService::memberFromJson(const QJsonObject &share)
{
    ZentAccount::ShareMember member;
    member.id = share.value(QLatin1String("id")).toString();
    member.accountId = share.value(QLatin1String("shared_with_account_id")).toString();
    member.email = share.value(QLatin1String("shared_with_email")).toString();
    member.displayName = share.value(QLatin1String("shared_with_display_name")).toString();
    // A right the program does not know grants no more than viewing.
    const QString permission = share.value(QLatin1String("permission")).toString();
    // "owner" is kept here, unlike in requestedPermission, because a listed share may be the
    // owner's.
    member.permission = permission == QLatin1String(Owner) || permission == QLatin1String(Edit)
                            ? permission
                            : QLatin1String(View);
    // A missing or unreadable "created_at" becomes 0 and leaves createdAt as default-constructed
    // rather than showing the epoch.
    const qint64 createdAt =
        SyncRecords::timeMillisFromJson(share.value(QLatin1String("created_at"))).value_or(0);
    if (createdAt > 0)
        member.createdAt =
            QDateTime::fromMSecsSinceEpoch(createdAt).toLocalTime().toString(Qt::ISODate);
    return member;
}

void NoteSharingService::listMembers(const QString &itemId,
                                     std::function<void(QList<ZentAccount::ShareMember>)> done)
{
    const QString path = listPath(itemId);
    // The completion still runs with an empty list, so the dialog gets the same answer as for an
    // item with no shares.
    if (path.isEmpty() || !m_api) {
        qCWarning(lcSync) << "shares not listed, the item id cannot name it:" << itemId;
        if (done)
            done({});
        return;
    }
    // The lambda captures only the completion and calls only the static memberFromJson, so it
    // needs nothing of this object when the reply comes.
    m_api->get(path, [done](bool ok, int, const QJsonObject &body) {
        if (!done)
            return;
        QList<ZentAccount::ShareMember> members;
        // A failed request also ends in an empty list; the status is not passed on.
        if (ok) {
            const QJsonArray shares = body.value(QLatin1String("shares")).toArray();
            for (const QJsonValue &share : shares)
                members.append(memberFromJson(share.toObject()));
        }
        done(members);
    });
}

void NoteSharingService::shareWith(const QString &itemId, const QString &accountId,
                                   const QString &permission,
                                   std::function<void(bool, QString)> done)
{
    const QString path = createPath(itemId);
    if (path.isEmpty() || !m_api) {
        if (done)
            done(false, QCoreApplication::translate("QObject", "This item cannot be shared."));
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("account_id"), accountId);
    // The permission is narrowed before sending, so the service only ever sees "edit" or "view".
    body.insert(QStringLiteral("permission"), requestedPermission(permission));
    m_api->post(path, body, [done](bool ok, int status, const QJsonObject &reply) {
        if (!done)
            return;
        QString message;
        if (!ok) {
            // The service's own error text is preferred over the generic status message.
            message = reply.value(QLatin1String("error")).toString();
            if (message.isEmpty())
                message = shareFailed(status);
        }
        done(ok, message);
    });
}

void NoteSharingService::removeShare(const QString &itemId, const QString &shareId,
                                     std::function<void(bool)> done)
{
    const QString path = removePath(itemId, shareId);
    if (path.isEmpty() || !m_api) {
        qCWarning(lcSync) << "share not removed, the ids cannot name it:" << itemId << shareId;
        if (done)
            done(false);
        return;
    }
    // Only success or failure is reported; status and body are dropped.
    m_api->del(path, [done](bool ok, int, const QJsonObject &) {
        if (done)
            done(ok);
    });
}
