// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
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
    /**
     * The bytes of the compiled-in file at `path` without a copy (they live as long as the
     * program), or a copy of them where the file is stored compressed; empty when there is
     * no such file.
     */
    static QByteArray fontData(const QString &path);
    /// ":/icons/app-icon.png", the window and welcome-page icon.
    static QString appIconPath();
    /**
     * The icon made smaller ahead of time, in the sizes window managers show, largest first:
     * a window sends each of them to the X server as it is made.
     */
    static QStringList windowIconPaths();
};
