// SPDX-License-Identifier: MIT
#include "sync/synclog.h"

Q_LOGGING_CATEGORY(lcSync, "notes.sync")
