// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QColor;
class QPainter;
QT_END_NAMESPACE

/**
 * The set-up shared by the small vector figures of the note rows and the
 * sidebar rows (NoteBadges, SidebarGlyphs): while it lives, the painter draws
 * antialiased strokes with a cosmetic pen of 1.5 pixels in one colour, round
 * caps and joins, and no fill; it puts the painter back as it found it when it
 * goes. The figures are designed on a 24-unit grid: canvas(u, v) is the grid
 * point (u, v) mapped onto the target rectangle.
 */
class GlyphCanvas
{
public:
    static constexpr qreal Units = 24;

    GlyphCanvas(QPainter *painter, const QRectF &rect, const QColor &color);
    ~GlyphCanvas();
    GlyphCanvas(const GlyphCanvas &) = delete;
    GlyphCanvas &operator=(const GlyphCanvas &) = delete;

    /// The grid point (u, v) in the target rectangle.
    QPointF operator()(qreal u, qreal v) const
    {
        return {m_rect.left() + u * m_rect.width() / Units,
                m_rect.top() + v * m_rect.height() / Units};
    }

private:
    QPainter *m_painter;
    QRectF m_rect;
};
