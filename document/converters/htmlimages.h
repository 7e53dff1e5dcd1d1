// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * Takes the images out of HTML before Qt's HTML reader reads it, and puts them back into
 * what it read. Qt 6.4's reader takes time in the square of the length of a paragraph for
 * the images in it (after each image it moves its cursor back over it, which lays out
 * the whole paragraph again): 60 KB of images took seconds. Each image with an address
 * is replaced by a stand-in of a few characters of the private use area, which the
 * reader takes as text; an image without one, which the reader would drop, goes.
 */
class HtmlImages
{
public:
    /// A stretch of text as read, or an image (`image` not empty) where a stand-in was.
    struct Piece
    {
        QString text;
        QString image;
    };

    /// The HTML with its images replaced; the HTML itself when it has no image, or when
    /// it holds characters that stand-ins are made of, as such or as numeric references.
    QString takeOut(const QString &html);

    /// Whether the text holds a stand-in.
    bool hasStandIn(const QString &text) const;
    /// The text split at its stand-ins.
    QList<Piece> split(const QString &text) const;
    /// The text without its stand-ins, where no image can stand (in table cells).
    QString withoutStandIns(const QString &text) const;

private:
    QStringList m_sources; ///< the images' addresses, by number
};
