// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/zentupdate_export.h>

#include <QLoggingCategory>

namespace ZentUpdate {

/** The library's logging category "zentupdate.client", enabled from debug upward. */
ZENTUPDATE_EXPORT const QLoggingCategory &lcZentUpdate();

} // namespace ZentUpdate
