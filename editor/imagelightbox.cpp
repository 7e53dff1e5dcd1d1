// SPDX-License-Identifier: MIT
#include "editor/imagelightbox.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr double KeyZoomIn = 1.25;
constexpr double KeyZoomOut = 0.8;
constexpr double WheelZoom = 1.15;

// Beyond these the view's scroll ranges overflow and the image vanishes; no
// one needs an image pixel larger than 64 screen pixels, or smaller than 1/64.
constexpr double MaximumZoom = 64;
constexpr double MinimumZoom = 1.0 / 64;

constexpr QSize MaximumSize(1400, 900);
constexpr QSize MinimumSize(480, 360);
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 16;
constexpr int FrameHeightWithCaption = 48;

} // namespace

/// The viewer's graphics view: hand-drag panning, and the vertical wheel
/// zooms under the pointer instead of scrolling.
class ImageLightbox::ZoomableView : public QGraphicsView
{
public:
    explicit ZoomableView(QWidget *parent) : QGraphicsView(parent)
    {
        setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setResizeAnchor(QGraphicsView::AnchorUnderMouse);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFrameShape(QFrame::NoFrame);
        setBackgroundBrush(QColor(10, 10, 10, 255));
    }

    /// Scales by the factor, relative to the current zoom, but not past the
    /// zoom limits (a fitted zoom already past one is not pushed further).
    void zoomBy(double factor)
    {
        const double current = transform().m11();
        double target = current * factor;
        if (factor > 1)
            target = qMin(target, qMax(MaximumZoom, current));
        else
            target = qMax(target, qMin(MinimumZoom, current));
        if (current <= 0 || target == current)
            return;
        scale(target / current, target / current);
    }

    /// Fits the item into the whole view, keeping its aspect ratio.
    void fitItem(const QGraphicsItem *item)
    {
        resetTransform();
        // The fitted image needs no scroll bars, but those shown for the
        // previous zoom would shrink the room it is fitted into and leave a
        // gap once they go: fit against the whole view.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fitInView(item, Qt::KeepAspectRatio);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const int vertical = event->angleDelta().y();
        if (vertical == 0) {
            QGraphicsView::wheelEvent(event);
            return;
        }
        // One step per event, whatever its size, so a notch is 1.15 on any mouse.
        zoomBy(vertical > 0 ? WheelZoom : 1.0 / WheelZoom);
        event->accept();
    }
};

ImageLightbox::ImageLightbox(const QImage &image, const QString &caption, QWidget *parent)
    : QDialog(parent), m_scene(new QGraphicsScene(this)), m_view(new ZoomableView(this))
{
    setWindowTitle(tr("Image"));
    setWindowFlag(Qt::Dialog);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background-color: #0a0a0a; }"));

    m_imageItem = m_scene->addPixmap(QPixmap::fromImage(image, Qt::AutoColor));
    m_scene->setSceneRect(m_imageItem->boundingRect());
    m_view->setScene(m_scene);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);

    // The caption is usually a file name, which may come from someone else:
    // it is shown as it is, never read as rich text.
    if (!caption.isEmpty()) {
        m_captionLabel = new QLabel(this);
        m_captionLabel->setTextFormat(Qt::PlainText);
        m_captionLabel->setText(caption);
        m_captionLabel->setAlignment(Qt::AlignCenter);
        m_captionLabel->setStyleSheet(QStringLiteral("QLabel { color: #cccccc; "
                                                     "background-color: #0a0a0a; "
                                                     "padding: 8px; font-size: 12px; }"));
        layout->addWidget(m_captionLabel, 0);
    }

    QSize availableScreen;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        availableScreen = screen->availableSize();
    resize(initialSize(image.size(), m_captionLabel != nullptr, availableScreen));
}

QSize ImageLightbox::initialSize(const QSize &imageSize, bool hasCaption,
                                 const QSize &availableScreen)
{
    QSize size(imageSize.width() + FrameWidth,
               imageSize.height() + (hasCaption ? FrameHeightWithCaption : FrameHeight));

    QSize limit = MaximumSize;
    if (availableScreen.isValid()) {
        limit.setWidth(qMin(limit.width(), availableScreen.width() * 3 / 4));
        limit.setHeight(qMin(limit.height(), availableScreen.height() * 3 / 4));
    }
    return size.boundedTo(limit).expandedTo(MinimumSize);
}

void ImageLightbox::fitToView()
{
    if (m_imageItem)
        m_view->fitItem(m_imageItem);
}

void ImageLightbox::zoomBy(double factor)
{
    m_view->zoomBy(factor);
}

void ImageLightbox::keyPressEvent(QKeyEvent *event)
{
    // Compared by key code alone: "+" needs Shift on many layouts, and the
    // keypad sends the same codes.
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(KeyZoomIn);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomBy(KeyZoomOut);
        break;
    case Qt::Key_0:
        fitToView();
        break;
    case Qt::Key_1:
        m_view->resetTransform();
        break;
    case Qt::Key_Q:
    case Qt::Key_Escape:
        accept();
        break;
    default:
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ImageLightbox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

void ImageLightbox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_fitted) {
        m_fitted = true;
        fitToView();
    }
}
