// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

namespace ZentAccount {

/**
 * The outcome of a request that returns no record: whether the server agreed
 * and, when it did not, its reason in words for the user (the text of
 * AccountException::userMessage(); empty when the server gave none, or when
 * nothing was sent).
 */
using ActionCallback = std::function<void(bool ok, const QString &errorMessage)>;

} // namespace ZentAccount
