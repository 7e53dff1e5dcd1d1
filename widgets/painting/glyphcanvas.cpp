// SPDX-License-Identifier: MIT
#include "widgets/painting/glyphcanvas.h"

#include <QColor>
#include <QPainter>
#include <QPen>

GlyphCanvas::GlyphCanvas(QPainter *painter, const QRectF &rect, const QColor &color)
    : m_painter(painter), m_rect(rect)
{
    // Restored in the destructor, so the pen, brush and antialiasing set below do not outlast the
    // canvas.
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Cosmetic: stays 1.5 device pixels wide whatever transform the painter carries.
    pen.setCosmetic(true);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
}

GlyphCanvas::~GlyphCanvas()
{
    m_painter->restore();
}
