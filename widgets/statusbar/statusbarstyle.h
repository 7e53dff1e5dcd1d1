// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The shared style helpers live in theme/style.h; the status bar's sheet is kept here
// beside the only widget that uses it.
namespace Style {

/// The style sheet of the status bars, the same in light and dark themes.
QString statusBarStylesheet();

} // namespace Style
