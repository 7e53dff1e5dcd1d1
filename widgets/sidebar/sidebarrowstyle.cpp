// SPDX-License-Identifier: MIT
#include "widgets/sidebar/sidebarrowstyle.h"

#include "widgets/notelist/noterowstyle.h"

#include "document/editortheme.h"

#include <QtMath>

#include <algorithm>

SidebarRowMetrics SidebarRowMetrics::forBodyPixelSize(int b)
{
    SidebarRowMetrics m;
    // Name and count sizes are 14/16 and 11/16 of the body size, with floors of 10 and 8 pixels:
    // for a body of 16, namePx is 14 and countPx 11.
    m.namePx = std::max(10, qRound(b * 14 / 16.0));
    m.countPx = std::max(8, qRound(b * 11 / 16.0));
    // Height is 2.2 name heights plus 6, never under 36: namePx 14 gives max(36, 31 + 6) = 37,
    // while a body of 12 gives namePx 11 and the floor of 36.
    m.rowHeight = std::max(36, qRound(m.namePx * 2.2) + 6);
    return m;
}

SidebarRowMetrics SidebarRowMetrics::current()
{
    return forBodyPixelSize(EditorTheme::bodyPixelSize());
}

SidebarRowColors SidebarRowColors::fromPalette(const QPalette &palette)
{
    // The sidebar takes the note rows' backgrounds, and their meta and preview
    // colours for its muted text and its glyphs.
    const NoteRowColors rows = NoteRowColors::fromPalette(palette);
    SidebarRowColors c;
    c.background = rows.background;
    c.hoverBackground = rows.hoverBackground;
    c.selectedBackground = rows.selectedBackground;
    c.name = rows.title;
    c.muted = rows.meta;
    c.glyph = rows.preview;
    c.accent = rows.accent;
    return c;
}

QFont SidebarRowFonts::name(const SidebarRowMetrics &metrics, bool emphasized)
{
    // Weight 500 for emphasized names, 400 otherwise, in the sans family at namePx.
    return NoteRowFonts::rowFont(NoteRowFonts::SansFamily, metrics.namePx, emphasized ? 500 : 400);
}

QFont SidebarRowFonts::count(const SidebarRowMetrics &metrics)
{
    // The count is always mono at weight 500, at countPx.
    return NoteRowFonts::rowFont(NoteRowFonts::MonoFamily, metrics.countPx, 500);
}
