// SPDX-License-Identifier: MIT
#include "widgets/sidebar/sidebarglyphs.h"

#include "widgets/painting/glyphcanvas.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

namespace {

// Builds the folder outline on the 24-unit grid: rounded corners of two units, each drawn as a
// cubic with its control points 1.1 units from the corner, and a tab on the left whose top runs
// along y 3 from x 4 to 9, then slopes down to the y-6 top edge of the body at x 11; the path ends
// where it began, at (22, 19).
QPainterPath folderPath(const GlyphCanvas &g)
{
    QPainterPath path;
    path.moveTo(g(22, 19));
    path.cubicTo(g(22, 20.1), g(21.1, 21), g(20, 21));
    path.lineTo(g(4, 21));
    path.cubicTo(g(2.9, 21), g(2, 20.1), g(2, 19));
    path.lineTo(g(2, 5));
    path.cubicTo(g(2, 3.9), g(2.9, 3), g(4, 3));
    path.lineTo(g(9, 3));
    path.lineTo(g(11, 6));
    path.lineTo(g(20, 6));
    path.cubicTo(g(21.1, 6), g(22, 6.9), g(22, 8));
    path.lineTo(g(22, 19));
    return path;
}

} // namespace

namespace SidebarGlyphs {

void paintListGlyph(QPainter *painter, const QRectF &rect, const QColor &color)
{
    // g(x, y) maps a point of the 24-unit design grid onto `rect`.
    const GlyphCanvas g(painter, rect, color);
    // Three strokes from x 3 to 21, six units apart.
    for (const qreal v : {6.0, 12.0, 18.0})
        painter->drawLine(g(3, v), g(21, v));
}

void paintFolderGlyph(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas g(painter, rect, color);
    painter->drawPath(folderPath(g));
}

void paintSharedFolderGlyph(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas g(painter, rect, color);
    painter->drawPath(folderPath(g));
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    // Each dot's radius is one grid unit along each axis: in a 48-pixel square, rx and ry are both
    // 2 pixels.
    const qreal rx = rect.width() / 24;
    const qreal ry = rect.height() / 24;
    // Dots centred at x 13, 16 and 19 on row 15 sit inside the folder's body, which spans y 6 to
    // 21.
    for (const qreal u : {13.0, 16.0, 19.0})
        painter->drawEllipse(g(u, 15), rx, ry);
}

void paintTrashGlyph(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas g(painter, rect, color);
    // The lid across y 6, then the handle rising two units between x 8 and 16.
    painter->drawLine(g(3, 6), g(21, 6));
    painter->drawLine(g(8, 6), g(8, 4));
    painter->drawLine(g(8, 4), g(16, 4));
    painter->drawLine(g(16, 4), g(16, 6));
    // The body hangs open from the lid, its sides narrowing from x 5 and 19 to x 6 and 18, with
    // rounded corners at the bottom.
    QPainterPath bin;
    bin.moveTo(g(5, 6));
    bin.lineTo(g(6, 20));
    bin.cubicTo(g(6, 21.1), g(6.9, 22), g(8, 22));
    bin.lineTo(g(16, 22));
    bin.cubicTo(g(17.1, 22), g(18, 21.1), g(18, 20));
    bin.lineTo(g(19, 6));
    painter->drawPath(bin);
}

void paintPlusGlyph(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas scope(painter, rect, color);
    // The plus is measured in pixels from the rect's centre, not through the grid.
    const QPointF c = rect.center();
    // Each arm reaches 35% of the shorter side from the centre: for a 20 by 30 rect, a is 7 and
    // each stroke is 14 pixels long.
    const qreal a = 0.35 * std::min(rect.width(), rect.height());
    painter->drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
    painter->drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
}

} // namespace SidebarGlyphs
