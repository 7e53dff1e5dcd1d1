// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

/// The log category of the storage library ("notes.storage").
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
