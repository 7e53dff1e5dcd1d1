// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

/// The log category of the sync engine and the sharing service ("notes.sync").
Q_DECLARE_LOGGING_CATEGORY(lcSync)
