// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QObject>

namespace ZentAccount {
Q_NAMESPACE_EXPORT(ZENTACCOUNT_EXPORT)

/** The sign-in state. Only Authenticated counts as signed in. */
enum class AuthState {
    Unknown = 0,         ///< before the start-up decision, also while its refresh runs
    Unauthenticated = 1, ///< no usable tokens
    MfaRequired = 2,     ///< a password sign-in waits for its second factor
    Authenticated = 3,   ///< tokens stored by a sign-in or the start-up decision
};
Q_ENUM_NS(AuthState)

} // namespace ZentAccount
