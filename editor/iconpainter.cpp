// SPDX-License-Identifier: MIT
#include "editor/iconpainter.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPen>

IconPainter::Grid::Grid(const QRectF &rect)
    : m_origin(rect.topLeft()), m_sx(rect.width() / Units), m_sy(rect.height() / Units)
{}

QPointF IconPainter::Grid::point(qreal x, qreal y) const
{
    return {m_origin.x() + x * m_sx, m_origin.y() + y * m_sy};
}

QRectF IconPainter::Grid::rect(qreal x, qreal y, qreal width, qreal height) const
{
    return {point(x, y), QSizeF(width * m_sx, height * m_sy)};
}

QPixmap IconPainter::paintPixmap(int size, const QColor &color, const Drawing &drawing,
                                 QPainter::RenderHints hints)
{
    const int deviceSize = qRound(size * PixelRatio);
    QPixmap pixmap(deviceSize, deviceSize);
    pixmap.setDevicePixelRatio(PixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHints(hints);
    drawing(&painter, QRectF(0, 0, size, size), color);
    painter.end();
    return pixmap;
}

QIcon IconPainter::paintIcon(int size, const QColor &color, const Drawing &drawing,
                             QPainter::RenderHints hints)
{
    // A disabled button takes the drawing in the palette's colour for disabled
    // text: the style's own greying of a light icon on a dark bar is too faint
    // to tell an unusable button from a usable one.
    QIcon icon(paintPixmap(size, color, drawing, hints));
    icon.addPixmap(paintPixmap(size, disabledColor(), drawing, hints), QIcon::Disabled);
    return icon;
}

QColor IconPainter::windowTextColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QColor IconPainter::disabledColor()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

void IconPainter::setStroke(QPainter *painter, const QColor &color, qreal width)
{
    painter->setPen(QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
}
