// SPDX-License-Identifier: MIT
#include "widgets/placement/windowplacement.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

/** Where windows appear: inside the free part of the screen, in front when asked for. */
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void fittedSize_data();
    void fittedSize();
    void inside_data();
    void inside();
    void firstShowFitsTheScreen();
    void shownWindowComesBackInside();
};

void TestWindowPlacement::fittedSize_data()
{
    // Each row gives the size a window asks for, the free area of the screen, and the size it
    // should get.
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("fitted");
    // A margin of 16 all round, and 48 more in height for the frame and title bar.
    QTest::newRow("fits as it is") << QSize(600, 500) << QRect(0, 0, 1600, 1000) << QSize(600, 500);
    // The height 1024 is cut to 1000 - 32 - 48 = 920, while the width 1280 already fits in 1600 -
    // 32 = 1568.
    QTest::newRow("taller than the screen")
        << QSize(1280, 1024) << QRect(0, 0, 1600, 1000) << QSize(1280, 920);
    // Both sides are cut: width 800 - 32 = 768 and height 600 - 32 - 48 = 520.
    QTest::newRow("wider and taller")
        << QSize(1280, 1024) << QRect(0, 0, 800, 600) << QSize(768, 520);
    // The free area is 736 high, starting at y 32, so the height becomes 736 - 32 - 48 = 656; the
    // width 960 fits in 1024 - 32 = 992.
    QTest::newRow("a panel takes part of the screen")
        << QSize(960, 760) << QRect(0, 32, 1024, 736) << QSize(960, 656);
}

void TestWindowPlacement::fittedSize()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QSize, fitted);
    QCOMPARE(WindowPlacement::fittedSize(wanted, available), fitted);
}

void TestWindowPlacement::inside_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("placed");
    // On a screen of 800 × 600.
    QTest::newRow("inside stays") << QRect(10, 10, 300, 200) << QRect(10, 10, 300, 200);
    // The window is moved back by as much as it sticks out, 700 + 300 - 800 = 200 to the left and
    // 500 + 200 - 600 = 100 up, and its size is kept.
    QTest::newRow("past the right and bottom")
        << QRect(700, 500, 300, 200) << QRect(500, 400, 300, 200);
    QTest::newRow("past the left and top") << QRect(-50, -20, 300, 200) << QRect(0, 0, 300, 200);
    // A window larger than the screen is cut to the screen's size and put at its origin.
    QTest::newRow("larger than the screen") << QRect(100, 100, 1000, 900) << QRect(0, 0, 800, 600);
}

void TestWindowPlacement::inside()
{
    QFETCH(QRect, window);
    QFETCH(QRect, placed);
    QCOMPARE(WindowPlacement::inside(window, QRect(0, 0, 800, 600)), placed);
}

void TestWindowPlacement::firstShowFitsTheScreen()
{
    QWidget window;
    // fitFirstShow is called before show, and after exposure the window must have the fitted size
    // and a frame wholly inside the free area.
    WindowPlacement::fitFirstShow(&window, QSize(1280, 1024));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY(available.contains(window.frameGeometry()));
    QCOMPARE(window.size(), WindowPlacement::fittedSize(QSize(1280, 1024), available));
}

void TestWindowPlacement::shownWindowComesBackInside()
{
    QWidget anchor;
    // The anchor is a shown window, and the new window's centre must match the anchor's frame
    // centre.
    anchor.setGeometry(200, 150, 300, 200);
    anchor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&anchor));

    QWidget window;
    WindowPlacement::bringToFront(&window, &anchor, QSize(400, 300));
    QCOMPARE(window.size(), QSize(400, 300));
    // Placed over the window it was asked from.
    QCOMPARE(window.geometry().center(), anchor.frameGeometry().center());
    QTRY_COMPARE(QApplication::activeWindow(), &window);

    // The anchor is made active again, so the second bringToFront has to raise the window once
    // more.
    anchor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&anchor));
    const QRect available = window.screen()->availableGeometry();
    // The window is moved nearly off the bottom-right corner of the free area; bringToFront
    // without a size must bring it back inside and keep 400 × 300.
    window.move(available.right() - 10, available.bottom() - 10);
    WindowPlacement::bringToFront(&window, &anchor);
    QVERIFY(available.contains(window.frameGeometry()));
    QCOMPARE(window.size(), QSize(400, 300));
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
