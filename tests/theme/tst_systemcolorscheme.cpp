// SPDX-License-Identifier: MIT
#include "theme/systemcolorscheme.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// Only Window and WindowText are set; every other role keeps the value of a default-constructed
// QPalette.
QPalette paletteWith(const QColor &window, const QColor &windowText)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, windowText);
    return palette;
}

} // namespace

class TestSystemColorScheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void capturedPaletteDecides();
    void environmentForcesTheScheme_data();
    void environmentForcesTheScheme();
};

void TestSystemColorScheme::initTestCase()
{
    // Cleared so that the dark result every later check expects comes from the captured palette
    // and not from a value left in the environment.
    qunsetenv("NOTES_COLOR_SCHEME");
    // The platform hands a dark palette to the application before any theme is applied.
    QGuiApplication::setPalette(paletteWith(QColor(0x20, 0x20, 0x20), QColor(0xF0, 0xF0, 0xF0)));
    // capture() runs once, before any test function; capturedPaletteDecides requires the scheme
    // recorded here to stay in force even after a second capture.
    SystemColorScheme::capture();
}

void TestSystemColorScheme::cleanup()
{
    // Each row of environmentForcesTheScheme sets the variable, so it is cleared after every row
    // to keep one row's value from reaching the next.
    qunsetenv("NOTES_COLOR_SCHEME");
}

void TestSystemColorScheme::capturedPaletteDecides()
{
    QVERIFY(SystemColorScheme::isDark());
    // A light palette installed afterwards (a theme of ours) changes nothing.
    QGuiApplication::setPalette(paletteWith(QColor(0xFA, 0xFA, 0xFA), QColor(0x21, 0x21, 0x21)));
    // A second capture, this time of a light palette, must leave isDark() true: the scheme
    // recorded by the first capture is the one that counts.
    SystemColorScheme::capture();
    QVERIFY(SystemColorScheme::isDark());
}

void TestSystemColorScheme::environmentForcesTheScheme_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << QByteArray("light") << false;
    QTest::newRow("Light with spaces") << QByteArray(" Light ") << false;
    QTest::newRow("DARK") << QByteArray("DARK") << true;
    // Only "light" and "dark" force a scheme, in any letter case and with surrounding spaces
    // trimmed; any other word and an empty value leave the captured dark scheme in force.
    QTest::newRow("other words leave the captured scheme") << QByteArray("blue") << true;
    QTest::newRow("empty") << QByteArray() << true;
}

void TestSystemColorScheme::environmentForcesTheScheme()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, dark);
    // The variable is set after the only capture, in initTestCase, so isDark() must consult it on
    // each call without a new capture.
    qputenv("NOTES_COLOR_SCHEME", value);
    QCOMPARE(SystemColorScheme::isDark(), dark);
}

QTEST_MAIN(TestSystemColorScheme)
#include "tst_systemcolorscheme.moc"
