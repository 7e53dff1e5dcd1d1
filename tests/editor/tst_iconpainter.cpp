// SPDX-License-Identifier: MIT
#include "editor/iconpainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPen>
#include <QTest>

class TestIconPainter : public QObject
{
    Q_OBJECT

private slots:
    void paintsAtDoubleDensityOnTransparency();
    void passesTheRenderHints();
    void gridMapsUnitsOntoTheRectangle();
    void strokePen();
    void windowTextColorIsTheActiveOne();
};

void TestIconPainter::paintsAtDoubleDensityOnTransparency()
{
    // Both are filled in by the drawing callback, so the test sees what paintPixmap passes to it.
    QRectF seenRect;
    QColor seenColor;
    const QPixmap pixmap = IconPainter::paintPixmap(
        18, Qt::red, [&](QPainter *painter, const QRectF &rect, const QColor &color) {
            seenRect = rect;
            seenColor = color;
            // The left half of the logical square.
            painter->fillRect(QRectF(0, 0, 9, 18), color);
        });

    // The callback works in logical units, getting an 18 by 18 square and the colour it was given.
    QCOMPARE(seenRect, QRectF(0, 0, 18, 18));
    QCOMPARE(seenColor, QColor(Qt::red));
    // The pixmap always has a device pixel ratio of 2, so 18 logical units become 36 by 36 pixels
    // whatever the screen.
    QCOMPARE(pixmap.size(), QSize(36, 36));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(18, 18));

    const QImage image = pixmap.toImage();
    // Nine logical columns fill device columns 0 to 17; column 18 and the far corner stay fully
    // transparent, so the pixmap starts out clear.
    QCOMPARE(image.pixelColor(17, 20), QColor(Qt::red));
    QCOMPARE(image.pixelColor(18, 20).alpha(), 0);
    QCOMPARE(image.pixelColor(35, 35).alpha(), 0);

    const QIcon icon =
        IconPainter::paintIcon(18, Qt::red, [](QPainter *, const QRectF &, const QColor &) {});
    // The icon gives a 36 pixel image when asked for 18 at ratio 2.
    QCOMPARE(icon.pixmap(QSize(18, 18), 2.0).size(), QSize(36, 36));
}

void TestIconPainter::passesTheRenderHints()
{
    QPainter::RenderHints hints;
    // The lambda keeps the hints of the last painter it was handed.
    const IconPainter::Drawing record = [&](QPainter *painter, const QRectF &, const QColor &) {
        hints = painter->renderHints();
    };

    IconPainter::paintPixmap(16, Qt::black, record);
    // With no hints passed, antialiasing is on anyway.
    QVERIFY(hints.testFlag(QPainter::Antialiasing));

    IconPainter::paintPixmap(16, Qt::black, record,
                             QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Hints passed in are used as well as the default antialiasing.
    QVERIFY(hints.testFlag(QPainter::Antialiasing));
    QVERIFY(hints.testFlag(QPainter::TextAntialiasing));
}

void TestIconPainter::gridMapsUnitsOntoTheRectangle()
{
    // Point (24, 24) lands on the far corner, so 24 units span the rectangle: 48/24 gives sx 2 and
    // 24/24 gives sy 1. Point (12, 12) thus is (10 + 24, 20 + 12) = (34, 32), and rect(9, 9, 13,
    // 13) starts at (10 + 18, 20 + 9) and is 26 by 13.
    const IconPainter::Grid grid(QRectF(10, 20, 48, 24));
    QCOMPARE(grid.sx(), 2.0);
    QCOMPARE(grid.sy(), 1.0);
    QCOMPARE(grid.point(0, 0), QPointF(10, 20));
    QCOMPARE(grid.point(12, 12), QPointF(34, 32));
    QCOMPARE(grid.point(24, 24), QPointF(58, 44));
    QCOMPARE(grid.rect(9, 9, 13, 13), QRectF(28, 29, 26, 13));
}

void TestIconPainter::strokePen()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The brush is set first to show that setStroke turns it off.
    painter.setBrush(Qt::red);
    IconPainter::setStroke(&painter, Qt::blue, 1.6);

    const QPen pen = painter.pen();
    QCOMPARE(pen.color(), QColor(Qt::blue));
    QCOMPARE(pen.widthF(), 1.6);
    QCOMPARE(pen.style(), Qt::SolidLine);
    QCOMPARE(pen.capStyle(), Qt::RoundCap);
    QCOMPARE(pen.joinStyle(), Qt::RoundJoin);
    QCOMPARE(painter.brush().style(), Qt::NoBrush);
}

void TestIconPainter::windowTextColorIsTheActiveOne()
{
    // The application palette is saved and put back so later tests see it unchanged; Active and
    // Inactive get different colours so the result shows which group is read.
    const QPalette saved = QGuiApplication::palette();
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x65, 0x43, 0x21));
    QGuiApplication::setPalette(palette);
    QCOMPARE(IconPainter::windowTextColor(), QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(saved);
}

QTEST_MAIN(TestIconPainter)
#include "tst_iconpainter.moc"
