// SPDX-License-Identifier: MIT
#include <ZentAccount/accountclient.h>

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

// A completion that hands over the record read from a successful reply, or
// the empty record after any failure.
template<typename Record>
ApiClient::JsonCallback recordReply(std::function<void(const Record &)> callback)
{
    return [callback = std::move(callback)](bool ok, int, const QJsonObject &reply) {
        if (callback)
            callback(ok ? Record::fromJson(reply) : Record());
    };
}

// The completion of a change to the user's own group membership: on success
// the access token is refreshed, as its claims name the group, and the client
// emits groupChanged; `callback` (when given) gets the outcome either way.
ApiClient::JsonCallback membershipReply(AccountClient *client,
                                        std::function<void(bool)> callback = {})
{
    QPointer<AccountClient> self(client);
    return [self, callback = std::move(callback)](bool ok, int, const QJsonObject &) {
        if (ok && self) {
            self->refreshTokenAndNotify();
            Q_EMIT self->groupChanged();
        }
        if (callback)
            callback(ok);
    };
}

} // namespace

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
    m_api->put(QStringLiteral("/profile"), request.toJson(),
               recordReply<Profile>(std::move(callback)));
}

void AccountClient::deleteAccount(std::function<void(bool)> callback)
{
    m_api->del(QStringLiteral("/profile"), [callback](bool ok, int, const QJsonObject &) {
        if (callback)
            callback(ok);
    });
}

void AccountClient::recoverAccount(std::function<void(bool)> callback)
{
    m_api->post(QStringLiteral("/profile/recover"), {},
                [callback](bool ok, int, const QJsonObject &) {
                    if (callback)
                        callback(ok);
                });
}

void AccountClient::getGroup(std::function<void(const Group &)> callback)
{
    m_api->get(QStringLiteral("/group"), recordReply<Group>(std::move(callback)));
}

void AccountClient::updateGroup(const QString &name, std::function<void(bool)> callback)
{
    QPointer<AccountClient> self(this);
    m_api->put(QStringLiteral("/group"), QJsonObject{{QStringLiteral("name"), name}},
               [self, callback](bool ok, int, const QJsonObject &) {
                   if (ok && self)
                       Q_EMIT self->groupChanged();
                   if (callback)
                       callback(ok);
               });
}

void AccountClient::inviteByEmail(const QString &email,
                                  std::function<void(const GroupInvitation &)> callback)
{
    m_api->post(QStringLiteral("/group/invite"), QJsonObject{{QStringLiteral("email"), email}},
                recordReply<GroupInvitation>(std::move(callback)));
}

void AccountClient::generateInviteCode(std::function<void(const GroupInvitation &)> callback)
{
    m_api->post(QStringLiteral("/group/invite"), {},
                recordReply<GroupInvitation>(std::move(callback)));
}

void AccountClient::revokeInvitation(const QString &invitationId)
{
    m_api->del(QStringLiteral("/group/invitations/") + pathSegment(invitationId), {});
}

void AccountClient::joinGroup(const QString &inviteCode, std::function<void(bool)> callback)
{
    m_api->post(QStringLiteral("/group/join/") + pathSegment(inviteCode), {},
                membershipReply(this, std::move(callback)));
}

void AccountClient::joinGroupByEmail(std::function<void(bool)> callback)
{
    m_api->post(QStringLiteral("/group/join/email"), {},
                membershipReply(this, std::move(callback)));
}

void AccountClient::removeMember(const QString &accountId)
{
    QPointer<AccountClient> self(this);
    m_api->del(QStringLiteral("/group/members/") + pathSegment(accountId),
               [self](bool ok, int, const QJsonObject &) {
                   if (ok && self)
                       Q_EMIT self->groupChanged();
               });
}

void AccountClient::leaveGroup()
{
    m_api->post(QStringLiteral("/group/leave"), {}, membershipReply(this));
}

void AccountClient::transferOwnership(const QString &accountId)
{
    QPointer<AccountClient> self(this);
    m_api->post(QStringLiteral("/group/transfer/") + pathSegment(accountId), {},
                [self](bool ok, int, const QJsonObject &) {
                    if (ok && self)
                        Q_EMIT self->groupChanged();
                });
}

void AccountClient::registerDevice()
{
    const QJsonObject body{{QStringLiteral("device_name"), DeviceInfo::deviceName()},
                           {QStringLiteral("platform"), DeviceInfo::platform()},
                           {QStringLiteral("app_id"), m_appId},
                           {QStringLiteral("app_version"), m_appVersion},
                           {QStringLiteral("device_fingerprint"), DeviceInfo::fingerprint()}};
    m_api->post(QStringLiteral("/devices/register"), body, {});
}

void AccountClient::getDevices(std::function<void(const QList<Device> &)> callback)
{
    m_api->get(QStringLiteral("/devices"), [callback](bool ok, int, const QJsonObject &reply) {
        if (callback)
            callback(ok ? JsonFields::list<Device>(reply, QStringLiteral("devices"))
                        : QList<Device>());
    });
}

void AccountClient::removeDevice(const QString &deviceId)
{
    m_api->del(QStringLiteral("/devices/") + pathSegment(deviceId), {});
}

void AccountClient::requestExport(std::function<void(const DataExport &)> callback)
{
    m_api->post(QStringLiteral("/data/export"), {}, recordReply<DataExport>(std::move(callback)));
}

void AccountClient::getExportStatus(const QString &exportId,
                                    std::function<void(const DataExport &)> callback)
{
    m_api->get(QStringLiteral("/data/export/") + pathSegment(exportId),
               recordReply<DataExport>(std::move(callback)));
}

void AccountClient::showAccountPortal(const QString &path)
{
    if (m_accountPortalUrl.isEmpty())
        return;
    QString address = m_accountPortalUrl;
    if (!path.isEmpty()) {
        if (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        if (!path.startsWith(QLatin1Char('/')))
            address += QLatin1Char('/');
        address += path;
    }
    WebAuthHandler::openInBrowser(QUrl(address, QUrl::TolerantMode));
}

} // namespace ZentAccount
