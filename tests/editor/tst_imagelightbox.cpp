// SPDX-License-Identifier: MIT
#include "editor/imagelightbox.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Every pixel gets the same colour, so any pixel grabbed from inside the image can be checked
// against it.
QImage filledImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x40, 0x80, 0xC0));
    return image;
}

// The lightbox is expected to hold one graphics view, found through findChild.
QGraphicsView *viewOf(const ImageLightbox &lightbox)
{
    return lightbox.findChild<QGraphicsView *>();
}

// m11 is the horizontal scale; tests that check m22 as well show that the zoom is the same both
// ways.
double zoomOf(const ImageLightbox &lightbox)
{
    return viewOf(lightbox)->transform().m11();
}

// The event carries an angle delta only (the pixel delta is empty) and is sent straight to the
// viewport, so it is handled before sendWheel returns.
void sendWheel(QGraphicsView *view, const QPoint &position, const QPoint &angleDelta)
{
    QWidget *viewport = view->viewport();
    QWheelEvent event(position, viewport->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

using Viewer = std::unique_ptr<ImageLightbox>;

// Returns null when the window never gets exposed, so each caller must QVERIFY the result before
// using it.
Viewer shownViewer(const QImage &image, const QString &caption = QString())
{
    Viewer lightbox = std::make_unique<ImageLightbox>(image, caption);
    lightbox->show();
    if (!QTest::qWaitForWindowExposed(lightbox.get()))
        return nullptr;
    return lightbox;
}

} // namespace

class TestImageLightbox : public QObject
{
    Q_OBJECT

private slots:
    void initialSize_data();
    void initialSize();
    void window();
    void smallImageOpensAtTheMinimumAndIsFitted();
    void fitUsesTheWholeView_data();
    void fitUsesTheWholeView();
    void caption();
    void zoomKeys_data();
    void zoomKeys();
    void wheelZooms_data();
    void wheelZooms();
    void wheelZoomsUnderThePointer();
    void horizontalWheelScrolls();
    void dragPans();
    void zoomStaysWithinLimits();
    void tinyImageFitsBeyondTheLimit();
    void resizeKeepsTheZoom();
    void showingAgainKeepsTheZoom();
    void closeKeys_data();
    void closeKeys();
    void closeButtonCloses();
    void emptyImageIsHarmless();
};

void TestImageLightbox::initialSize_data()
{
    // The arguments are the image size, whether a caption is shown and the screen size; expected
    // is the window size.
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("hasCaption");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("tiny image: the minimum")
        << QSize(10, 10) << false << QSize(1920, 1080) << QSize(480, 360);
    // Width is the smallest of image plus 16, 1400 and 3/4 of 1920; height is 3/4 of 1080 = 810.
    QTest::newRow("large image bounded by 1400 wide and 3/4 of the screen's height")
        << QSize(4000, 3000) << true << QSize(1920, 1080) << QSize(1400, 810);
    // 600 by 400 with a caption gives 600 + 16 by 400 + 48 = 616 by 448.
    QTest::newRow("caption adds 48, no caption 16")
        << QSize(600, 400) << true << QSize(2560, 1440) << QSize(616, 448);
    QTest::newRow("no caption") << QSize(600, 400) << false << QSize(2560, 1440) << QSize(616, 416);
    QTest::newRow("no screen: 1400 x 900")
        << QSize(5000, 5000) << false << QSize() << QSize(1400, 900);
    // Three quarters of 1001 is 750.75 and of 803 is 602.25; both are cut down to 750 and 602.
    QTest::newRow("three quarters truncate")
        << QSize(5000, 5000) << false << QSize(1001, 803) << QSize(750, 602);
    // Three quarters of 600 by 400 is 450 by 300, below the minimum, so 480 by 360 wins.
    QTest::newRow("small screen: the minimum wins over the limit")
        << QSize(5000, 5000) << false << QSize(600, 400) << QSize(480, 360);
    // The width meets the 1400 limit while the height, 20 + 48 = 68, is raised to the 360 minimum.
    QTest::newRow("wide strip: each direction on its own")
        << QSize(3000, 20) << true << QSize(1920, 1080) << QSize(1400, 360);
}

void TestImageLightbox::initialSize()
{
    QFETCH(QSize, image);
    QFETCH(bool, hasCaption);
    QFETCH(QSize, screen);
    QFETCH(QSize, expected);
    QCOMPARE(ImageLightbox::initialSize(image, hasCaption, screen), expected);
}

void TestImageLightbox::window()
{
    ImageLightbox lightbox(filledImage(100, 80), QString());
    // With no caption the title falls back to "Image".
    QCOMPARE(lightbox.windowTitle(), QStringLiteral("Image"));
    QVERIFY(lightbox.isModal());
    QVERIFY(lightbox.windowFlags().testFlag(Qt::Dialog));
    QCOMPARE(lightbox.styleSheet(), QStringLiteral("QDialog { background-color: #0a0a0a; }"));

    QGraphicsView *view = viewOf(lightbox);
    QCOMPARE(view->dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(view->backgroundBrush().color(), QColor(10, 10, 10));
    QCOMPARE(view->frameShape(), QFrame::NoFrame);
    QVERIFY(view->renderHints().testFlag(QPainter::SmoothPixmapTransform));
    // The scene covers the image exactly.
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 100, 80));
}

