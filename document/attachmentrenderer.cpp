// SPDX-License-Identifier: MIT
#include "document/attachmentrenderer.h"

#include "document/chippainter.h"
#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "storage/attachmentrepository.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace {

// A chip is 36 high and at least 200 wide; intrinsicSize widens it to fit its label, so a label
// 100 pixels wide gives 100 + 2·12 + 16 + 8 = 148, raised to 200.
constexpr qreal ChipHeight = 36;
constexpr qreal ChipMinimumWidth = 200;
// Space under a picture, and under a chip, inside the object's line.
constexpr qreal BottomGap = 4;
// The chip is drawn 2 pixels shorter than its 36-pixel line, leaving this gap under it.
constexpr qreal ChipBottomGap = 2;

// A picture is drawn only for an image record whose bytes decoded; an image that failed to load
// falls back to the chip.
bool hasPicture(const AttachmentRenderer::Resolved &resolved)
{
    return resolved.isImage && !resolved.image.isNull();
}

} // namespace

// The repository is held through a QPointer, so it reads as null once that object is destroyed,
// and resolve then yields chips with no file name.
AttachmentRenderer::AttachmentRenderer(const AttachmentRepository *repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{}

QString AttachmentRenderer::chipLabel(const Resolved &resolved)
{
    return resolved.fileName.isEmpty() ? tr("Attachment") : resolved.fileName;
}

AttachmentRenderer::Resolved AttachmentRenderer::resolve(const QString &address)
{
    const QString id = DeltaEmbed::attachmentId(address);
    // Keyed by the id taken from the address, the same key that invalidate() takes.
    const auto cached = m_cache.constFind(id);
    if (cached != m_cache.constEnd())
        return cached.value();

    Resolved resolved;
    if (m_repository && !id.isEmpty()) {
        if (const std::optional<Attachment> record = m_repository->getById(id)) {
            resolved.fileName = record->filename;
            resolved.isImage = record->isImage();
            if (resolved.isImage) {
                const QByteArray bytes = m_repository->loadFile(id);
                QImage image;
                if (!bytes.isEmpty() && image.loadFromData(bytes)) {
                    // Example: an 800×600 picture becomes 560×420 here, so intrinsicSize reports
                    // 560×424 with the bottom gap.
                    if (image.width() > MaximumImageWidth)
                        image = image.scaledToWidth(MaximumImageWidth, Qt::SmoothTransformation);
                    resolved.image = image;
                }
            }
        }
    }
    // Cached even when empty, so a missing record or undecodable file is not looked up again on
    // every layout and paint until invalidate() or clearCache().
    m_cache.insert(id, resolved);
    return resolved;
}

void AttachmentRenderer::clearCache()
{
    m_cache.clear();
}

void AttachmentRenderer::invalidate(const QString &id)
{
    m_cache.remove(id);
}

QSizeF AttachmentRenderer::intrinsicSize(QTextDocument *document, int position,
                                         const QTextFormat &format)
{
    // Everything comes from the format's embed value, so the document and position are not needed.
    Q_UNUSED(document)
    Q_UNUSED(position)
    const Resolved resolved = resolve(format.stringProperty(DeltaFormatProperty::EmbedValue));
    if (hasPicture(resolved))
        return QSizeF(resolved.image.width(), resolved.image.height() + BottomGap);

    const qreal labelWidth =
        QFontMetricsF(QGuiApplication::font()).horizontalAdvance(chipLabel(resolved));
    const qreal width = labelWidth + 2 * ChipPainter::HorizontalPadding + ChipPainter::IconSize +
                        ChipPainter::IconGap;
    return QSizeF(std::max(width, ChipMinimumWidth), ChipHeight);
}

void AttachmentRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                                    int position, const QTextFormat &format)
{
    Q_UNUSED(document)
    Q_UNUSED(position)
    const Resolved resolved = resolve(format.stringProperty(DeltaFormatProperty::EmbedValue));
    painter->save();
    if (hasPicture(resolved)) {
        painter->drawImage(rect.topLeft(), resolved.image);
    } else {
        ChipPainter::drawChip(painter, rect.adjusted(0, 0, 0, -ChipBottomGap),
                              ChipPainter::Icon::Paperclip, chipLabel(resolved));
    }
    painter->restore();
}
