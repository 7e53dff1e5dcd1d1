// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

QT_BEGIN_NAMESPACE
class QGraphicsPixmapItem;
class QGraphicsScene;
class QImage;
class QLabel;
QT_END_NAMESPACE

/**
 * Shows one image large on a near-black background, with an optional caption
 * below it. The first show fits the image into the window; then "+" / "="
 * and "-" / "_" or the mouse wheel zoom under the pointer, "0" fits again,
 * "1" shows the image at its own size, and dragging pans. Q or Escape closes
 * the viewer through accept().
 *
 * The caller loads the image; the viewer touches no storage. The editor
 * creates one per opened image with WA_DeleteOnClose and shows it without
 * waiting.
 */
class ImageLightbox : public QDialog
{
    Q_OBJECT

public:
    /// The caption is shown as plain text; an empty caption shows none.
    ImageLightbox(const QImage &image, const QString &caption, QWidget *parent = nullptr);

    /// Fits the whole image into the view, keeping its aspect ratio.
    void fitToView();
    /// Scales the view by the factor, relative to the current zoom; the zoom
    /// stays between 1/64 and 64 (a fitted zoom outside is kept).
    void zoomBy(double factor);

    /**
     * The window size the viewer opens at: the image plus room for the
     * margins and the caption, bounded by 1400 × 900 and by three quarters of
     * the available screen (an invalid availableScreen means no screen), and
     * at least 480 × 360.
     */
    static QSize initialSize(const QSize &imageSize, bool hasCaption, const QSize &availableScreen);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    /// A resized viewer keeps its zoom: the view stays anchored under the pointer.
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class ZoomableView;

    QGraphicsScene *m_scene = nullptr;
    ZoomableView *m_view = nullptr;
    QGraphicsPixmapItem *m_imageItem = nullptr;
    QLabel *m_captionLabel = nullptr;
    /// Set by the first show, so only that show fits the image automatically.
    bool m_fitted = false;
};
