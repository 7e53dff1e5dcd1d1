// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

namespace AccountTest {

/** A compact JWT with that payload; header and signature are placeholders. */
QString makeJwt(const QJsonObject &payload);
/** An access token for `subject` whose "exp" lies that many seconds from now. */
QString makeAccessToken(qint64 secondsFromNow, const QString &subject = QStringLiteral("u-1"),
                        const QJsonObject &zntClaims = QJsonObject());

} // namespace AccountTest
