// SPDX-License-Identifier: MIT
#include "editor/dividerrenderer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>

DividerRenderer::DividerRenderer(QObject *parent) : QObject(parent) {}

QSizeF DividerRenderer::intrinsicSize(QTextDocument *document, int position,
                                      const QTextFormat &format)
{
    Q_UNUSED(format)
    // As wide as the line it stands in, less a little so it never wraps.
    const QTextBlockFormat block = document->findBlock(position).blockFormat();
    // A document with no positive text width is measured as if it were 400 pixels wide.
    const qreal textWidth = document->textWidth() > 0 ? document->textWidth() : 400;
    // Example: text width 600, document margin 4 and no block margins give 600 − 8 − 0 − 0 − 4 =
    // 588; qMax keeps at least 8 pixels on very narrow pages.
    const qreal width =
        textWidth - 2 * document->documentMargin() - block.leftMargin() - block.rightMargin() - 4;
    return {qMax<qreal>(8, width), Height};
}

void DividerRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                                 int position, const QTextFormat &format)
{
    Q_UNUSED(document)
    Q_UNUSED(position)
    Q_UNUSED(format)
    painter->save();
    const QColor colour = QGuiApplication::palette().color(QPalette::Active, QPalette::Mid);
    painter->setPen(QPen(colour, 1));
    // Rounding the centre and adding half a pixel puts the 1-pixel pen on a single pixel row, so
    // the rule is drawn sharp rather than smeared over two rows.
    const qreal y = qRound(rect.center().y()) + 0.5;
    painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    painter->restore();
}
