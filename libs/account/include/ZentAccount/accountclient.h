// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/actioncallback.h>
#include <ZentAccount/dataexport.h>
#include <ZentAccount/device.h>
#include <ZentAccount/group.h>
#include <ZentAccount/groupinvitation.h>
#include <ZentAccount/profile.h>
#include <ZentAccount/updateprofilerequest.h>
#include <ZentAccount/zentaccount_export.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace ZentAccount {

class ApiClient;
class AuthClient;
struct ClientConfig;

/**
 * The account REST client: profile, account deletion, the family group with
 * its members and invitations, devices and data export. A caller learns only
 * success or failure: a bool, a record whose id is empty, or an empty list.
 *
 * Joining or leaving a group changes the group claims of the access token, so
 * those operations ask for fresh tokens once they succeed.
 *
 * An id or code that goes into the path must be one segment: an empty text,
 * "." or ".." is refused without a request, and the completion reports a
 * failure from the event loop.
 */
class ZENTACCOUNT_EXPORT AccountClient : public QObject
{
    Q_OBJECT

public:
    AccountClient(ApiClient *api, AuthClient *auth, const ClientConfig &config,
                  QObject *parent = nullptr);
    ~AccountClient() override;

    void getProfile(std::function<void(const Profile &)> callback);
    void updateProfile(const UpdateProfileRequest &request,
                       std::function<void(const Profile &)> callback);
    void deleteAccount(std::function<void(bool)> callback);
    void recoverAccount(std::function<void(bool)> callback);

    void getGroup(std::function<void(const Group &)> callback);
    /**
     * As getGroup, telling a group that could not be read from no group at
     * all: `loaded` is false when the request failed (no answer, a server
     * error, a refusal); a user in no group gets true and an empty group.
     */
    void fetchGroup(std::function<void(bool loaded, const Group &group)> callback);
    void updateGroup(const QString &name, std::function<void(bool)> callback);
    void inviteByEmail(const QString &email, std::function<void(const GroupInvitation &)> callback);
    void generateInviteCode(std::function<void(const GroupInvitation &)> callback);
    void revokeInvitation(const QString &invitationId, ActionCallback callback = {});
    void joinGroup(const QString &inviteCode, std::function<void(bool)> callback);
    void joinGroupByEmail(std::function<void(bool)> callback);
    void removeMember(const QString &accountId, ActionCallback callback = {});
    void leaveGroup(ActionCallback callback = {});
    void transferOwnership(const QString &accountId);

    void registerDevice();
    void getDevices(std::function<void(const QList<Device> &)> callback);
    /** As getDevices; `loaded` is false when the list could not be read. */
    void fetchDevices(std::function<void(bool loaded, const QList<Device> &devices)> callback);
    void removeDevice(const QString &deviceId, ActionCallback callback = {});

    void requestExport(std::function<void(const DataExport &)> callback);
    void getExportStatus(const QString &exportId, std::function<void(const DataExport &)> callback);

    /** Opens the account web portal in the browser, at `path` below it when given. */
    void showAccountPortal(const QString &path = QString());

    /** Asks for fresh tokens after a change of membership. */
    void refreshTokenAndNotify();

Q_SIGNALS:
    /** A group change made through this client succeeded. */
    void groupChanged();

private:
    ApiClient *m_api = nullptr;
    AuthClient *m_auth = nullptr;
    QString m_appId;
    QString m_appName;
    QString m_appVersion;
    QString m_accountPortalUrl;
};

} // namespace ZentAccount
