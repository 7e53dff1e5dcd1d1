// SPDX-License-Identifier: MIT
#pragma once

#include <QPalette>

/**
 * Whether the system's colour scheme is dark. Qt 6.4 does not report the
 * platform's scheme, so the application palette is captured before the
 * program installs a theme palette of its own, and the system counts as dark
 * when that palette's window colour is darker than its window-text colour.
 *
 * The environment variable NOTES_COLOR_SCHEME set to "dark" or "light" forces
 * the answer (any other value is ignored).
 */
class SystemColorScheme
{
public:
    /// Remembers the current application palette as the system's, the first
    /// time only. Call before the first theme palette is installed.
    static void capture();
    /// Uses the captured palette; captures now if nothing was captured yet.
    static bool isDark();

private:
    static bool s_captured;
    static QPalette s_palette;
};
