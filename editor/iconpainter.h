// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <functional>

/**
 * Paints the small icons of the editor's bars at run time. An icon is a
 * drawing function that draws into a square in one colour; the painter runs it
 * on a transparent pixmap of twice the logical size with device pixel ratio 2,
 * so the icon stays sharp on high-density screens. Drawings made on the
 * 24-unit design grid place their points through IconPainter::Grid.
 */
class IconPainter
{
public:
    /// Draws one icon into the square rect (logical pixels) in the colour.
    using Drawing = std::function<void(QPainter *painter, const QRectF &rect, const QColor &color)>;

    /// The device pixel ratio of every painted icon.
    static constexpr qreal PixelRatio = 2;

    /**
     * Maps the points of a 24 × 24 unit design grid onto a rectangle: the grid
     * point (x, y) lies at (left + x · sx, top + y · sy) with sx = width / 24
     * and sy = height / 24.
     */
    class Grid
    {
    public:
        static constexpr qreal Units = 24;

        explicit Grid(const QRectF &rect);

        qreal sx() const { return m_sx; }
        qreal sy() const { return m_sy; }
        QPointF point(qreal x, qreal y) const;
        /// The rectangle at grid point (x, y) of width × height units.
        QRectF rect(qreal x, qreal y, qreal width, qreal height) const;

    private:
        QPointF m_origin;
        qreal m_sx;
        qreal m_sy;
    };

    /// A transparent size × size pixmap (logical pixels) with the drawing on it.
    static QPixmap paintPixmap(int size, const QColor &color, const Drawing &drawing,
                               QPainter::RenderHints hints = QPainter::Antialiasing);
    /// The same pixmap as an icon; its disabled form has the drawing in disabledColor().
    static QIcon paintIcon(int size, const QColor &color, const Drawing &drawing,
                           QPainter::RenderHints hints = QPainter::Antialiasing);

    /// The colour icons are drawn in unless told otherwise: the WindowText
    /// colour of the Active group of the application palette right now.
    static QColor windowTextColor();
    /// The colour of disabled icons: the WindowText colour of the Disabled group
    /// of the application palette right now.
    static QColor disabledColor();

    /// Sets the pen of stroked icons (the colour, width in logical pixels,
    /// solid line, round caps and joins) and no brush.
    static void setStroke(QPainter *painter, const QColor &color, qreal width);
};