void TestImageLightbox::smallImageOpensAtTheMinimumAndIsFitted()
{
    Viewer lightbox = shownViewer(filledImage(10, 10));
    QVERIFY(lightbox);
    // A 10 by 10 image opens at the minimum window size.
    QCOMPARE(lightbox->size(), QSize(480, 360));

    // Scaled up to fill the view, keeping the aspect ratio.
    const QTransform transform = viewOf(*lightbox)->transform();
    // Equal scales mean the aspect ratio is kept.
    QCOMPARE(transform.m11(), transform.m22());
    const QSize viewport = viewOf(*lightbox)->viewport()->size();
    const double shown = 10 * transform.m11();
    const int room = qMin(viewport.width(), viewport.height());
    // The image may fall up to 8 pixels short of the smaller side of the viewport but never go
    // over it.
    QVERIFY2(shown <= room && shown >= room - 8,
             qPrintable(QStringLiteral("%1 shown in %2").arg(shown).arg(room)));
}

void TestImageLightbox::fitUsesTheWholeView_data()
{
    QTest::addColumn<QSize>("image");
    QTest::newRow("wide") << QSize(2000, 1000);
    QTest::newRow("tall") << QSize(900, 3000);
}

void TestImageLightbox::fitUsesTheWholeView()
{
    QFETCH(QSize, image);
    Viewer lightbox = shownViewer(filledImage(image.width(), image.height()), "photo.png");
    QVERIFY(lightbox);
    QGraphicsView *view = viewOf(*lightbox);
    const double fitted = zoomOf(*lightbox);

    // The image reaches the view's edges (fitting keeps a 2 px margin) in
    // one direction, and no scroll bar is left to take room.
    const QSize viewport = view->viewport()->size();
    // The viewport is as big as the view, so neither a frame nor a scroll bar takes room.
    QCOMPARE(viewport, view->size());
    const double widthGap = viewport.width() - image.width() * fitted;
    const double heightGap = viewport.height() - image.height() * fitted;
    QVERIFY2(qMin(widthGap, heightGap) <= 5 && qMin(widthGap, heightGap) >= 0,
             qPrintable(QStringLiteral("gaps %1 and %2").arg(widthGap).arg(heightGap)));

    // Fitting again from the actual size, with scroll bars showing, gives the same zoom.
    QTest::keyClick(view, Qt::Key_1);
    QTRY_VERIFY(view->horizontalScrollBar()->isVisible() || view->verticalScrollBar()->isVisible());
    QTest::keyClick(view, Qt::Key_0);
    // Fitting from there gives the same zoom as before, so the space the scroll bars took is not
    // counted against the fit.
    QCOMPARE(zoomOf(*lightbox), fitted);
    // Once fitted again, the scroll bars go and the viewport fills the view.
    QTRY_COMPARE(view->viewport()->size(), view->size());
}

