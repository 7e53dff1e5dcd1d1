// SPDX-License-Identifier: MIT
#include <ZentUpdate/logging.h>

namespace ZentUpdate {

Q_LOGGING_CATEGORY(lcZentUpdate, "zentupdate.client", QtDebugMsg)

} // namespace ZentUpdate
