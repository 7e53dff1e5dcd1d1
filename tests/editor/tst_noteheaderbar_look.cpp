// SPDX-License-Identifier: MIT
// How the note header bar shows its note: the notebook chip, the meta line, the
// focus toggle and the colours of each theme.
#include "editor/noteheaderbar.h"

#include "resources/embeddedresources.h"
#include "tests/editor/noteheaderbartestcase.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>

using namespace NotesTest;

namespace {

QSet<QRgb> opaqueColours(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(QSize(size, size), 2.0).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255)
                colours.insert(pixel.rgb());
        }
    }
    return colours;
}

/// The mean x of the paint on the middle row of an icon, from 0 (left edge)
/// to 1 (right edge): a chevron's tip lies on that row.
double middleRowBalance(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(18, 18), 2.0).toImage();
    const int y = image.height() / 2;
    double weighted = 0;
    double total = 0;
    for (int x = 0; x < image.width(); ++x) {
        const int alpha = image.pixelColor(x, y).alpha();
        weighted += (x + 0.5) * alpha;
        total += alpha;
    }
    return total > 0 ? weighted / total / image.width() : 0.5;
}

QPalette themePalette(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFA, 0xFA, 0xFA));
    palette.setColor(QPalette::WindowText,
                     dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x21, 0x21, 0x21));
    return palette;
}

} // namespace

class TestNoteHeaderBarLook : public NoteHeaderBarTestCase
{
    Q_OBJECT

private slots:
    void notebookName_data();
    void notebookName();
    void ampersandInNotebookNameIsNoShortcut();
    void metaIsPlainText();
    void metaGivesWayPartByPart_data();
    void metaGivesWayPartByPart();
    void narrowBarShowsTheCountWhole();
    void chipWithRoomShowsTheWholeName_data();
    void chipWithRoomShowsTheWholeName();
    void focusModeRepaintsTheToggle();
    void focusToggleVisibility();
    void themeColours_data();
    void themeColours();
};

void TestNoteHeaderBarLook::notebookName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty name") << ""
                                << "Unorganized";
    QTest::newRow("a name") << "Recipes"
                            << "Recipes";
    QTest::newRow("markup is text") << "<b>Shared</b>"
                                    << "<b>Shared</b>";
    QTest::newRow("spaces kept") << "  Travel 2024 "
                                 << "  Travel 2024 ";
}

void TestNoteHeaderBarLook::notebookName()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    NoteHeaderBar bar;
    bar.setNotebookName("Something else");
    bar.setNotebookName(name);
    QCOMPARE(chip(bar)->text(), text);
}

void TestNoteHeaderBarLook::ampersandInNotebookNameIsNoShortcut()
{
    NoteHeaderBar bar;
    bar.setEditorActive(true);
    bar.setNotebookName("R&D");
    QVERIFY(QKeySequence::mnemonic(chip(bar)->text()).isEmpty());

    // A button with a mnemonic of its own, pressed afterwards: an activated
    // mnemonic clicks after a short animation, so its click comes after any
    // click the first key started.
    QPushButton later(QStringLiteral("&Zed"), &bar);
    bar.show();
    QApplication::setActiveWindow(&bar);
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    QSignalSpy clicked(&bar, &NoteHeaderBar::notebookChipClicked);
    QSignalSpy laterClicked(&later, &QPushButton::clicked);
    QTest::keyClick(&bar, Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(&bar, Qt::Key_Z, Qt::AltModifier);
    QVERIFY(laterClicked.wait());
    QCOMPARE(clicked.count(), 0);
}

void TestNoteHeaderBarLook::metaIsPlainText()
{
    NoteHeaderBar bar;
    bar.setEditorActive(true);
    bar.setMeta("<b>42 words</b>");
    QCOMPARE(metaLabel(bar)->textFormat(), Qt::PlainText);
    QCOMPARE(metaLabel(bar)->text(), QStringLiteral("<b>42 words</b>"));
}

void TestNoteHeaderBarLook::metaGivesWayPartByPart_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("roomFor"); // the text whose width is the room given…
    QTest::addColumn<int>("slack");       // …give or take this many pixels
    QTest::addColumn<QString>("shown");   // empty: nothing fits, nothing is shown
    const QStringList meta{QStringLiteral("Updated 12 min ago"), QStringLiteral("1,234 words")};
    const QString all = QStringLiteral("Updated 12 min ago · 1,234 words");
    QTest::newRow("room for all") << meta << all << 0 << all;
    QTest::newRow("one pixel short: the date goes whole")
        << meta << all << -1 << QStringLiteral("1,234 words");
    QTest::newRow("room for the count")
        << meta << QStringLiteral("1,234 words") << 0 << QStringLiteral("1,234 words");
    // A count cut short would read as another number.
    QTest::newRow("not even the count: it goes whole too")
        << meta << QStringLiteral("1,234 words") << -1 << QString();
    const QStringList three{QStringLiteral("first"), QStringLiteral("second"),
                            QStringLiteral("third")};
    QTest::newRow("three parts: the first goes first")
        << three << QStringLiteral("second · third") << 3 << QStringLiteral("second · third");
    QTest::newRow("one text goes whole") << QStringList{QStringLiteral("Edited today")}
                                         << QStringLiteral("Edited today") << -1 << QString();
}

