// SPDX-License-Identifier: MIT
#include "sampleaccountdata.h"

namespace AccountTest {

namespace {

QString isoSecondsAgo(const QDateTime &nowUtc, qint64 seconds)
{
    // Times are relative to the given moment, so a test that passes a fixed time gets fixed
    // strings. For example, 90 * 60 gives the instant one and a half hours before nowUtc, in ISO
    // 8601 form.
    return nowUtc.addSecs(-seconds).toString(Qt::ISODate);
}

} // namespace

QJsonObject sampleGroup()
{
    // The members cover the cases a page must handle. One has no display_name, and one has markup
    // and an ampersand in its name. One invitation names an email address, while the other carries
    // only an invite code.
    return {
        {"id", "g-1"},
        {"name", "The Lovelaces"},
        {"members",
         QJsonArray{QJsonObject{{"account_id", "acc-1"},
                                {"display_name", "Ada Lovelace"},
                                {"email", "ada@example.com"},
                                {"role", "owner"}},
                    QJsonObject{{"account_id", "acc-2"},
                                {"display_name", "Charles Babbage"},
                                {"email", "charles@example.com"},
                                {"role", "member"}},
                    QJsonObject{
                        {"account_id", "acc-3"}, {"email", "mary@example.com"}, {"role", "member"}},
                    QJsonObject{{"account_id", "acc-4"},
                                {"display_name", "<b>Bold</b> & Co"},
                                {"email", "markup@example.com"},
                                {"role", "member"}}}},
        {"pending_invitations",
         QJsonArray{
             QJsonObject{
                 {"id", "inv-a"}, {"invited_email", "grace@example.com"}, {"status", "pending"}},
             QJsonObject{{"id", "inv-b"}, {"invite_code", "K7Q-2MX"}, {"status", "pending"}}}}};
}

QJsonArray sampleDevices(const QDateTime &nowUtc)
{
    // dev-2 has only an id and a platform, so it has no name, version or sync time to show. The
    // other two last synced 90 minutes and 3 days before nowUtc.
    return {QJsonObject{{"id", "dev-1"},
                        {"device_name", "Ada's laptop"},
                        {"platform", "Linux"},
                        {"app_version", "1.0.2"},
                        {"last_sync_at", isoSecondsAgo(nowUtc, 90 * 60)}},
            QJsonObject{{"id", "dev-2"}, {"platform", "macOS"}},
            QJsonObject{{"id", "dev-3"},
                        {"device_name", "Study desktop"},
                        {"platform", "Windows"},
                        {"app_version", "1.0.1"},
                        {"last_sync_at", isoSecondsAgo(nowUtc, 3 * 86400)}}};
}

QJsonArray sampleSessions(const QDateTime &nowUtc)
{
    // s-1 is the current session, active 10 seconds ago, and s-2 was active two hours ago with a
    // long browser user agent. s-3 has no user agent, address or activity time.
    return {QJsonObject{{"id", "s-1"},
                        {"user_agent", "Notes/1.0.2 (Linux)"},
                        {"ip_address", "192.0.2.10"},
                        {"last_active_at", isoSecondsAgo(nowUtc, 10)},
                        {"is_current", true}},
            QJsonObject{{"id", "s-2"},
                        {"user_agent", "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 "
                                       "Firefox/115.0"},
                        {"ip_address", "198.51.100.7"},
                        {"last_active_at", isoSecondsAgo(nowUtc, 2 * 3600)},
                        {"is_current", false}},
            QJsonObject{{"id", "s-3"}, {"is_current", false}}};
}

} // namespace AccountTest
