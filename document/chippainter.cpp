// SPDX-License-Identifier: MIT
#include "document/chippainter.h"

#include "document/bodystyle.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace {

// Icons are drawn on a 24-unit grid.
constexpr qreal Grid = 24;

// One continuous open stroke on the 24-unit grid, three straight runs joined by half-circle arcs,
// drawn by the pen with no fill.
QPainterPath paperclipPath()
{
    QPainterPath path(QPointF(16, 6));
    path.lineTo(16, 16.5);
    path.arcTo(QRectF(8, 12.5, 8, 8), 0, -180);
    path.lineTo(8, 5.5);
    path.arcTo(QRectF(8, 2.75, 5.5, 5.5), 180, -180);
    path.lineTo(13.5, 15.5);
    path.arcTo(QRectF(10.5, 14, 3, 3), 0, -180);
    path.lineTo(10.5, 7);
    return path;
}

// A rounded frame, a zigzag skyline and a small circle, all stroked with no fill.
QPainterPath imagePath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    path.moveTo(5, 17);
    path.lineTo(10, 11);
    path.lineTo(14, 15);
    path.lineTo(16, 13);
    path.lineTo(19, 17);
    path.addEllipse(QPointF(15.5, 9), 1.5, 1.5);
    return path;
}

// A rounded frame split by two horizontal and two vertical lines into a three-by-three grid.
QPainterPath tablePath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    path.moveTo(3, 10);
    path.lineTo(21, 10);
    path.moveTo(3, 14.5);
    path.lineTo(21, 14.5);
    path.moveTo(9, 5);
    path.lineTo(9, 19);
    path.moveTo(15, 5);
    path.lineTo(15, 19);
    return path;
}

QPainterPath embedPath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
    path.moveTo(8, 10);
    path.lineTo(16, 10);
    path.moveTo(8, 14);
    path.lineTo(13, 14);
    return path;
}

QPainterPath iconPath(ChipPainter::Icon icon)
{
    // Embed breaks out to the return below, which also catches any value outside the enum.
    switch (icon) {
    case ChipPainter::Icon::Paperclip:
        return paperclipPath();
    case ChipPainter::Icon::Image:
        return imagePath();
    case ChipPainter::Icon::Table:
        return tablePath();
    case ChipPainter::Icon::Embed:
        break;
    }
    return embedPath();
}

} // namespace

QColor ChipPainter::fillColor()
{
    return QColor(QLatin1String(Style::Color::isDark() ? "#2A2D31" : "#ECEEF1"));
}

QColor ChipPainter::borderColor()
{
    return QColor(QLatin1String(Style::Color::isDark() ? "#3A3A3A" : "#E0E0E0"));
}

QColor ChipPainter::textColor()
{
    return QColor(QLatin1String(Style::Color::isDark() ? "#C4C6CF" : "#44474E"));
}

void ChipPainter::drawIcon(QPainter *painter, const QRectF &rect, Icon icon, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(rect.topLeft());
    // Maps the 24-unit grid onto rect; the 1.8 pen width is scaled too, so in a 16-pixel icon it
    // strokes about 1.2 pixels wide.
    painter->scale(rect.width() / Grid, rect.height() / Grid);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(iconPath(icon));
    painter->restore();
}

void ChipPainter::drawChip(QPainter *painter, const QRectF &chipRect, Icon icon,
                           const QString &label)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(fillColor());
    painter->setPen(QPen(borderColor(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The corner radius is 6 in absolute pixels, not a percentage of the chip's size.
    painter->drawRoundedRect(chipRect, 6, 6, Qt::AbsoluteSize);

    // Padding applies only left and right; the icon is centred vertically in the full chip height.
    const QRectF content = chipRect.adjusted(HorizontalPadding, 0, -HorizontalPadding, 0);
    const QColor color = textColor();
    const QRectF iconRect(content.left(), content.center().y() - IconSize / 2, IconSize, IconSize);
    drawIcon(painter, iconRect, icon, color);

    // The label starts after the icon and its gap, 12 + 16 + 8 = 36 pixels from the chip's left
    // edge.
    const QRectF textRect = content.adjusted(IconSize + IconGap, 0, 0, 0);
    // A print is laid out in screen pixels and scaled onto the printer's dots; a font sized
    // in points would be sized for the printer's dots and scaled again, so the label takes
    // its size in pixels.
    QFont font = painter->font();
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0) {
        // At 96 pixels per 72 points, a 10-point font becomes qRound(13.33) = 13 pixels; std::max
        // keeps a tiny point size from rounding to 0.
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
        painter->setFont(font);
    }
    // Elided to the room left; a chip narrower than its padding and icon gives a negative width,
    // which is clamped to 0.
    const QString shown =
        QFontMetricsF(painter->font())
            .elidedText(label, Qt::ElideRight, std::max<qreal>(0, textRect.width()));
    painter->setPen(color);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}