void TestNoteHeaderBarLook::metaGivesWayPartByPart()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, roomFor);
    QFETCH(int, slack);
    QFETCH(QString, shown);
    NoteHeaderBar bar;
    const QFontMetrics metrics = metaLabel(bar)->fontMetrics();
    const int width = metrics.horizontalAdvance(roomFor) + slack;
    const QString fitted = NoteHeaderBar::fitMeta(parts, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
    QCOMPARE(fitted, shown);
    QVERIFY(!fitted.contains(QChar(0x2026)));
}

// The line the bar paints, not only the text it keeps: with room for the count alone, the
// bar shows the very pixels of a bar whose whole meta text is that count.
void TestNoteHeaderBarLook::narrowBarShowsTheCountWhole()
{
    NoteHeaderBar withDate;
    withDate.setEditorActive(true);
    withDate.setNoteMeta(QDateTime::currentDateTimeUtc().addSecs(-600), 12);
    QVERIFY(metaLabel(withDate)->text().startsWith(QLatin1String("Updated ")));
    NoteHeaderBar countOnly;
    countOnly.setEditorActive(true);
    countOnly.setMeta(QStringLiteral("12 words"));

    QLabel *narrow = metaLabel(withDate);
    // Sized by the test alone, not by the bars' layouts.
    withDate.layout()->removeWidget(narrow);
    countOnly.layout()->removeWidget(metaLabel(countOnly));
    const QMargins margins = narrow->contentsMargins();
    const QSize size(narrow->fontMetrics().horizontalAdvance(QStringLiteral("12 words")) +
                         margins.left() + margins.right() + 4,
                     24);
    narrow->resize(size);
    metaLabel(countOnly)->resize(size);
    const QImage shown = narrow->grab().toImage();
    QCOMPARE(shown, metaLabel(countOnly)->grab().toImage());

    // With room for all of it, the date shows again.
    const QSize wide(narrow->fontMetrics().horizontalAdvance(narrow->text()) + margins.left() +
                         margins.right() + 4,
                     24);
    narrow->resize(wide);
    metaLabel(countOnly)->resize(wide);
    QVERIFY(narrow->grab().toImage() != metaLabel(countOnly)->grab().toImage());
}

void TestNoteHeaderBarLook::chipWithRoomShowsTheWholeName_data()
{
    QTest::addColumn<QString>("name");
    // Names whose width in the program's own face has a fraction of a pixel.
    QTest::newRow("Travel") << QStringLiteral("Travel");
    QTest::newRow("Recipes") << QStringLiteral("Recipes");
    QTest::newRow("Work & Play") << QStringLiteral("Work & Play");
}

// A chip as wide as its name needs draws the name as a wider chip does: nothing is cut.
void TestNoteHeaderBarLook::chipWithRoomShowsTheWholeName()
{
    QFETCH(QString, name);
    // The program's own face, whose advances are not whole pixels.
    for (const QString &path : EmbeddedResources::fontPaths() + EmbeddedResources::extraFontPaths())
        QFontDatabase::addApplicationFont(path);
    NoteHeaderBar bar;
    bar.setEditorActive(true);
    bar.setNotebookName(name);
    QPushButton *nameChip = chip(bar);
    bar.layout()->removeWidget(nameChip);
    nameChip->ensurePolished();
    const int full = nameChip->sizeHint().width();
    QVERIFY(QFontMetricsF(nameChip->font()).horizontalAdvance(name) !=
            nameChip->fontMetrics().horizontalAdvance(name));

    nameChip->resize(full, nameChip->sizeHint().height());
    const QImage fitting = nameChip->grab().toImage();
    nameChip->resize(full + 40, nameChip->sizeHint().height());
    const QImage roomy = nameChip->grab().toImage();
    // The name ends before the right padding and the rounded corner.
    const QRect text(0, 0, full - 10, fitting.height());
    QCOMPARE(fitting.copy(text), roomy.copy(text));
}

