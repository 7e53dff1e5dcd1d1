// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>

QT_BEGIN_NAMESPACE
class QPalette;
QT_END_NAMESPACE

/** Sizes of a painted sidebar row in pixels, following the editor's body text size. */
struct SidebarRowMetrics
{
    int namePx = 0;
    int countPx = 0;
    int rowHeight = 0;

    static SidebarRowMetrics forBodyPixelSize(int bodyPixelSize);
    /// The metrics for the editor's current body text size.
    static SidebarRowMetrics current();
};

/** Colours of a painted sidebar row, derived from the palette like those of the note rows. */
struct SidebarRowColors
{
    QColor background;
    QColor hoverBackground;
    QColor selectedBackground;
    QColor name;
    QColor muted;
    QColor glyph;
    QColor accent;

    /// From the active colour group of `palette`; dark when Base is darker than 128.
    static SidebarRowColors fromPalette(const QPalette &palette);
};

/** The fonts of a painted sidebar row. */
struct SidebarRowFonts
{
    /// The row name: IBM Plex Sans, medium when `emphasized` (the selected row and always
    /// "All Notes"), regular otherwise.
    static QFont name(const SidebarRowMetrics &metrics, bool emphasized);
    /// The note count: IBM Plex Mono medium.
    static QFont count(const SidebarRowMetrics &metrics);
};
