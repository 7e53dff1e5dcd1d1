// SPDX-License-Identifier: MIT
#include "testtokens.h"

#include <QDateTime>
#include <QJsonDocument>

namespace AccountTest {

namespace {

QByteArray base64Url(const QByteArray &bytes)
{
    // Each JWT segment is URL-safe base64 with no trailing '=' padding.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QString makeJwt(const QJsonObject &payload)
{
    const QByteArray header = base64Url(R"({"alg":"none","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // The third segment is a fixed placeholder, so the token has the three dot-separated parts a
    // parser splits on.
    return QString::fromLatin1(header + '.' + body + ".c2lnbmF0dXJl");
}

QString makeAccessToken(qint64 secondsFromNow, const QString &subject, const QJsonObject &zntClaims)
{
    // exp is absolute epoch seconds. For example, 600 gives now + 600, and a negative value gives
    // a token that has already expired.
    QJsonObject payload{
        {QStringLiteral("sub"), subject},
        {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + secondsFromNow}};
    // The claims go under custom.znt only when they are given, so the default token carries just
    // sub and exp.
    if (!zntClaims.isEmpty())
        payload.insert(QStringLiteral("custom"), QJsonObject{{QStringLiteral("znt"), zntClaims}});
    return makeJwt(payload);
}

} // namespace AccountTest