void TestImageLightbox::caption()
{
    // Markup and an ampersand in the name show whether the label reads it as rich text.
    const QString name = QStringLiteral("<b>holiday</b> & more.png");
    ImageLightbox withCaption(filledImage(200, 100), name);
    auto *label = withCaption.findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), name);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->styleSheet(), QStringLiteral("QLabel { color: #cccccc; background-color: "
                                                 "#0a0a0a; padding: 8px; font-size: 12px; }"));

    ImageLightbox withoutCaption(filledImage(200, 100), QString());
    // An empty caption means no label at all.
    QVERIFY(!withoutCaption.findChild<QLabel *>());
}

void TestImageLightbox::zoomKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<double>("relativeToFit");
    QTest::addColumn<bool>("actualSize");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Each + multiplies by 1.25 and each - by 0.8, so the expected factor is 1.5625 × 0.8 = 1.25.
    QTest::newRow("+ + -") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Minus} << none
                           << 1.25 * 1.25 * 0.8 << false;
    QTest::newRow("= zooms in") << QList<int>{Qt::Key_Equal} << none << 1.25 << false;
    QTest::newRow("_ zooms out") << QList<int>{Qt::Key_Underscore} << none << 0.8 << false;
    QTest::newRow("modifiers are ignored")
        << QList<int>{Qt::Key_Plus} << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::KeypadModifier)
        << 1.25 << false;
    // relativeToFit is not read when actualSize is true.
    QTest::newRow("1 shows the image at its size")
        << QList<int>{Qt::Key_Plus, Qt::Key_1} << none << 0.0 << true;
    // Key 0 returns to the fitted zoom wherever the zoom was before.
    QTest::newRow("0 fits again") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_1, Qt::Key_0}
                                  << none << 1.0 << false;
    QTest::newRow("other keys leave the zoom")
        << QList<int>{Qt::Key_A, Qt::Key_2} << none << 1.0 << false;
}

void TestImageLightbox::zoomKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(double, relativeToFit);
    QFETCH(bool, actualSize);

    Viewer lightbox = shownViewer(filledImage(2000, 1500), QStringLiteral("photo.png"));
    QVERIFY(lightbox);
    const double fitted = zoomOf(*lightbox);
    // The test requires a fitted zoom below 0.5 before any key is pressed.
    QVERIFY(fitted < 0.5);

    // The keys reach the viewer through the view, which has the focus.
    for (const int key : keys)
        QTest::keyClick(viewOf(*lightbox), Qt::Key(key), modifiers);

    if (actualSize) {
        // Actual size is the identity transform: scale 1, no rotation or shear.
        QCOMPARE(viewOf(*lightbox)->transform(), QTransform());
    } else {
        QCOMPARE(zoomOf(*lightbox), fitted * relativeToFit);
        // m22 is checked too, to show the zoom stays the same both ways.
        QCOMPARE(viewOf(*lightbox)->transform().m22(), fitted * relativeToFit);
    }
    QVERIFY(lightbox->isVisible());
}

void TestImageLightbox::wheelZooms_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<double>("factor");
    QTest::newRow("one notch up") << QPoint(0, 120) << 1.15;
    QTest::newRow("one notch down") << QPoint(0, -120) << 1 / 1.15;
    // Each event zooms by one step of 1.15 however large its delta is, and the sign of the
    // vertical part sets the direction.
    QTest::newRow("a small touchpad step counts as a notch") << QPoint(0, 8) << 1.15;
    QTest::newRow("a big step still counts once") << QPoint(0, -480) << 1 / 1.15;
    // The vertical part, 60, is positive, so this zooms in even though there is a horizontal part.
    QTest::newRow("diagonal: the vertical part zooms") << QPoint(30, 60) << 1.15;
}

void TestImageLightbox::wheelZooms()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(double, factor);

    Viewer lightbox = shownViewer(filledImage(800, 600));
    QVERIFY(lightbox);
    const double fitted = zoomOf(*lightbox);
    QGraphicsView *view = viewOf(*lightbox);
    sendWheel(view, view->viewport()->rect().center(), angleDelta);
    QCOMPARE(zoomOf(*lightbox), fitted * factor);
}

