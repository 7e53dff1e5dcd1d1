// SPDX-License-Identifier: MIT
#include "app/applog.h"

Q_LOGGING_CATEGORY(lcApp, "notes.app")
