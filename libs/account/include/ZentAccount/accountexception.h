// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace ZentAccount {

/**
 * A failed account request: the server's error code word, its message and
 * the HTTP status. userMessage() turns them into one sentence for the user.
 * The library itself never throws it.
 */
class ZENTACCOUNT_EXPORT AccountException : public std::runtime_error
{
public:
    AccountException(const QString &code, const QString &message, int httpStatus);

    /** Reads "code" (or else "error") and "message" from a server's error object. */
    static AccountException fromReply(int httpStatus, const QJsonObject &body);

    /** A fixed text for a known code, else one chosen by the status, else the server's message. */
    QString userMessage() const;

    QString code;
    QString message;
    int httpStatus = 0;
};

} // namespace ZentAccount
