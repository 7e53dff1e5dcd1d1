// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

/// The log category of import, export and backup ("notes.services").
Q_DECLARE_LOGGING_CATEGORY(lcServices)
