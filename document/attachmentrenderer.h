// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextObjectInterface>

class AttachmentRepository;

/**
 * Sizes and draws the attachment objects of an editor document
 * (DeltaObjectType::AttachmentObject): an image attachment as the picture,
 * scaled to at most 560 pixels wide, any other attachment, or one that cannot
 * be found or decoded, as a rounded file chip with a paperclip and the file
 * name. Each attachment is read and decoded once and kept in a cache by id
 * until clearCache() or invalidate(); a lookup that found nothing is cached
 * too. The editor registers one for its document.
 */
class AttachmentRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    /// One looked-up attachment.
    struct Resolved
    {
        /// The picture at display width; null when not an image or unreadable.
        QImage image;
        /// The file name of the record; empty when no record was found.
        QString fileName;
        /// The record's MIME type is an image type.
        bool isImage = false;
    };

    /// Pictures wider than this are scaled down to it.
    static constexpr int MaximumImageWidth = 560;

    /// The repository is not owned and may be null: everything is then a chip.
    explicit AttachmentRenderer(const AttachmentRepository *repository, QObject *parent = nullptr);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    /// Looks an attachment up by its address or bare id, through the cache.
    Resolved resolve(const QString &address);
    void clearCache();
    void invalidate(const QString &id);

    /// The text a file chip shows: the file name, or "Attachment" without one.
    static QString chipLabel(const Resolved &resolved);

private:
    QPointer<const AttachmentRepository> m_repository;
    QHash<QString, Resolved> m_cache;
};
