// SPDX-License-Identifier: MIT
#include "logging.h"

namespace ZentAccount {

Q_LOGGING_CATEGORY(lcAccount, "zentaccount")

} // namespace ZentAccount
