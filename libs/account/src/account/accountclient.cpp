// SPDX-License-Identifier: MIT
#include <ZentAccount/accountclient.h>

#include "common/actionreply.h"
#include "common/jsonfields.h"
#include "common/pathsegment.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/clientconfig.h>
#include <ZentAccount/deviceinfo.h>
#include <ZentAccount/webauthhandler.h>

#include <QPointer>

namespace ZentAccount {

namespace {

// The one status that fetchGroup treats as an answer rather than a failure: a user in no group
// gets "loaded" together with an empty Group.
constexpr int NotFoundStatus = 404;

// A completion that hands over the record read from a successful reply, or
// the empty record after any failure.
template<typename Record>
ApiClient::JsonCallback recordReply(std::function<void(const Record &)> callback)
{
    // The HTTP status is ignored. Every failure, whatever its status, yields a default-constructed
    // Record, so the callback cannot tell a failed request from an empty answer. With no callback
    // the reply does nothing.
    return [callback = std::move(callback)](bool ok, int, const QJsonObject &reply) {
        if (callback)
            callback(ok ? Record::fromJson(reply) : Record());
    };
}

// What a change to the user's own group membership does once the server has
// agreed: the access token is refreshed, as its claims name the group, and
// the client emits groupChanged.
std::function<void()> membershipChanged(AccountClient *client)
{
    // The reply may come back after the client is deleted. The QPointer then reads null and the
    // completion does nothing.
    QPointer<AccountClient> self(client);
    return [self] {
        if (self) {
            // The refresh is asked for first and groupChanged is emitted after it. Both are
            // skipped once the client is gone.
            self->refreshTokenAndNotify();
            Q_EMIT self->groupChanged();
        }
    };
}

// Emits groupChanged once the server has agreed, unless the client is gone.
std::function<void()> groupChangedBy(AccountClient *client)
{
    QPointer<AccountClient> self(client);
    return [self] {
        if (self)
            Q_EMIT self->groupChanged();
    };
}

} // namespace

// Copies the app and portal settings out of config, so later edits to config do not reach this
// client. Every request method uses m_api without a null check, so api must not be null.
AccountClient::AccountClient(ApiClient *api, AuthClient *auth, const ClientConfig &config,
                             QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_auth(auth)
    , m_appId(config.appId)
    , m_appName(config.appName)
    , m_appVersion(config.appVersion)
    , m_accountPortalUrl(config.accountPortalUrl)
{}

AccountClient::~AccountClient() = default;

// Does nothing when no sign-in client is held. It passes an empty completion, so the refresh's
// outcome is not reported to this client.
void AccountClient::refreshTokenAndNotify()
{
    // A refused refresh token signs the user out inside the sign-in client;
    // any other failure keeps the session and the claims refresh later.
    if (m_auth)
        m_auth->refreshToken({});
}

void AccountClient::getProfile(std::function<void(const Profile &)> callback)
{
    m_api->get(QStringLiteral("/profile"), recordReply<Profile>(std::move(callback)));
}

void AccountClient::updateProfile(const UpdateProfileRequest &request,
                                  std::function<void(const Profile &)> callback)
{
    // Same path as getProfile, sent as PUT. The body holds only the members of request that carry
    // a value.
    m_api->put(QStringLiteral("/profile"), request.toJson(),
               recordReply<Profile>(std::move(callback)));
}

void AccountClient::deleteAccount(std::function<void(bool)> callback)
{
    m_api->del(QStringLiteral("/profile"), boolReply(std::move(callback)));
}

void AccountClient::recoverAccount(std::function<void(bool)> callback)
{
    m_api->post(QStringLiteral("/profile/recover"), {}, boolReply(std::move(callback)));
}

void AccountClient::getGroup(std::function<void(const Group &)> callback)
{
    // Drops the loaded flag, so a failed request and a user in no group both hand over a default
    // Group. Use fetchGroup to tell them apart.
    fetchGroup([callback = std::move(callback)](bool, const Group &group) {
        if (callback)
            callback(group);
    });
}

void AccountClient::fetchGroup(std::function<void(bool loaded, const Group &group)> callback)
{
    m_api->get(QStringLiteral("/group"),
               [callback = std::move(callback)](bool ok, int status, const QJsonObject &reply) {
                   if (!callback)
                       return;
                   // The service answers "not found" to a user who is in no group.
                   if (!ok && status == NotFoundStatus)
                       callback(true, Group());
                   else
                       callback(ok, ok ? Group::fromJson(reply) : Group());
               });
}

void AccountClient::updateGroup(const QString &name, std::function<void(bool)> callback)
{
    // A rename passes groupChangedBy, not membershipChanged, so no token refresh is asked for.
    m_api->put(QStringLiteral("/group"), QJsonObject{{QStringLiteral("name"), name}},
               boolReply(std::move(callback), groupChangedBy(this)));
}

void AccountClient::inviteByEmail(const QString &email,
                                  std::function<void(const GroupInvitation &)> callback)
{
    // Same endpoint as generateInviteCode. Only the "email" body differs; an empty body asks for a
    // code instead.
    m_api->post(QStringLiteral("/group/invite"), QJsonObject{{QStringLiteral("email"), email}},
                recordReply<GroupInvitation>(std::move(callback)));
}

void AccountClient::generateInviteCode(std::function<void(const GroupInvitation &)> callback)
{
    m_api->post(QStringLiteral("/group/invite"), {},
                recordReply<GroupInvitation>(std::move(callback)));
}

void AccountClient::revokeInvitation(const QString &invitationId, ActionCallback callback)
{
    // The completion is built before the id is checked so that acceptSegment gets it along with a
    // label naming this method. The DELETE is sent only when acceptSegment returns true.
    ApiClient::JsonCallback reply = actionReply(std::move(callback));
    if (acceptSegment(invitationId, this, "AccountClient::revokeInvitation", reply))
        m_api->del(QStringLiteral("/group/invitations/") + pathSegment(invitationId),
                   std::move(reply));
}

void AccountClient::joinGroup(const QString &inviteCode, std::function<void(bool)> callback)
{
    // The invite code goes into the path, not the body. The completion carries membershipChanged
    // because the user's own membership changes, which the token's claims reflect.
    ApiClient::JsonCallback reply = boolReply(std::move(callback), membershipChanged(this));
    if (acceptSegment(inviteCode, this, "AccountClient::joinGroup", reply))
        m_api->post(QStringLiteral("/group/join/") + pathSegment(inviteCode), {}, std::move(reply));
}

void AccountClient::joinGroupByEmail(std::function<void(bool)> callback)
{
    // No body is sent. It gets the same token refresh and groupChanged follow-up as joinGroup.
    m_api->post(QStringLiteral("/group/join/email"), {},
                boolReply(std::move(callback), membershipChanged(this)));
}

void AccountClient::removeMember(const QString &accountId, ActionCallback callback)
{
    // Removing someone else changes only the group, so only groupChanged follows, with no token
    // refresh.
    ApiClient::JsonCallback reply = actionReply(std::move(callback), groupChangedBy(this));
    if (acceptSegment(accountId, this, "AccountClient::removeMember", reply))
        m_api->del(QStringLiteral("/group/members/") + pathSegment(accountId), std::move(reply));
}

void AccountClient::leaveGroup(ActionCallback callback)
{
    // Leaving changes the user's own membership, hence membershipChanged and its token refresh.
    m_api->post(QStringLiteral("/group/leave"), {},
                actionReply(std::move(callback), membershipChanged(this)));
}

void AccountClient::transferOwnership(const QString &accountId)
{
    // The caller gets no completion. A success shows only through groupChanged.
    ApiClient::JsonCallback reply = actionReply({}, groupChangedBy(this));
    if (acceptSegment(accountId, this, "AccountClient::transferOwnership", reply))
        m_api->post(QStringLiteral("/group/transfer/") + pathSegment(accountId), {},
                    std::move(reply));
}

void AccountClient::registerDevice()
{
    // app_id and app_version come from the config copied at construction. The device values are
    // read from DeviceInfo on each call.
    const QJsonObject body{{QStringLiteral("device_name"), DeviceInfo::deviceName()},
                           {QStringLiteral("platform"), DeviceInfo::platform()},
                           {QStringLiteral("app_id"), m_appId},
                           {QStringLiteral("app_version"), m_appVersion},
                           {QStringLiteral("device_fingerprint"), DeviceInfo::fingerprint()}};
    // The empty completion means the outcome of the registration is reported to nobody.
    m_api->post(QStringLiteral("/devices/register"), body, {});
}

void AccountClient::getDevices(std::function<void(const QList<Device> &)> callback)
{
    // Drops the loaded flag, so a failure and a user with no devices both give an empty list.
    fetchDevices([callback = std::move(callback)](bool, const QList<Device> &devices) {
        if (callback)
            callback(devices);
    });
}

void AccountClient::fetchDevices(
    std::function<void(bool loaded, const QList<Device> &devices)> callback)
{
    m_api->get(QStringLiteral("/devices"),
               [callback = std::move(callback)](bool ok, int, const QJsonObject &reply) {
                   // The list is read from the reply's "devices" key only on success. Otherwise an
                   // empty list goes with ok false.
                   if (callback)
                       callback(ok, ok ? JsonFields::list<Device>(reply, QStringLiteral("devices"))
                                       : QList<Device>());
               });
}

void AccountClient::removeDevice(const QString &deviceId, ActionCallback callback)
{
    ApiClient::JsonCallback reply = actionReply(std::move(callback));
    if (acceptSegment(deviceId, this, "AccountClient::removeDevice", reply))
        m_api->del(QStringLiteral("/devices/") + pathSegment(deviceId), std::move(reply));
}

void AccountClient::requestExport(std::function<void(const DataExport &)> callback)
{
    // Both export calls hand over a default DataExport after any failure, through recordReply.
    m_api->post(QStringLiteral("/data/export"), {}, recordReply<DataExport>(std::move(callback)));
}

void AccountClient::getExportStatus(const QString &exportId,
                                    std::function<void(const DataExport &)> callback)
{
    ApiClient::JsonCallback reply = recordReply<DataExport>(std::move(callback));
    if (acceptSegment(exportId, this, "AccountClient::getExportStatus", reply))
        m_api->get(QStringLiteral("/data/export/") + pathSegment(exportId), std::move(reply));
}

void AccountClient::showAccountPortal(const QString &path)
{
    // Without a configured portal address nothing is opened.
    if (m_accountPortalUrl.isEmpty())
        return;
    QString address = m_accountPortalUrl;
    // Exactly one slash joins the two parts. For example, portal "P/" with path "settings" or
    // "/settings" gives "P/settings", and an empty path opens "P/" unchanged.
    if (!path.isEmpty()) {
        if (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        if (!path.startsWith(QLatin1Char('/')))
            address += QLatin1Char('/');
        address += path;
    }
    // Whether a browser started is not checked or reported.
    WebAuthHandler::openInBrowser(QUrl(address, QUrl::TolerantMode));
}

} // namespace ZentAccount
