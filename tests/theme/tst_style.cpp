// SPDX-License-Identifier: MIT
#include "theme/style.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTest>

class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    void isDark_data();
    void isDark();
    void fonts();
    void primaryButtonStylesheet();
};

// Each row gives a window colour and whether Style::Color::isDark must call it dark; the rows
// cover both palette window colours, pure black and the boundary between dark and light.
void TestStyle::isDark_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark palette window") << QColor(0x1E, 0x1E, 0x1E) << true;
    QTest::newRow("black") << QColor(Qt::black) << true;
    QTest::newRow("light palette window") << QColor(0xFA, 0xFA, 0xFA) << false;
    // The grey at lightness 31 and the saturated blue at lightness 30 put the boundary between HSL
    // lightness 30 and 31, whether the colour is a grey or a fully saturated hue.
    QTest::newRow("lightness 31") << QColor::fromHsl(0, 0, 31) << false;
    QTest::newRow("saturated blue of lightness 30") << QColor::fromHsl(240, 255, 30) << true;
}

// Style::Color::isDark takes no argument, so each row's colour can reach it only through the
// application palette installed below.
void TestStyle::isDark()
{
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    // The palette stays installed after the row ends, so each row must set the window colour
    // itself and cannot rely on an earlier row's palette.
    QGuiApplication::setPalette(palette);
    QCOMPARE(Style::Color::isDark(), dark);
}

void TestStyle::fonts()
{
    QCOMPARE(Style::Font::headline().pointSize(), 18);
    QCOMPARE(Style::Font::headline().weight(), QFont::DemiBold);
    QCOMPARE(Style::Font::title().pointSize(), 14);
    QCOMPARE(Style::Font::title().weight(), QFont::DemiBold);
    QCOMPARE(Style::Font::subhead().pointSize(), 11);
    QCOMPARE(Style::Font::subhead().weight(), QFont::Medium);
    QCOMPARE(Style::Font::bodyMedium().pointSize(), 10);
    QCOMPARE(Style::Font::bodyMedium().weight(), QFont::Medium);
    // Body and title fonts keep the family of a default QFont; only point size and weight tell the
    // styles apart.
    QCOMPARE(Style::Font::bodyMedium().family(), QFont().family());
    QCOMPARE(Style::Font::title().family(), QFont().family());
}

void TestStyle::primaryButtonStylesheet()
{
    // The stylesheet is compared as one exact string, so a change to spacing, rule order or any
    // colour makes this test fail.
    QCOMPARE(Style::primaryButtonStylesheet(),
             QStringLiteral(
                 "QPushButton {  background-color: #1565C0;  color: white;  border: none;  "
                 "border-radius: 4px;  padding: 6px 16px;  font-weight: 600;  min-width: "
                 "80px;}QPushButton:hover { background-color: #1976D2; }QPushButton:pressed { "
                 "background-color: #0D47A1; }"));
}

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
