// SPDX-License-Identifier: MIT
#include <ZentAccount/accountexception.h>

#include "common/jsonfields.h"

namespace ZentAccount {

// The message also goes to std::runtime_error, so what() returns it converted to UTF-8.
AccountException::AccountException(const QString &code, const QString &message, int httpStatus)
    : std::runtime_error(message.toStdString())
    , code(code)
    , message(message)
    , httpStatus(httpStatus)
{}

AccountException AccountException::fromReply(int httpStatus, const QJsonObject &body)
{
    // "code" is preferred. "error" is read only when "code" yields an empty text.
    QString code = JsonFields::text(body, QStringLiteral("code"));
    if (code.isEmpty())
        code = JsonFields::text(body, QStringLiteral("error"));
    return AccountException(code, JsonFields::text(body, QStringLiteral("message")), httpStatus);
}

QString AccountException::userMessage() const
{
    // Known codes first: a known code wins over any status.
    static const struct
    {
        const char *code;
        const char *text;
    } codeTexts[] = {
        {"not_found", "The requested item was not found."},
        {"invalid_input", "Please check your input and try again."},
        {"forbidden", "You don't have permission to do that."},
        {"conflict", "This conflicts with an existing item."},
        {"already_member", "This person is already a member."},
        {"invitation_expired", "This invitation has expired."},
        {"export_pending", "Your data export is still processing."},
        {"account_deleted", "This account has been deleted."},
    };
    // A known code wins over any status. For example, code "forbidden" with status 500 still gives
    // the permission text.
    for (const auto &entry : codeTexts) {
        if (code == QLatin1String(entry.code))
            return QString::fromLatin1(entry.text);
    }
    // Reached only for codes not in the table.
    if (httpStatus == 401)
        return QStringLiteral("Please sign in to continue.");
    // Any status below 500, including 0, returns the server's own message unchanged, even when it
    // is empty. For example, an unknown code with 422 shows the body's "message".
    if (httpStatus < 500)
        return message;
    return QStringLiteral("Something went wrong. Please try again later.");
}

} // namespace ZentAccount
