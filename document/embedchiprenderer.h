// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTextObjectInterface>

/**
 * Draws the embeds of a note that the editor keeps without modelling them
 * (DeltaObjectType::UnknownEmbedObject, and tables that share a line with
 * other content: DeltaObjectType::TableObject) as small chips naming them.
 * It only draws: an address held by an embed is shown, never fetched.
 * DeltaDocument registers one for its own document.
 */
class EmbedChipRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit EmbedChipRenderer(QObject *parent = nullptr);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    /// The text a chip shows for the object character's format.
    static QString label(const QTextFormat &format);
};
