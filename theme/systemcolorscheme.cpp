// SPDX-License-Identifier: MIT
#include "theme/systemcolorscheme.h"

#include <QColor>
#include <QGuiApplication>

// The flag alone says whether s_palette holds a captured palette; until the first capture it stays
// false, so isDark never reads the default-constructed palette.
bool SystemColorScheme::s_captured = false;
QPalette SystemColorScheme::s_palette;

namespace {

const char OverrideVariable[] = "NOTES_COLOR_SCHEME";

} // namespace

void SystemColorScheme::capture()
{
    if (s_captured)
        return;
    s_palette = QGuiApplication::palette();
    s_captured = true;
}

bool SystemColorScheme::isDark()
{
    // The variable is read on every call, and trimmed and lowercased first, so " Dark " forces
    // dark; any other value, or none, falls through to the captured palette.
    const QString forced = qEnvironmentVariable(OverrideVariable).trimmed().toLower();
    if (forced == QLatin1String("dark"))
        return true;
    if (forced == QLatin1String("light"))
        return false;

    capture();
    const QColor window = s_palette.color(QPalette::Active, QPalette::Window);
    const QColor text = s_palette.color(QPalette::Active, QPalette::WindowText);
    // Equal lightness counts as light; only a window strictly darker than its text makes the
    // scheme dark.
    return window.lightness() < text.lightness();
}
