// SPDX-License-Identifier: MIT
#include "widgets/notelist/notebadges.h"

#include "widgets/painting/glyphcanvas.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace NoteBadges {

// Points are given on the 24-unit design grid and passed through the canvas, which maps them into
// rect.
void paintSharedBadge(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas g(painter, rect, color);

    const QPointF centre = g(9, 7);
    // The radii bypass the canvas and are scaled by hand, width and height apart: a 14-px square
    // gives radii of 14 × 4 / 24 ≈ 2.33, and a non-square rect gives an ellipse.
    painter->drawEllipse(centre, 4 * rect.width() / 24, 4 * rect.height() / 24);

    // The shoulders of the front figure form an open path from (1, 21) up and over to (17, 21),
    // with no bottom edge.
    QPainterPath body;
    body.moveTo(g(1, 21));
    body.lineTo(g(1, 19));
    body.cubicTo(g(1, 16.5), g(3, 15), g(5.5, 15));
    body.lineTo(g(12.5, 15));
    body.cubicTo(g(15, 15), g(17, 16.5), g(17, 19));
    body.lineTo(g(17, 21));
    painter->drawPath(body);

    // Only the right half of the second head is drawn, from (16, 3.13) round to (16, 10.88), so
    // that figure reads as standing behind the first.
    QPainterPath secondHead;
    secondHead.moveTo(g(16, 3.13));
    secondHead.cubicTo(g(18.8, 3.8), g(20.5, 5.8), g(20.5, 8));
    secondHead.cubicTo(g(20.5, 9.8), g(19.3, 11.3), g(16, 10.88));
    painter->drawPath(secondHead);

    QPainterPath secondBody;
    secondBody.moveTo(g(23, 21));
    secondBody.lineTo(g(23, 19));
    secondBody.cubicTo(g(23, 17), g(22, 15.5), g(20, 15.13));
    painter->drawPath(secondBody);
}

// The cloud is split into two open paths, with gaps where the diagonal from (1, 1) to (23, 23)
// crosses its outline.
void paintPendingBadge(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas g(painter, rect, color);

    QPainterPath upper;
    upper.moveTo(g(22.6, 16.9));
    upper.cubicTo(g(23.3, 15.9), g(23, 14), g(22, 13));
    upper.cubicTo(g(20.5, 11), g(18, 11), g(17, 10));
    upper.cubicTo(g(15.5, 5), g(11, 4), g(9.7, 4));
    painter->drawPath(upper);

    QPainterPath lower;
    lower.moveTo(g(5, 5));
    lower.cubicTo(g(3, 7), g(2, 11), g(5, 15));
    lower.cubicTo(g(6.5, 17.5), g(9, 19), g(12, 19));
    lower.lineTo(g(18, 19));
    lower.cubicTo(g(19, 19), g(20, 18.7), g(20.6, 18.5));
    painter->drawPath(lower);

    painter->drawLine(g(1, 1), g(23, 23));
}

// A closed triangle holds an exclamation mark: a stem from y 9 to 13, and a dot at y 17 whose size
// comes from the pen's width.
void paintConflictBadge(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const GlyphCanvas g(painter, rect, color);

    QPainterPath triangle;
    triangle.moveTo(g(12, 3));
    triangle.lineTo(g(22, 20));
    triangle.lineTo(g(2, 20));
    triangle.closeSubpath();
    painter->drawPath(triangle);

    painter->drawLine(g(12, 9), g(12, 13));
    painter->drawPoint(g(12, 17));
}

} // namespace NoteBadges
