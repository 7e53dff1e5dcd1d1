// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

namespace ZentAccount {

/**
 * The payload object of a JSON Web Token in compact form. The signature is
 * never verified: the payload only tells the client about its own token.
 * Returns an empty object for a token without a second part or whose second
 * part is not a Base64url-encoded JSON object.
 */
QJsonObject jwtPayload(const QString &token);

} // namespace ZentAccount
