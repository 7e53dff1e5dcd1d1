// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

/**
 * The files compiled into the program: the fonts and the application icon.
 * They are registered when the program starts, for every executable that
 * links notes_resources; nothing needs to be initialised by hand.
 */
class EmbeddedResources
{
public:
    /// IBM Plex Sans, IBM Plex Sans Italic and IBM Plex Mono Medium.
    static QStringList fontPaths();
    /// The heavier IBM Plex Sans weights: Medium, SemiBold and Bold.
    static QStringList extraFontPaths();
    /// ":/icons/app-icon.png", the window and welcome-page icon.
    static QString appIconPath();
};
