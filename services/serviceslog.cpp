// SPDX-License-Identifier: MIT
#include "serviceslog.h"

Q_LOGGING_CATEGORY(lcServices, "notes.services")
