// SPDX-License-Identifier: MIT
#include "document/embedchiprenderer.h"

#include "document/chippainter.h"
#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextDocument>

namespace {

constexpr qreal ChipHeight = 28;
// Keeps a chip for a long address from running across the page.
constexpr qreal MaximumLabelWidth = 320;

ChipPainter::Icon iconFor(const QTextFormat &format)
{
    if (format.objectType() == DeltaObjectType::TableObject)
        return ChipPainter::Icon::Table;
    if (format.stringProperty(DeltaFormatProperty::EmbedKey) == DeltaEmbed::ImageKey)
        return ChipPainter::Icon::Image;
    return ChipPainter::Icon::Embed;
}

} // namespace

EmbedChipRenderer::EmbedChipRenderer(QObject *parent) : QObject(parent) {}

QString EmbedChipRenderer::label(const QTextFormat &format)
{
    const QString key = format.stringProperty(DeltaFormatProperty::EmbedKey);
    if (format.objectType() == DeltaObjectType::TableObject || key == DeltaEmbed::TableKey)
        return tr("Table");
    QString name = key;
    if (key == DeltaEmbed::ImageKey)
        name = tr("Image");
    else if (key.isEmpty())
        name = tr("Embed");
    const QString value = format.stringProperty(DeltaFormatProperty::EmbedValue);
    return value.isEmpty() ? name : name + QStringLiteral(": ") + value;
}

QSizeF EmbedChipRenderer::intrinsicSize(QTextDocument *document, int position,
                                        const QTextFormat &format)
{
    Q_UNUSED(position)
    // The label is drawn in the font the text layout gives the object: its
    // own, filled in from the document's. Measured in another (the
    // application's is smaller than the editor's), the chip cuts it off.
    const QFont font = document ? format.toCharFormat().font().resolve(document->defaultFont())
                                : QGuiApplication::font();
    const qreal labelWidth =
        std::min(QFontMetricsF(font).horizontalAdvance(label(format)), MaximumLabelWidth);
    return QSizeF(std::ceil(labelWidth) + 2 * ChipPainter::HorizontalPadding +
                      ChipPainter::IconSize + ChipPainter::IconGap,
                  ChipHeight);
}

void EmbedChipRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                                   int position, const QTextFormat &format)
{
    Q_UNUSED(document)
    Q_UNUSED(position)
    ChipPainter::drawChip(painter, rect.adjusted(0, 0, 0, -2), iconFor(format), label(format));
}
