// SPDX-License-Identifier: MIT
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "notes.app")
