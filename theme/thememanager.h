// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class PreferencesRepository;

/**
 * Installs the light or dark application palette for the theme the user
 * chose, stores the choice in the preference "theme_mode" and announces it.
 * The "system" theme follows the system's colour scheme as it is when the
 * theme is applied (see SystemColorScheme).
 */
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    enum Theme {
        System = 0,
        Light = 1,
        Dark = 2,
    };
    Q_ENUM(Theme)

    /// preferences may be null: themes then apply and nothing is stored.
    explicit ThemeManager(PreferencesRepository *preferences, QObject *parent = nullptr);

    /// Installs the theme's palette, stores the choice and emits themeChanged,
    /// also when the theme did not change.
    void applyTheme(ThemeManager::Theme theme);
    void applyTheme(const QString &name);
    /// The name of the theme applied last ("system" before the first).
    QString currentThemeName() const;

    /// "system", "light" or "dark"; "system" for any other value.
    static QString themeName(ThemeManager::Theme theme);
    /// Exactly "light" or "dark" give those themes; anything else is System.
    static ThemeManager::Theme themeFromName(const QString &name);

    void applyLightPalette();
    void applyDarkPalette();
    /// The dark palette when the system's colour scheme is dark, else the light one.
    void applySystemPalette();

signals:
    void themeChanged(ThemeManager::Theme theme);

private:
    /// Installs the style and the theme's palette.
    void install(ThemeManager::Theme theme);

    PreferencesRepository *m_preferences;
    ThemeManager::Theme m_currentTheme = System;
};
