// SPDX-License-Identifier: MIT
#include "services/serviceslog.h"

// Defines lcServices, the category that this document's qCWarning calls log through.
Q_LOGGING_CATEGORY(lcServices, "notes.services")
