// SPDX-License-Identifier: MIT
// The service behind the fake account server: its browser pages, the
// authentication API and the account API, answered from the server's state.
#include "fakeaccountserver.h"

#include "testtokens.h"

#include <QJsonDocument>
#include <QUrl>

#include <utility>

namespace AccountTest {

namespace {

// The last segment of the request's path, decoded: the id an endpoint acts on.
QString lastSegment(const RecordedRequest &request)
{
    // Takes everything after the last '/' of the raw path and percent-decodes it, so
    // "/users/me/sessions/s-2" gives "s-2"; a path with no '/' gives the whole path, since
    // lastIndexOf returns -1 and mid(0) keeps it all.
    return QUrl::fromPercentEncoding(request.rawPath.mid(request.rawPath.lastIndexOf('/') + 1));
}

// Removes the objects whose `key` holds `id`; true when there was one.
bool removeById(QJsonArray &array, const QString &key, const QString &id)
{
    bool removed = false;
    // Walks from the end so that removeAt never shifts an entry still to be checked; every
    // matching object is removed, not just the first.
    for (qsizetype i = array.size() - 1; i >= 0; --i) {
        if (array.at(i).toObject().value(key).toString() == id) {
            array.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

} // namespace

bool FakeAccountServer::removeFromGroup(const QString &listKey, const QString &idKey,
                                        const QString &id)
{
    // The group hands back a copy of the array, so the edited list has to be inserted again;
    // nothing is written back when no entry matched.
    QJsonArray list = m_group.value(listKey).toArray();
    if (!removeById(list, idKey, id))
        return false;
    m_group.insert(listKey, list);
    return true;
}

bool FakeAccountServer::isAuthorized(const RecordedRequest &request) const
{
    // A token passes only if this server issued it and it has not been removed by logout, and only
    // if its payload has not yet expired.
    const QString token = request.bearerToken();
    if (!m_accessTokens.contains(token))
        return false;
    // The payload is the second dot-separated part of the token, base64url-decoded and parsed as
    // JSON; a token without that part, or with bad JSON, gives an empty object.
    const QJsonObject payload =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(),
                                   QByteArray::Base64UrlEncoding))
            .object();
    // A missing "exp" reads as 0, so such a token is never authorized; the comparison is strict,
    // so a token whose exp equals the current second is already refused.
    return payload.value(QLatin1String("exp")).toInteger() > QDateTime::currentSecsSinceEpoch();
}

QJsonObject FakeAccountServer::userJson() const
{
    // The display name comes from m_displayName, which the register and PATCH /users/me routes
    // change.
    return {{QStringLiteral("id"), userId()},
            {QStringLiteral("email"), userEmail()},
            {QStringLiteral("display_name"), m_displayName},
            {QStringLiteral("username"), QStringLiteral("ada")},
            {QStringLiteral("avatar_url"), QStringLiteral("https://example.com/ada.png")},
            {QStringLiteral("created_at"), QStringLiteral("2024-03-01T09:30:00Z")}};
}

QJsonObject FakeAccountServer::tokenReply(const Tokens &tokens) const
{
    // expires_in reports m_accessLifetime, and the user object goes along so that a client learns
    // who signed in together with the tokens.
    return {{QStringLiteral("access_token"), tokens.access},
            {QStringLiteral("refresh_token"), tokens.refresh},
            {QStringLiteral("token_type"), QStringLiteral("Bearer")},
            {QStringLiteral("expires_in"), m_accessLifetime},
            {QStringLiteral("user"), userJson()}};
}

FakeReply FakeAccountServer::browserSignIn(const RecordedRequest &request) const
{
    // The user signs in on the page; the server sends the browser back to the
    // application's listener with the tokens in the query.
    auto *self = const_cast<FakeAccountServer *>(this);
    // issueTokens is not const, so this const page handler reaches it through the cast pointer.
    const Tokens tokens = self->issueTokens();
    QUrl target(request.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), tokens.access);
    query.addQueryItem(QStringLiteral("refresh_token"), tokens.refresh);
    if (request.query.hasQueryItem(QStringLiteral("state")))
        query.addQueryItem(QStringLiteral("state"),
                           request.query.queryItemValue(QStringLiteral("state")));
    target.setQuery(query);
    return FakeReply::redirect(302, target.toEncoded());
}

void FakeAccountServer::installRoutes()
{
    const auto auth = [](const char *path) {
        return authPath(QLatin1String(path));
    };
    const auto account = [](const char *path) {
        return accountPath(QLatin1String(path));
    };
    const auto unauthorized = [] {
        return FakeReply::error(401, QStringLiteral("unauthorized"),
                                QStringLiteral("Sign in first"));
    };
    // Wraps a handler of an endpoint that needs a valid bearer token.
    const auto guarded = [this, unauthorized](Handler handler) -> Handler {
        return [this, unauthorized, handler](const RecordedRequest &request) {
            // The check runs on every request, so a token that expires or is logged out between
            // two calls gets a 401 on the second.
            return isAuthorized(request) ? handler(request) : unauthorized();
        };
    };

    // Browser pages.
    const QString realm = QLatin1String(Realm);
    // All three pages, including the authorize page of any provider matched by the wildcard, sign
    // the user in at once without showing a form.
    for (const QString &page : {QStringLiteral("/%1/account/login").arg(realm),
                                QStringLiteral("/%1/account/register").arg(realm),
                                QStringLiteral("/%1/auth/oauth/*/authorize").arg(realm)}) {
        addRoute("GET", page,
                 [this](const RecordedRequest &request) { return browserSignIn(request); });
    }

    // Authentication API.
    addRoute("POST", auth("/auth/login"), [this](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        // Both the identifier and the password must match the one known user; either mismatch
        // gives the same 401.
        if (body.value(QLatin1String("password")).toString() != userPassword() ||
            body.value(QLatin1String("identifier")).toString() != userEmail()) {
            return FakeReply::error(401, QStringLiteral("invalid_credentials"),
                                    QStringLiteral("Wrong e-mail address or password"));
        }
        // No tokens are issued here; the client has to post this mfa_token with the code to
        // /auth/mfa/verify, which issues them.
        if (m_mfaRequired) {
            return FakeReply::json(200, {{QStringLiteral("requires_mfa"), true},
                                         {QStringLiteral("mfa_token"), mfaToken()}});
        }
        return FakeReply::json(200, tokenReply(issueTokens()));
    });
    addRoute("POST", auth("/auth/register"), [this](const RecordedRequest &request) {
        // When verification is required, the reply carries no tokens and the display name in the
        // body is ignored.
        if (m_requireVerification)
            return FakeReply::json(201, {{QStringLiteral("require_verification"), true}});
        const QString name = request.json().value(QLatin1String("display_name")).toString();
        // An empty or absent name keeps the current display name.
        if (!name.isEmpty())
            m_displayName = name;
        return FakeReply::json(201, tokenReply(issueTokens()));
    });
    addRoute("POST", auth("/auth/mfa/verify"), [this](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        if (body.value(QLatin1String("mfa_token")).toString() != mfaToken() ||
            body.value(QLatin1String("code")).toString() != mfaCode()) {
            return FakeReply::error(401, QStringLiteral("invalid_code"),
                                    QStringLiteral("Wrong code"));
        }
        return FakeReply::json(200, tokenReply(issueTokens()));
    });
    // The send-code and password-reset routes accept any body and change no state.
    addRoute("POST", auth("/auth/mfa/send-code"),
             [](const RecordedRequest &) { return FakeReply::empty(204); });
    addRoute("POST", auth("/auth/password-reset/request"),
             [](const RecordedRequest &) { return FakeReply::json(202, {}); });
    addRoute("POST", auth("/auth/token/refresh"), [this](const RecordedRequest &request) {
        const QString refresh = request.json().value(QLatin1String("refresh_token")).toString();
        // Only a refresh token that is in m_refreshTokens can be exchanged; anything else gets
        // invalid_grant.
        if (!m_refreshTokens.contains(refresh)) {
            return FakeReply::error(401, QStringLiteral("invalid_grant"),
                                    QStringLiteral("Refresh token is not valid"));
        }
        Tokens tokens = issueTokens();
        // With rotation, the refresh token that was sent stops working and the fresh one is
        // returned; without it, the fresh one is dropped from the set and left out of the reply,
        // so the client keeps using the token it sent, which stays valid.
        if (m_rotateRefresh) {
            m_refreshTokens.remove(refresh);
        } else {
            m_refreshTokens.remove(tokens.refresh);
            tokens.refresh.clear();
        }
        QJsonObject reply = tokenReply(tokens);
        if (tokens.refresh.isEmpty())
            reply.remove(QStringLiteral("refresh_token"));
        return FakeReply::json(200, reply);
    });
    addRoute("POST", auth("/auth/logout"), [this](const RecordedRequest &request) {
        // Only the access token is revoked, and refresh tokens stay valid; the route is not
        // guarded, so an unknown or missing token still gets 204.
        m_accessTokens.remove(request.bearerToken());
        return FakeReply::empty(204);
    });
    addRoute("GET", auth("/users/me"),
             guarded([this](const RecordedRequest &) { return FakeReply::json(200, userJson()); }));
    addRoute("PATCH", auth("/users/me"), guarded([this](const RecordedRequest &request) {
                 // The name is taken as sent; a body without display_name sets it to an empty
                 // string.
                 m_displayName = request.json().value(QLatin1String("display_name")).toString();
                 return FakeReply::json(200, userJson());
             }));
    addRoute("POST", auth("/users/me/password"), guarded([](const RecordedRequest &request) {
                 // Only the current password is checked; the new one is not stored, so login still
                 // compares against userPassword() afterwards.
                 if (request.json().value(QLatin1String("current_password")).toString() !=
                     userPassword()) {
                     return FakeReply::error(400, QStringLiteral("invalid_input"),
                                             QStringLiteral("Current password is wrong"));
                 }
                 return FakeReply::empty(204);
             }));
    // The sessions are set again each time installRoutes runs; s-1 is the current one, and
    // deleting an id a second time gives 404.
    m_sessions = QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("s-1")},
                    {QStringLiteral("user_agent"), QStringLiteral("Notes/1.0.2")},
                    {QStringLiteral("ip_address"), QStringLiteral("192.0.2.10")},
                    {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:00:00Z")},
                    {QStringLiteral("last_active_at"), QStringLiteral("2024-05-02T08:00:00Z")},
                    {QStringLiteral("is_current"), true}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("s-2")},
                    {QStringLiteral("user_agent"), QStringLiteral("Browser")},
                    {QStringLiteral("ip_address"), QStringLiteral("198.51.100.7")},
                    {QStringLiteral("is_current"), false}}};
    addRoute("GET", auth("/users/me/sessions"), guarded([this](const RecordedRequest &) {
                 return FakeReply::json(200, {{QStringLiteral("sessions"), m_sessions}});
             }));
    addRoute("DELETE", auth("/users/me/sessions/*"),
             guarded([this](const RecordedRequest &request) {
                 return removeById(m_sessions, QStringLiteral("id"), lastSegment(request))
                            ? FakeReply::empty(204)
                            : FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("No such session"));
             }));
    // The provider list needs no token and always holds the one provider.
    addRoute("GET", auth("/auth/oauth/providers"), [](const RecordedRequest &) {
        return FakeReply::json(
            200,
            {{QStringLiteral("providers"),
              QJsonArray{QJsonObject{
                  {QStringLiteral("slug"), QStringLiteral("github")},
                  {QStringLiteral("display_name"), QStringLiteral("GitHub")},
                  {QStringLiteral("icon_url"), QStringLiteral("https://example.com/gh.svg")}}}}});
    });

    // Account API.
    addRoute("GET", account("/profile"), guarded([this](const RecordedRequest &) {
                 QJsonObject profile{
                     {QStringLiteral("id"), QStringLiteral("acc-1")},
                     {QStringLiteral("email"), userEmail()},
                     {QStringLiteral("display_name"), m_displayName},
                     {QStringLiteral("language"), QStringLiteral("en")},
                     {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")},
                     {QStringLiteral("status"), QStringLiteral("active")},
                     {QStringLiteral("created_at"), QStringLiteral("2024-03-01T09:30:00Z")}};
                 // The group part appears only while the user is in a group; member_count is the
                 // length of the group's members array, 0 right after a join because joining sets
                 // no members.
                 if (!m_group.isEmpty()) {
                     profile.insert(
                         QStringLiteral("group"),
                         QJsonObject{{QStringLiteral("id"), m_group.value(QLatin1String("id"))},
                                     {QStringLiteral("name"), m_group.value(QLatin1String("name"))},
                                     {QStringLiteral("role"), m_znt.value(QLatin1String("role"))},
                                     {QStringLiteral("member_count"),
                                      m_group.value(QLatin1String("members")).toArray().size()}});
                 }
                 return FakeReply::json(200, profile);
             }));
    addRoute("PUT", account("/profile"), guarded([](const RecordedRequest &request) {
                 // The body is echoed with the id forced to acc-1; nothing is stored, so the next
                 // GET still shows the server's own values.
                 QJsonObject profile = request.json();
                 profile.insert(QStringLiteral("id"), QStringLiteral("acc-1"));
                 return FakeReply::json(200, profile);
             }));
    addRoute("DELETE", account("/profile"), guarded([this](const RecordedRequest &) {
                 // Deletion is only flagged; the token stays valid and later calls still succeed.
                 m_deletionScheduled = true;
                 return FakeReply::empty(204);
             }));
    addRoute("POST", account("/profile/recover"),
             guarded([](const RecordedRequest &) { return FakeReply::json(200, {}); }));
    addRoute("GET", account("/group"), guarded([this](const RecordedRequest &) {
                 if (m_group.isEmpty())
                     return FakeReply::error(404, QStringLiteral("not_found"),
                                             QStringLiteral("Not in a group"));
                 return FakeReply::json(200, m_group);
             }));
    addRoute("PUT", account("/group"), guarded([this](const RecordedRequest &request) {
                 m_group.insert(QStringLiteral("name"),
                                request.json().value(QLatin1String("name")));
                 return FakeReply::json(200, m_group);
             }));
    addRoute("POST", account("/group/invite"), guarded([this](const RecordedRequest &request) {
                 const QString email = request.json().value(QLatin1String("email")).toString();
                 // The counter is incremented before use, so the first invitation is inv-1;
                 // leaving the group does not reset it.
                 QJsonObject invitation{
                     {QStringLiteral("id"), QStringLiteral("inv-%1").arg(++m_invitations)},
                     {QStringLiteral("status"), QStringLiteral("pending")},
                     {QStringLiteral("expires_at"), QStringLiteral("2030-01-01T00:00:00Z")}};
                 if (email.isEmpty())
                     invitation.insert(QStringLiteral("invite_code"), inviteCode());
                 else
                     invitation.insert(QStringLiteral("invited_email"), email);
                 // Outside a group the invitation is still answered with 201 but is not recorded,
                 // so deleting it later gives 404.
                 if (!m_group.isEmpty()) {
                     QJsonArray pending =
                         m_group.value(QLatin1String("pending_invitations")).toArray();
                     pending.append(invitation);
                     m_group.insert(QStringLiteral("pending_invitations"), pending);
                 }
                 return FakeReply::json(201, invitation);
             }));
    addRoute("DELETE", account("/group/invitations/*"),
             guarded([this](const RecordedRequest &request) {
                 return removeFromGroup(QStringLiteral("pending_invitations"), QStringLiteral("id"),
                                        lastSegment(request))
                            ? FakeReply::empty(204)
                            : FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("No such invitation"));
             }));
    addRoute("POST", account("/group/join/email"), guarded([](const RecordedRequest &) {
                 // Joining by e-mail always fails, whatever the body holds.
                 return FakeReply::error(404, QStringLiteral("not_found"),
                                         QStringLiteral("No invitation for this address"));
             }));
    addRoute("POST", account("/group/join/*"), guarded([this](const RecordedRequest &request) {
                 // Only an exact match of the path's last section with inviteCode() joins; a match
                 // replaces any current group with g-1 "Family" and sets the claims to that group
                 // with the member role.
                 if (request.path.section(QLatin1Char('/'), -1) != inviteCode())
                     return FakeReply::error(404, QStringLiteral("not_found"),
                                             QStringLiteral("Unknown invitation"));
                 m_group = {{QStringLiteral("id"), QStringLiteral("g-1")},
                            {QStringLiteral("name"), QStringLiteral("Family")}};
                 setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
                 return FakeReply::json(200, {});
             }));
    addRoute("DELETE", account("/group/members/*"), guarded([this](const RecordedRequest &request) {
                 return removeFromGroup(QStringLiteral("members"), QStringLiteral("account_id"),
                                        lastSegment(request))
                            ? FakeReply::empty(204)
                            : FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("No such member"));
             }));
    addRoute("POST", account("/group/leave"), guarded([this](const RecordedRequest &) {
                 // Leaving clears both the group and the claims, so GET /group answers 404
                 // afterwards.
                 m_group = {};
                 setClaims({}, {});
                 return FakeReply::empty(204);
             }));
    // A transfer is accepted but changes no state.
    addRoute("POST", account("/group/transfer/*"),
             guarded([](const RecordedRequest &) { return FakeReply::empty(204); }));
    addRoute("POST", account("/devices/register"), guarded([this](const RecordedRequest &request) {
                 QJsonObject device = request.json();
                 // Ids count from the list's current size, so the first device registered is
                 // dev-1.
                 device.insert(QStringLiteral("id"),
                               QStringLiteral("dev-%1").arg(m_devices.size() + 1));
                 m_devices.append(device);
                 return FakeReply::json(201, device);
             }));
    addRoute("GET", account("/devices"), guarded([this](const RecordedRequest &) {
                 return FakeReply::json(200, {{QStringLiteral("devices"), m_devices}});
             }));
    addRoute("DELETE", account("/devices/*"), guarded([this](const RecordedRequest &request) {
                 return removeById(m_devices, QStringLiteral("id"), lastSegment(request))
                            ? FakeReply::empty(204)
                            : FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("No such device"));
             }));
    addRoute("POST", account("/data/export"), guarded([](const RecordedRequest &) {
                 return FakeReply::json(202, {{QStringLiteral("id"), QStringLiteral("exp-1")},
                                              {QStringLiteral("status"), QStringLiteral("pending")},
                                              {QStringLiteral("requested_at"),
                                               QStringLiteral("2024-06-01T10:00:00Z")}});
             }));
    addRoute("GET", account("/data/export/*"), guarded([](const RecordedRequest &request) {
                 // The id is echoed from the path, and the export always reports itself completed,
                 // whether or not one was requested.
                 return FakeReply::json(
                     200, {{QStringLiteral("id"), request.path.section(QLatin1Char('/'), -1)},
                           {QStringLiteral("status"), QStringLiteral("completed")},
                           {QStringLiteral("requested_at"), QStringLiteral("2024-06-01T10:00:00Z")},
                           {QStringLiteral("completed_at"), QStringLiteral("2024-06-01T10:05:00Z")},
                           {QStringLiteral("expires_at"), QStringLiteral("2024-06-08T10:05:00Z")},
                           {QStringLiteral("download_url"),
                            QStringLiteral("https://example.com/export.zip")}});
             }));
}

} // namespace AccountTest
