// SPDX-License-Identifier: MIT
#include "windows/settings/settingsicons.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

namespace SettingsIcons {

namespace {

constexpr int LogicalSize = 20;
constexpr qreal PixelRatio = 2;
constexpr qreal GridUnits = 24;
constexpr qreal PenWidth = 1.6;
// Where the 24-unit grid lies inside the disc.
const QRectF DrawingRect(3, 3, 14, 14);

/// A point of the 24-unit grid in the drawing rectangle.
QPointF grid(qreal x, qreal y)
{
    return {DrawingRect.left() + x * DrawingRect.width() / GridUnits,
            DrawingRect.top() + y * DrawingRect.height() / GridUnits};
}

/// A length of the grid in pixels (the grid is square).
qreal gridLength(qreal units)
{
    return units * DrawingRect.width() / GridUnits;
}

/**
 * Continues `path` from the first of `points` through all the others with
 * smooth cubic curves (a Catmull-Rom spline): each curve's tangents follow
 * the neighbouring points, and the ends of the run keep their own direction.
 */
void curveThrough(QPainterPath &path, const QList<QPointF> &points)
{
    const int last = int(points.size()) - 1;
    for (int i = 0; i < last; ++i) {
        const QPointF before = points.at(qMax(i - 1, 0));
        const QPointF from = points.at(i);
        const QPointF to = points.at(i + 1);
        const QPointF after = points.at(qMin(i + 2, last));
        path.cubicTo(from + (to - before) / 6, to - (after - from) / 6, to);
    }
}

void drawCrescentMoon(QPainter &painter)
{
    QPainterPath path;
    path.moveTo(grid(21, 12.79));
    // The outer arc, down and round to the upper tip.
    curveThrough(path, {grid(21, 12.79), grid(18.75, 17.67), grid(13.87, 19.92), grid(8.65, 18.56),
                        grid(5.63, 14.21), grid(6.22, 8.98), grid(10.13, 5.39), grid(15.46, 5.18)});
    // The inner arc, back to the start.
    curveThrough(path, {grid(15.46, 5.18), grid(14.02, 9.49), grid(16.15, 13.52),
                        grid(20.56, 14.82), grid(21, 12.79)});
    path.closeSubpath();
    painter.drawPath(path);
}

void drawPencil(QPainter &painter)
{
    painter.drawLine(grid(12, 20), grid(21, 20));
    QPainterPath path;
    path.moveTo(grid(16.5, 3.5));
    path.cubicTo(grid(17.32, 2.67), grid(18.67, 2.67), grid(19.5, 3.5));
    path.cubicTo(grid(20.32, 4.33), grid(20.32, 5.67), grid(19.5, 6.5));
    path.lineTo(grid(7, 19));
    path.lineTo(grid(3, 20));
    path.lineTo(grid(4, 16));
    path.closeSubpath();
    painter.drawPath(path);
}

void drawWindow(QPainter &painter, const QColor &drawing)
{
    painter.drawRoundedRect(QRectF(grid(3, 4), grid(21, 20)), gridLength(2), gridLength(2));
    painter.drawLine(grid(3, 9), grid(21, 9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(drawing);
    for (const qreal x : {6.0, 8.5, 11.0})
        painter.drawEllipse(grid(x, 6.5), gridLength(0.7), gridLength(0.7));
}

void drawCircularArrows(QPainter &painter)
{
    QPainterPath arc;
    const QRectF circle(grid(3, 3), grid(21, 21));
    arc.arcMoveTo(circle, 60);
    arc.arcTo(circle, 60, 240);
    painter.drawPath(arc);
    painter.drawPolyline(QList<QPointF>{grid(21, 3), grid(21, 8), grid(16, 8)});
    painter.drawPolyline(QList<QPointF>{grid(3, 21), grid(3, 16), grid(8, 16)});
}

void drawPerson(QPainter &painter)
{
    painter.drawEllipse(grid(12, 8), gridLength(4), gridLength(4));
    QPainterPath shoulders;
    shoulders.moveTo(grid(4, 21));
    shoulders.cubicTo(grid(4, 16.58), grid(7.58, 13), grid(12, 13));
    shoulders.cubicTo(grid(16.42, 13), grid(20, 16.58), grid(20, 21));
    painter.drawPath(shoulders);
}

} // namespace

QIcon categoryIcon(Figure figure, const QColor &disc, const QColor &drawing)
{
    QPixmap pixmap(int(LogicalSize * PixelRatio), int(LogicalSize * PixelRatio));
    pixmap.setDevicePixelRatio(PixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(0, 0, LogicalSize, LogicalSize));

    painter.setPen(QPen(drawing, PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (figure) {
    case Figure::CrescentMoon:
        drawCrescentMoon(painter);
        break;
    case Figure::Pencil:
        drawPencil(painter);
        break;
    case Figure::Window:
        drawWindow(painter, drawing);
        break;
    case Figure::CircularArrows:
        drawCircularArrows(painter);
        break;
    case Figure::Person:
        drawPerson(painter);
        break;
    }
    painter.end();
    // The same pixmap for a selected row: the style would otherwise tint it with
    // the highlight colour, over the list's own selected-row colours.
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

} // namespace SettingsIcons