void TestNoteHeaderBarLook::focusModeRepaintsTheToggle()
{
    NoteHeaderBar bar;
    QToolButton *toggle = toolButton(bar, FocusToggleTip);
    const QImage left = toggle->icon().pixmap(QSize(18, 18), 2.0).toImage();
    QCOMPARE_LT(middleRowBalance(toggle->icon()), 0.5);

    // The new icon is painted in the palette of the moment.
    QPalette red = QApplication::palette();
    red.setColor(QPalette::Active, QPalette::WindowText, QColor(0xC0, 0x10, 0x10));
    QApplication::setPalette(red);
    bar.setFocusMode(true);
    QCOMPARE_GT(middleRowBalance(toggle->icon()), 0.5);
    QCOMPARE(opaqueColours(toggle->icon(), 18), QSet<QRgb>{qRgb(0xC0, 0x10, 0x10)});

    QApplication::setPalette(m_savedPalette);
    bar.setFocusMode(false);
    QCOMPARE(toggle->icon().pixmap(QSize(18, 18), 2.0).toImage(), left);
}

void TestNoteHeaderBarLook::focusToggleVisibility()
{
    NoteHeaderBar bar;
    SignalRecorder recorder(&bar);
    bar.setFocusToggleVisible(false);
    QVERIFY(toolButton(bar, FocusToggleTip)->isHidden());
    bar.setFocusToggleVisible(true);
    QVERIFY(!toolButton(bar, FocusToggleTip)->isHidden());
    QVERIFY(recorder.emitted().isEmpty());
}

void TestNoteHeaderBarLook::themeColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QColor>("folderColour");
    QTest::addColumn<QColor>("iconColour");
    QTest::newRow("dark") << true
                          << "QPushButton {  background-color: #2A2D31;  color: #D7DBE0;  border: "
                             "none;  border-radius: 10px;  padding: 3px 10px 3px 8px;  "
                             "font-family: 'IBM Plex Sans';  font-size: 12px;  font-weight: 500;  "
                             "text-align: left;}QPushButton:hover { background-color: #34383D; }"
                          << QColor("#D7DBE0") << QColor(0xE0, 0xE0, 0xE0);
    QTest::newRow("light") << false
                           << "QPushButton {  background-color: #EFF1F4;  color: #2B3138;  "
                              "border: none;  border-radius: 10px;  padding: 3px 10px 3px 8px;  "
                              "font-family: 'IBM Plex Sans';  font-size: 12px;  font-weight: "
                              "500;  text-align: left;}QPushButton:hover { background-color: "
                              "#E4E7EC; }"
                           << QColor("#2B3138") << QColor(0x21, 0x21, 0x21);
}

void TestNoteHeaderBarLook::themeColours()
{
    QFETCH(bool, dark);
    QFETCH(QString, styleSheet);
    QFETCH(QColor, folderColour);
    QFETCH(QColor, iconColour);

    QApplication::setPalette(themePalette(dark));
    // In a shown window, as in the program: the application's palette reaches
    // the widgets through their window.
    QWidget window;
    NoteHeaderBar &bar = *new NoteHeaderBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(chip(bar)->styleSheet(), styleSheet);
    QCOMPARE(opaqueColours(chip(bar)->icon(), 14), QSet<QRgb>{folderColour.rgb()});
    for (const QString &tip : {FocusToggleTip, CopyTip, ShareTip, HistoryTip, MoreTip}) {
        QCOMPARE(opaqueColours(toolButton(bar, tip)->icon(), 18), QSet<QRgb>{iconColour.rgb()});
    }

    // A theme chosen while the bar shows repaints the chip and every icon.
    const QPalette other = themePalette(!dark);
    QApplication::setPalette(other);
    const QColor otherChipText(dark ? "#2B3138" : "#D7DBE0");
    // The window's palette change arrives through the event loop.
    QTRY_VERIFY(chip(bar)->styleSheet().contains(otherChipText.name(QColor::HexRgb).toUpper()));
    QCOMPARE(opaqueColours(chip(bar)->icon(), 14), QSet<QRgb>{otherChipText.rgb()});
    for (const QString &tip : {FocusToggleTip, CopyTip, ShareTip, HistoryTip, MoreTip}) {
        QCOMPARE(opaqueColours(toolButton(bar, tip)->icon(), 18),
                 QSet<QRgb>{other.color(QPalette::WindowText).rgb()});
    }
}

QTEST_MAIN(TestNoteHeaderBarLook)
#include "tst_noteheaderbar_look.moc"
