// SPDX-License-Identifier: MIT
#include "jwtpayload.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QStringList>

namespace ZentAccount {

QJsonObject jwtPayload(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return {};

    // Base64url, padding optional; stray characters are skipped rather than
    // failing the whole token.
    const QByteArray bytes =
        QByteArray::fromBase64(parts.at(1).toUtf8(), QByteArray::Base64UrlEncoding);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace ZentAccount