void TestImageLightbox::wheelZoomsUnderThePointer()
{
    Viewer lightbox = shownViewer(filledImage(2000, 1500));
    QVERIFY(lightbox);
    QGraphicsView *view = viewOf(*lightbox);
    // At actual size the image overflows the view, so the view can scroll to keep the pointer's
    // point in place.
    QTest::keyClick(view, Qt::Key_1);

    const QPoint pointer(view->viewport()->width() / 4, view->viewport()->height() / 3);
    QTest::mouseMove(view->viewport(), pointer);
    QTRY_VERIFY(view->underMouse());
    // The scene point under the pointer must stay within 2 pixels after the zoom.
    const QPointF before = view->mapToScene(pointer);
    sendWheel(view, pointer, QPoint(0, 120));
    // One notch from actual size gives exactly 1.15.
    QCOMPARE(zoomOf(*lightbox), 1.15);
    const QPointF after = view->mapToScene(pointer);
    QVERIFY2(QLineF(before, after).length() < 2,
             qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4)")
                            .arg(before.x())
                            .arg(before.y())
                            .arg(after.x())
                            .arg(after.y())));
}

void TestImageLightbox::horizontalWheelScrolls()
{
    Viewer lightbox = shownViewer(filledImage(2000, 1500));
    QVERIFY(lightbox);
    QGraphicsView *view = viewOf(*lightbox);
    // At actual size the horizontal scroll bar has a range.
    QTest::keyClick(view, Qt::Key_1);
    QScrollBar *horizontal = view->horizontalScrollBar();
    QVERIFY(horizontal->maximum() > 0);
    // Starting in the middle lets a scroll in either direction change the value.
    horizontal->setValue(horizontal->maximum() / 2);
    const int before = horizontal->value();

    sendWheel(view, view->viewport()->rect().center(), QPoint(-120, 0));
    // A horizontal-only delta scrolls and leaves the zoom at 1.
    QCOMPARE(zoomOf(*lightbox), 1.0);
    QVERIFY(horizontal->value() != before);
}

void TestImageLightbox::dragPans()
{
    Viewer lightbox = shownViewer(filledImage(2000, 1500));
    QVERIFY(lightbox);
    QGraphicsView *view = viewOf(*lightbox);
    QTest::keyClick(view, Qt::Key_1);
    // Centring leaves room to scroll in every direction while dragging.
    view->centerOn(1000, 750);
    const int startX = view->horizontalScrollBar()->value();
    const int startY = view->verticalScrollBar()->value();

    QWidget *viewport = view->viewport();
    const QPoint from = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, from - QPoint(60, 30));
    QTest::mouseMove(viewport, from - QPoint(120, 40));
    // In all the pointer moves 120 left and 40 up before the button is released.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(120, 40));

    // The image follows the hand: dragging left and up shows more of the right and bottom.
    QCOMPARE(view->horizontalScrollBar()->value(), startX + 120);
    QCOMPARE(view->verticalScrollBar()->value(), startY + 40);
    // Dragging pans without changing the zoom.
    QCOMPARE(zoomOf(*lightbox), 1.0);
}

void TestImageLightbox::zoomStaysWithinLimits()
{
    Viewer lightbox = shownViewer(filledImage(2000, 1500));
    QVERIFY(lightbox);
    QGraphicsView *view = viewOf(*lightbox);

    // Held keys or a fast touchpad send many steps; far enough in, the view's
    // ranges would overflow and the image vanish.
    for (int i = 0; i < 120; ++i)
        QTest::keyClick(view, Qt::Key_Plus);
    // However many steps come in, + stops at a zoom of 64.
    QCOMPARE(zoomOf(*lightbox), 64.0);
    for (int i = 0; i < 40; ++i)
        sendWheel(view, view->viewport()->rect().center(), QPoint(0, 120));
    // The wheel stops at the same upper limit.
    QCOMPARE(zoomOf(*lightbox), 64.0);
    const QImage shown = view->viewport()->grab().toImage();
    // The centre pixel still has the image colour, so at 64 the image is still drawn.
    QCOMPARE(shown.pixelColor(shown.rect().center()), QColor(0x40, 0x80, 0xC0));

    for (int i = 0; i < 200; ++i)
        sendWheel(view, view->viewport()->rect().center(), QPoint(0, -120));
    // Zooming out stops at 1/64.
    QCOMPARE(zoomOf(*lightbox), 1.0 / 64);

    QTest::keyClick(view, Qt::Key_Plus);
    // The next step multiplies the limited value: 1/64 × 1.25.
    QCOMPARE(zoomOf(*lightbox), 1.25 / 64);
}

