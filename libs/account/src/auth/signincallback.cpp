// SPDX-License-Identifier: MIT
#include "auth/signincallback.h"

#include <QUrlQuery>

namespace ZentAccount {

namespace {

// Decodes fully, so percent-escapes in a token or message come back as plain characters.
QString valueOf(const QUrlQuery &query, const char *key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

QString errorIn(const QUrlQuery &query)
{
    // error_description wins over error. Both are trimmed, so a blank description falls back to
    // error.
    const QString description = valueOf(query, "error_description").trimmed();
    return description.isEmpty() ? valueOf(query, "error").trimmed() : description;
}

} // namespace

SignInCallback SignInCallback::read(const QUrl &url)
{
    // The fragment is taken still encoded, so decoding happens only once, in valueOf.
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(url);
    SignInCallback callback;
    callback.accessToken = valueOf(fragment, "access_token");
    callback.refreshToken = valueOf(fragment, "refresh_token");
    // The query is read only when the fragment has no access token. Both tokens then come from the
    // same place and are never mixed.
    if (callback.accessToken.isEmpty()) {
        callback.accessToken = valueOf(query, "access_token");
        callback.refreshToken = valueOf(query, "refresh_token");
    }
    // The error is read apart from the tokens, again fragment first, so a redirect can carry both.
    callback.error = errorIn(fragment);
    if (callback.error.isEmpty())
        callback.error = errorIn(query);
    return callback;
}

} // namespace ZentAccount
