// SPDX-License-Identifier: MIT
#include "storage/storagelog.h"

Q_LOGGING_CATEGORY(lcStorage, "notes.storage")
