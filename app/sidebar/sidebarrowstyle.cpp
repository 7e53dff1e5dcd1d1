// SPDX-License-Identifier: MIT
#include "sidebarrowstyle.h"

#include "notelist/noterowstyle.h"

#include "editortheme.h"

#include <QPalette>
#include <QtMath>

#include <algorithm>

namespace {

// The size is set in pixels, not points, so rows follow the editor's body pixel size.
QFont rowFont(const QString &family, int pixelSize, int weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

SidebarRowMetrics SidebarRowMetrics::forBodyPixelSize(int b)
{
    SidebarRowMetrics m;
    // Each size has a floor. For b = 16: namePx 14, countPx 11, rowHeight max(36, round(30.8) + 6)
    // = 37. For b = 10: namePx 10 (9 raised), countPx 8 (7 raised), rowHeight 36 (28 raised).
    m.namePx = std::max(10, qRound(b * 14 / 16.0));
    m.countPx = std::max(8, qRound(b * 11 / 16.0));
    m.rowHeight = std::max(36, qRound(m.namePx * 2.2) + 6);
    return m;
}

SidebarRowMetrics SidebarRowMetrics::current()
{
    return forBodyPixelSize(EditorTheme::bodyPixelSize());
}

SidebarRowColors SidebarRowColors::fromPalette(const QPalette &palette)
{
    // Read from the Active group, so the colours do not change when the window loses focus.
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    SidebarRowColors c;
    c.background = base;
    c.name = text;
    c.accent = palette.color(QPalette::Active, QPalette::Highlight);
    // On a dark base, hover and selection are lighter and secondary text is darker. On a light
    // base both go the other way; for example, lighter(125) makes the colour 25% brighter.
    if (NoteRowColors::isDarkPalette(palette)) {
        c.hoverBackground = base.lighter(125);
        c.selectedBackground = base.lighter(150);
        c.muted = text.darker(170);
        c.glyph = text.darker(140);
    } else {
        c.hoverBackground = base.darker(103);
        c.selectedBackground = base.darker(108);
        c.muted = text.lighter(225);
        c.glyph = text.lighter(175);
    }
    return c;
}

QFont SidebarRowFonts::name(const SidebarRowMetrics &metrics, bool emphasized)
{
    // Emphasized names use weight 500 and the others 400; both are at the metrics' name size.
    return rowFont(QStringLiteral("IBM Plex Sans"), metrics.namePx, emphasized ? 500 : 400);
}

QFont SidebarRowFonts::count(const SidebarRowMetrics &metrics)
{
    return rowFont(QStringLiteral("IBM Plex Mono"), metrics.countPx, 500);
}
