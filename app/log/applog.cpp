// SPDX-License-Identifier: MIT
#include "app/log/applog.h"

Q_LOGGING_CATEGORY(lcApp, "notes.app")
