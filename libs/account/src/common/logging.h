// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

namespace ZentAccount {

// The library's log category. Lines begin with the class name; none ever
// carries a token, a password or the sign-in callback address.
Q_DECLARE_LOGGING_CATEGORY(lcAccount)

} // namespace ZentAccount
