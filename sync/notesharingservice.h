// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/sharingbackend.h>

#include <QJsonObject>

namespace ZentAccount {
class ApiClient;
}

/**
 * Lists, creates and removes the shares of one note or one notebook through the sharing
 * endpoints of the notes sync service, for the account library's share dialog. One
 * instance serves one kind of item; it keeps no state between calls, and several calls may
 * be under way at once.
 *
 * Every completion is called exactly once: from the reply, or at once when the ids cannot
 * name the item on the service (only UUIDs go into a path). It is called even when the
 * service object is gone by then; it is not when the HTTP client is.
 */
class NoteSharingService : public ZentAccount::SharingBackend
{
    Q_OBJECT

public:
    enum class Kind {
        Note = 0,
        Notebook = 1,
    };
    Q_ENUM(Kind)

    NoteSharingService(ZentAccount::ApiClient *api, NoteSharingService::Kind kind,
                       QObject *parent = nullptr);

    Kind kind() const { return m_kind; }

    void listMembers(const QString &itemId,
                     std::function<void(QList<ZentAccount::ShareMember>)> done) override;
    void shareWith(const QString &itemId, const QString &accountId, const QString &permission,
                   std::function<void(bool, QString)> done) override;
    void removeShare(const QString &itemId, const QString &shareId,
                     std::function<void(bool)> done) override;

    /// "/shares/notes/%1" or "/notebooks/%1/shares"; empty for an id that is not a UUID.
    QString listPath(const QString &itemId) const;
    /// "/shares/notes/%1" or "/notebooks/%1/share"; empty for an id that is not a UUID.
    QString createPath(const QString &itemId) const;
    /// "/shares/notes/%1/%2" or "/notebooks/%1/shares/%2"; empty unless both are UUIDs.
    QString removePath(const QString &itemId, const QString &shareId) const;

    /// The permission sent for a requested one: exactly "edit" or "view" stay, anything
    /// else asks for the lesser right, "view".
    static QString requestedPermission(const QString &permission);
    /// One share object of a list reply.
    static ZentAccount::ShareMember memberFromJson(const QJsonObject &share);

private:
    ZentAccount::ApiClient *m_api;
    Kind m_kind;
};