void TestImageLightbox::tinyImageFitsBeyondTheLimit()
{
    Viewer lightbox = shownViewer(filledImage(2, 2));
    QVERIFY(lightbox);
    const double fitted = zoomOf(*lightbox);
    // A 2 by 2 image in a window of at least 480 by 360 fits at more than 64, above the upper
    // limit.
    QVERIFY(fitted > 64);

    QTest::keyClick(viewOf(*lightbox), Qt::Key_Plus);
    // Past the limit, + leaves the zoom as it is rather than cutting it back to 64.
    QCOMPARE(zoomOf(*lightbox), fitted);
    QTest::keyClick(viewOf(*lightbox), Qt::Key_Minus);
    // - still multiplies by 0.8 from the fitted zoom.
    QCOMPARE(zoomOf(*lightbox), fitted * 0.8);
}

void TestImageLightbox::resizeKeepsTheZoom()
{
    Viewer lightbox = shownViewer(filledImage(800, 600));
    QVERIFY(lightbox);
    QTest::keyClick(viewOf(*lightbox), Qt::Key_Plus);
    const double zoom = zoomOf(*lightbox);

    lightbox->resize(lightbox->size() + QSize(100, 60));
    // QTRY waits until the layout has given the viewport the new width.
    QTRY_COMPARE(viewOf(*lightbox)->viewport()->width(), lightbox->width());
    // After the user has zoomed, a resize does not fit the image again.
    QCOMPARE(zoomOf(*lightbox), zoom);
}

void TestImageLightbox::showingAgainKeepsTheZoom()
{
    Viewer lightbox = shownViewer(filledImage(800, 600));
    QVERIFY(lightbox);
    QTest::keyClick(viewOf(*lightbox), Qt::Key_Minus);
    const double zoom = zoomOf(*lightbox);

    lightbox->hide();
    lightbox->show();
    QVERIFY(QTest::qWaitForWindowExposed(lightbox.get()));
    // Hiding and showing again keeps the zoom the user set.
    QCOMPARE(zoomOf(*lightbox), zoom);
}

void TestImageLightbox::closeKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Q") << int(Qt::Key_Q);
}

void TestImageLightbox::closeKeys()
{
    QFETCH(int, key);

    // As the editor opens it: deleted when closed.
    auto *lightbox = new ImageLightbox(filledImage(300, 200), QStringLiteral("a.png"));
    // WA_DeleteOnClose deletes the dialog once it is closed, and the QPointer turns null at that
    // point.
    lightbox->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ImageLightbox> guard(lightbox);
    lightbox->show();
    QVERIFY(QTest::qWaitForWindowExposed(lightbox));
    QSignalSpy accepted(lightbox, &QDialog::accepted);
    QSignalSpy rejected(lightbox, &QDialog::rejected);

    QTest::keyClick(viewOf(*lightbox), Qt::Key(key));
    // Escape as well as Q counts as accepted, not rejected.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(rejected.count(), 0);
    // The deletion runs later in the event loop, so QTRY waits for it.
    QTRY_VERIFY(guard.isNull());
}

void TestImageLightbox::closeButtonCloses()
{
    auto *lightbox = new ImageLightbox(filledImage(300, 200), QString());
    lightbox->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ImageLightbox> guard(lightbox);
    lightbox->show();
    QVERIFY(QTest::qWaitForWindowExposed(lightbox));
    // close returns true when the dialog agreed to close.
    QVERIFY(lightbox->close());
    QTRY_VERIFY(guard.isNull());
}

void TestImageLightbox::emptyImageIsHarmless()
{
    // A null image still opens the window at the minimum size.
    Viewer lightbox = shownViewer(QImage(), QStringLiteral("broken.png"));
    QVERIFY(lightbox);
    QCOMPARE(lightbox->size(), QSize(480, 360));
    for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_0, Qt::Key_1})
        QTest::keyClick(viewOf(*lightbox), key);
    // Zoom keys and the wheel on an empty image must leave the window open.
    sendWheel(viewOf(*lightbox), QPoint(10, 10), QPoint(0, 120));
    QVERIFY(lightbox->isVisible());
}

QTEST_MAIN(TestImageLightbox)
#include "tst_imagelightbox.moc"
