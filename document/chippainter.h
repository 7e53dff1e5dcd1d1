// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

/**
 * Draws the rounded chips that stand for files and other embeds inside note
 * text, with their small icons as vector shapes (so they never depend on a
 * font having the symbol), in the light or dark colours of the moment.
 */
class ChipPainter
{
public:
    enum class Icon {
        Paperclip,
        Image,
        Table,
        Embed,
    };

    /// Width of an icon and the gap after it, in pixels.
    static constexpr qreal IconSize = 16;
    static constexpr qreal IconGap = 8;
    /// Space between the chip's edge and its content, left and right.
    static constexpr qreal HorizontalPadding = 12;

    static QColor fillColor();
    static QColor borderColor();
    static QColor textColor();

    /// Draws a chip filling chipRect: icon and label, the label elided to fit.
    static void drawChip(QPainter *painter, const QRectF &chipRect, Icon icon,
                         const QString &label);
    /// Draws an icon (a 24-unit drawing) scaled into the square rect.
    static void drawIcon(QPainter *painter, const QRectF &rect, Icon icon, const QColor &color);
};
