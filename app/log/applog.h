// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

/// The log category of the application shell ("notes.app").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
