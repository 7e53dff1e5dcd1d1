// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/accountexception.h>
#include <ZentAccount/actioncallback.h>
#include <ZentAccount/apiclient.h>

#include <functional>
#include <utility>

namespace ZentAccount {

/**
 * The JSON completion of a request whose caller learns only the outcome:
 * `onSuccess` (when given) runs first when the server agreed, then `callback`
 * (when given) receives ok and, on failure, the server's reason in words.
 */
inline ApiClient::JsonCallback actionReply(ActionCallback callback,
                                           std::function<void()> onSuccess = {})
{
    return [callback = std::move(callback),
            onSuccess = std::move(onSuccess)](bool ok, int status, const QJsonObject &reply) {
        if (ok && onSuccess)
            onSuccess();
        if (callback)
            callback(ok, ok ? QString() : AccountException::fromReply(status, reply).userMessage());
    };
}

/**
 * The JSON completion of a request whose caller learns only whether it
 * succeeded: `onSuccess` (when given) runs first when the server agreed, then
 * `callback` (when given) receives ok.
 */
inline ApiClient::JsonCallback boolReply(std::function<void(bool)> callback,
                                         std::function<void()> onSuccess = {})
{
    return [callback = std::move(callback), onSuccess = std::move(onSuccess)](bool ok, int,
                                                                              const QJsonObject &) {
        if (ok && onSuccess)
            onSuccess();
        if (callback)
            callback(ok);
    };
}

} // namespace ZentAccount
