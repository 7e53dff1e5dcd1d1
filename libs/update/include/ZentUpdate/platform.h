// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/zentupdate_export.h>

#include <QString>

namespace ZentUpdate {

/**
 * The manifest key of the running platform: "linux-x64" or "linux-arm64" on
 * Linux, "macos-x64" or "macos-arm64" on macOS; empty anywhere else.
 */
ZENTUPDATE_EXPORT QString platformKey();

} // namespace ZentUpdate
