// SPDX-License-Identifier: MIT
#include "theme/thememanager.h"

#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "theme/indicatorstyle.h"
#include "theme/systemcolorscheme.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace {

// Sixteen colour names, one per palette role. The tables below fill them by position, so
// reordering these fields would silently give the colours to other roles.
struct PaletteColours
{
    const char *window;
    const char *windowText;
    const char *base;
    const char *alternateBase;
    const char *text;
    const char *button;
    const char *buttonText;
    const char *highlight;
    const char *highlightedText;
    const char *toolTipBase;
    const char *toolTipText;
    const char *placeholderText;
    const char *mid;
    const char *light;
    const char *dark;
    const char *disabledText;
};

// Eight names per row, in field order: the first row ends with highlight, and the second starts
// with highlightedText and ends with disabledText.
constexpr PaletteColours LightColours{
    "#FAFAFA", "#212121", "#FFFFFF", "#F5F7FA", "#212121", "#FAFAFA", "#212121", "#1565C0",
    "#FFFFFF", "#FFFFFF", "#212121", "#546E7A", "#E0E0E0", "#FFFFFF", "#B0BEC5", "#9E9E9E",
};

constexpr PaletteColours DarkColours{
    "#1E1E1E", "#E0E0E0", "#252525", "#2A2A2A", "#E0E0E0", "#252525", "#E0E0E0", "#42A5F5",
    "#1E1E1E", "#252525", "#E0E0E0", "#9E9E9E", "#3A3A3A", "#3A3A3A", "#0D0D0D", "#555555",
};

// The first fifteen roles are set without a colour group, so they hold for every group. The three
// Disabled text roles then override them for the disabled group alone, sharing one colour.
QPalette paletteOf(const PaletteColours &colours)
{
    const auto colour = [](const char *name) {
        return QColor(QLatin1String(name));
    };
    QPalette palette;
    palette.setColor(QPalette::Window, colour(colours.window));
    palette.setColor(QPalette::WindowText, colour(colours.windowText));
    palette.setColor(QPalette::Base, colour(colours.base));
    palette.setColor(QPalette::AlternateBase, colour(colours.alternateBase));
    palette.setColor(QPalette::Text, colour(colours.text));
    palette.setColor(QPalette::Button, colour(colours.button));
    palette.setColor(QPalette::ButtonText, colour(colours.buttonText));
    palette.setColor(QPalette::Highlight, colour(colours.highlight));
    palette.setColor(QPalette::HighlightedText, colour(colours.highlightedText));
    palette.setColor(QPalette::ToolTipBase, colour(colours.toolTipBase));
    palette.setColor(QPalette::ToolTipText, colour(colours.toolTipText));
    palette.setColor(QPalette::PlaceholderText, colour(colours.placeholderText));
    palette.setColor(QPalette::Mid, colour(colours.mid));
    palette.setColor(QPalette::Light, colour(colours.light));
    palette.setColor(QPalette::Dark, colour(colours.dark));
    // This must come after the group-less calls for WindowText, Text and ButtonText; those calls
    // set every group, so made afterwards they would overwrite the disabled colour.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour(colours.disabledText));
    palette.setColor(QPalette::Disabled, QPalette::Text, colour(colours.disabledText));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour(colours.disabledText));
    return palette;
}

} // namespace

ThemeManager::ThemeManager(PreferencesRepository *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    // The platform's own palette, before any theme of ours replaces it, is
    // what tells whether the system is dark.
    SystemColorScheme::capture();
}

// Order matters: the palette is installed before themeChanged, so listeners already read the new
// palette. With no preferences the theme still applies, and only the storing is skipped.
void ThemeManager::applyTheme(ThemeManager::Theme theme)
{
    m_currentTheme = theme;
    install(theme);
    if (m_preferences)
        m_preferences->set(PreferenceKeys::ThemeMode, themeName(theme));
    emit themeChanged(theme);
}

void ThemeManager::install(ThemeManager::Theme theme)
{
    // The indicator style is installed again on every theme change, before the palette.
    IndicatorStyle::install();
    // The three cases cover every enumerator. A value outside the enum installs the style and
    // leaves the palette unchanged.
    switch (theme) {
    case System:
        applySystemPalette();
        break;
    case Light:
        applyLightPalette();
        break;
    case Dark:
        applyDarkPalette();
        break;
    }
}

// An unknown or misspelt stored name falls back to System through themeFromName, so the theme then
// follows the system's scheme.
void ThemeManager::applyTheme(const QString &name)
{
    applyTheme(themeFromName(name));
}

QString ThemeManager::currentThemeName() const
{
    return themeName(m_currentTheme);
}

// System leaves the switch and takes the shared return, as does any value outside the enum.
QString ThemeManager::themeName(ThemeManager::Theme theme)
{
    switch (theme) {
    case Light:
        return QStringLiteral("light");
    case Dark:
        return QStringLiteral("dark");
    case System:
        break;
    }
    return QStringLiteral("system");
}

// The comparison is exact and case-sensitive: "Dark" or " dark" gives System.
ThemeManager::Theme ThemeManager::themeFromName(const QString &name)
{
    if (name == QLatin1String("light"))
        return Light;
    if (name == QLatin1String("dark"))
        return Dark;
    return System;
}

void ThemeManager::applyLightPalette()
{
    QApplication::setPalette(paletteOf(LightColours));
}

void ThemeManager::applyDarkPalette()
{
    QApplication::setPalette(paletteOf(DarkColours));
}

// The decision is made once, at call time; a later change of the system scheme is followed only
// when a theme is applied again. isDark reads the palette captured in the constructor, not the
// theme palette installed since, which would otherwise always answer for our own colours.
void ThemeManager::applySystemPalette()
{
    if (SystemColorScheme::isDark())
        applyDarkPalette();
    else
        applyLightPalette();
}
