// SPDX-License-Identifier: MIT
#include "widgets/sidebar/notebooklistdelegate.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/sidebar/sidebarrowstyle.h"

#include "document/editortheme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {

// A row 240 wide and 37 high, the row height the metrics give at the default body size.
const QRect RowRect(0, 0, 240, 37);

// Adds one row carrying the roles the delegate reads; a negative count leaves CountRole unset.
QModelIndex addRow(QStandardItemModel &model, int kind, const QString &name, int count = -1,
                   bool shared = false)
{
    auto *item = new QStandardItem;
    item->setData(kind, NotebookListWidget::RowKindRole);
    item->setData(name, NotebookListWidget::NameRole);
    if (count >= 0)
        item->setData(count, NotebookListWidget::CountRole);
    item->setData(shared, NotebookListWidget::IsSharedRole);
    model.appendRow(item);
    return item->index();
}

// Only Base, Text and Highlight are set, the three colours the row colours are derived from.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor("#FFFFFF"));
    palette.setColor(QPalette::Text, QColor("#212121"));
    palette.setColor(QPalette::Highlight, QColor("#1565C0"));
    return palette;
}

// The image is filled with magenta first, so any pixel the delegate leaves unpainted stands out in
// the pixel checks.
QImage paintRow(const QModelIndex &index, QStyle::State state)
{
    QImage image(RowRect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = RowRect;
    // State_Enabled is always added so the row is painted as enabled.
    option.state = state | QStyle::State_Enabled;
    option.palette = lightPalette();
    QPainter painter(&image);
    NotebookListDelegate().paint(&painter, option, index);
    return image;
}

/// Whether some pixel inside `rect` is close to `colour`.
bool hasInkOf(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Close means a summed channel difference under 60, which lets antialiased glyph edges
            // count; alpha is ignored.
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) +
                    qAbs(pixel.blue() - colour.blue()) <
                60)
                return true;
        }
    }
    return false;
}

} // namespace

class TestNotebookListDelegate : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void metrics_data();
    void metrics();
    void sizeHintIsTheRowHeight();
    void colours();
    void countsShown_data();
    void countsShown();
    void longNameEndsBeforeItsCount();
    void nameWeight_data();
    void nameWeight();
    void glyphByKind_data();
    void glyphByKind();

    void selectedRowHasAccentBar();
    void newNotebookNeverLooksSelected();
};

void TestNotebookListDelegate::cleanup()
{
    // Body size 0 restores the default, so a size set by one test does not carry over to the next.
    EditorTheme::setBodyPixelSize(0);
}

void TestNotebookListDelegate::metrics_data()
{
    QTest::addColumn<int>("body");
    QTest::addColumn<QList<int>>("expected"); // name, count, row height
    // 0 behaves like 16: name 14, count 11, row 37.
    QTest::newRow("no size set: 16") << 0 << QList<int>{14, 11, 37};
    QTest::newRow("16") << 16 << QList<int>{14, 11, 37};
    // At 8 the row is held at a floor of 36 even though the name and count shrink to 10 and 8.
    QTest::newRow("8: at least 36 high") << 8 << QList<int>{10, 8, 36};
    // At 24 the name grows to 21, the count to 17 and the row to 52.
    QTest::newRow("24") << 24 << QList<int>{21, 17, 52};
}

void TestNotebookListDelegate::metrics()
{
    QFETCH(int, body);
    QFETCH(QList<int>, expected);
    EditorTheme::setBodyPixelSize(body);
    const SidebarRowMetrics m = SidebarRowMetrics::current();
    QCOMPARE((QList<int>{m.namePx, m.countPx, m.rowHeight}), expected);
}

void TestNotebookListDelegate::sizeHintIsTheRowHeight()
{
    QStandardItemModel model;
    QStyleOptionViewItem option;
    // The option's height of 5 is ignored: the width comes from the option, the height is the row
    // height.
    option.rect = QRect(0, 0, 211, 5);
    NotebookListDelegate delegate;
    // Kinds 0 to 3 all get the same size hint.
    for (int kind = 0; kind <= 3; ++kind)
        QCOMPARE(delegate.sizeHint(option, addRow(model, kind, QStringLiteral("x"))),
                 QSize(211, 37));
}

void TestNotebookListDelegate::colours()
{
    const QPalette light = lightPalette();
    const SidebarRowColors l = SidebarRowColors::fromPalette(light);
    // In the light palette the backgrounds are Base slightly darkened, muted and glyph colours are
    // Text lightened, and the accent is Highlight.
    QCOMPARE(l.hoverBackground, QColor("#FFFFFF").darker(103));
    QCOMPARE(l.selectedBackground, QColor("#FFFFFF").darker(108));
    QCOMPARE(l.muted, QColor("#212121").lighter(225));
    QCOMPARE(l.glyph, QColor("#212121").lighter(175));
    QCOMPARE(l.accent, QColor("#1565C0"));

    // A dark Base turns the rules around: the backgrounds lighten and the text colours darken.
    QPalette dark;
    dark.setColor(QPalette::Base, QColor("#252525"));
    dark.setColor(QPalette::Text, QColor("#E0E0E0"));
    const SidebarRowColors d = SidebarRowColors::fromPalette(dark);
    QCOMPARE(d.hoverBackground, QColor("#252525").lighter(125));
    QCOMPARE(d.selectedBackground, QColor("#252525").lighter(150));
    QCOMPARE(d.muted, QColor("#E0E0E0").darker(135));
    QCOMPARE(d.glyph, QColor("#E0E0E0").darker(125));
}

void TestNotebookListDelegate::countsShown_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("All Notes") << int(NotebookListWidget::AllNotes) << 7 << "7";
    QTest::newRow("notebook") << int(NotebookListWidget::Notebook) << 12 << "12";
    QTest::newRow("Trash") << int(NotebookListWidget::Trash) << 1 << "1";
    // A count of 0 shows no number, and New Notebook shows none whatever its count.
    QTest::newRow("zero draws no number") << int(NotebookListWidget::Notebook) << 0 << "";
    QTest::newRow("New Notebook never counts") << int(NotebookListWidget::NewNotebook) << 4 << "";
    QTest::newRow("thousands in the locale's grouping")
        << int(NotebookListWidget::AllNotes) << 10003 << "10,003";
}

void TestNotebookListDelegate::countsShown()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QString, shown);
    // A US English locale makes the grouping separator a comma, as the last row expects.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardItemModel model;
    // A 100-character name is far too wide, so it is always elided and must nearly fill the space
    // left for it.
    const QString name = QString(100, QLatin1Char('n'));
    const SidebarRowLayout layout =
        NotebookListDelegate::layoutRow(RowRect, addRow(model, kind, name, count), false);
    QCOMPARE(layout.count, shown);

    // Text starts after a 20 px left inset, a 16 px glyph and a 12 px gap, at x 48; 16 px are kept
    // free at the right.
    const int textLeft = RowRect.left() + 20 + 16 + 12;
    const int rightLimit = RowRect.right() - 16;
    const QFontMetricsF countMetrics(layout.countFont);
    // A shown count takes its width plus a 6 px gap; without a count nothing is reserved.
    const qreal countWidth = shown.isEmpty() ? 0 : countMetrics.horizontalAdvance(shown) + 6;
    // Without a number the name may take the whole width.
    QVERIFY(QFontMetricsF(layout.nameFont).horizontalAdvance(layout.name) <=
            rightLimit - textLeft - countWidth);
    // The elided name must end within 30 px of the limit, so it is not cut shorter than needed.
    QVERIFY(QFontMetricsF(layout.nameFont).horizontalAdvance(layout.name) >
            rightLimit - textLeft - countWidth - 30);
    // The count ends exactly at the right limit.
    if (!shown.isEmpty())
        QCOMPARE(layout.countBaseline.x() + countMetrics.horizontalAdvance(shown),
                 qreal(rightLimit));
}

void TestNotebookListDelegate::longNameEndsBeforeItsCount()
{
    QStandardItemModel model;
    const SidebarRowLayout layout =
        NotebookListDelegate::layoutRow(RowRect,
                                        addRow(model, NotebookListWidget::Notebook,
                                               QStringLiteral("A notebook with a long name "
                                                              "that cannot fit"),
                                               1234),
                                        false);
    // The elided name ends with U+2026, the ellipsis character.
    QVERIFY(layout.name.endsWith(QChar(0x2026)));
    const qreal nameEnd =
        layout.nameBaseline.x() + QFontMetricsF(layout.nameFont).horizontalAdvance(layout.name);
    // At least the 6 px gap stays between the end of the name and the count.
    QVERIFY(nameEnd <= layout.countBaseline.x() - 6);
    // Name and count share the baseline, 14 px below the glyph's top.
    QCOMPARE(layout.countBaseline.y(), qreal(layout.nameBaseline.y()));
    // The glyph is 16 px square at x 20, centred in height: (37 - 16) / 2 = 10.
    QCOMPARE(layout.glyphRect, QRect(20, (37 - 16) / 2, 16, 16));
    // The name starts at x 48, which is 20 + 16 + 12.
    QCOMPARE(layout.nameBaseline, QPoint(48, layout.glyphRect.top() + 14));
}

void TestNotebookListDelegate::nameWeight_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("weight");
    // All Notes is medium (500) even when not selected; the other kinds are regular (400) until
    // selected.
    QTest::newRow("All Notes always medium") << int(NotebookListWidget::AllNotes) << false << 500;
    QTest::newRow("notebook regular") << int(NotebookListWidget::Notebook) << false << 400;
    QTest::newRow("selected notebook medium") << int(NotebookListWidget::Notebook) << true << 500;
    QTest::newRow("Trash regular") << int(NotebookListWidget::Trash) << false << 400;
}

void TestNotebookListDelegate::nameWeight()
{
    QFETCH(int, kind);
    QFETCH(bool, selected);
    QFETCH(int, weight);
    QStandardItemModel model;
    const SidebarRowLayout layout = NotebookListDelegate::layoutRow(
        RowRect, addRow(model, kind, QStringLiteral("x")), selected);
    QCOMPARE(int(layout.nameFont.weight()), weight);
    // The same families and name size are expected for every kind and selection state.
    QCOMPARE(layout.nameFont.family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(layout.nameFont.pixelSize(), 14);
    QCOMPARE(layout.countFont.family(), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(int(layout.countFont.weight()), 500);
}

void TestNotebookListDelegate::glyphByKind_data()
{
    using Glyph = SidebarRowLayout::Glyph;
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<Glyph>("glyph");
    QTest::addColumn<bool>("muted");
    QTest::newRow("All Notes") << int(NotebookListWidget::AllNotes) << false << Glyph::List
                               << false;
    QTest::newRow("notebook") << int(NotebookListWidget::Notebook) << false << Glyph::Folder
                              << false;
    QTest::newRow("shared notebook")
        << int(NotebookListWidget::Notebook) << true << Glyph::SharedFolder << false;
    QTest::newRow("Trash") << int(NotebookListWidget::Trash) << false << Glyph::Trash << false;
    // New Notebook is the only muted row, and it uses the plus glyph.
    QTest::newRow("New Notebook") << int(NotebookListWidget::NewNotebook) << false << Glyph::Plus
                                  << true;
}

void TestNotebookListDelegate::glyphByKind()
{
    QFETCH(int, kind);
    QFETCH(bool, shared);
    QFETCH(SidebarRowLayout::Glyph, glyph);
    QFETCH(bool, muted);
    QStandardItemModel model;
    const SidebarRowLayout layout = NotebookListDelegate::layoutRow(
        RowRect, addRow(model, kind, QStringLiteral("x"), 1, shared), false);
    QCOMPARE(layout.glyph, glyph);
    QCOMPARE(layout.muted, muted);
}

void TestNotebookListDelegate::selectedRowHasAccentBar()
{
    QStandardItemModel model;
    const QModelIndex notebook =
        addRow(model, NotebookListWidget::Notebook, QStringLiteral("Work"), 3);
    const SidebarRowColors colours = SidebarRowColors::fromPalette(lightPalette());
    const QRect glyph = NotebookListDelegate::layoutRow(RowRect, notebook, true).glyphRect;

    // The row is both selected and hovered; the selected background must win.
    const QImage selected = paintRow(notebook, QStyle::State_Selected | QStyle::State_MouseOver);
    QCOMPARE(selected.pixel(RowRect.right() - 1, 1), colours.selectedBackground.rgb());
    // The accent bar covers x 0 and 1 from y 6 down to 6 above the bottom, while y 5 and bottom -
    // 5 keep the selected background, so the bar stops 6 px short of each edge.
    QCOMPARE(selected.pixel(0, 6), colours.accent.rgb());
    QCOMPARE(selected.pixel(1, RowRect.bottom() - 6), colours.accent.rgb());
    QCOMPARE(selected.pixel(0, 5), colours.selectedBackground.rgb());
    QCOMPARE(selected.pixel(0, RowRect.bottom() - 5), colours.selectedBackground.rgb());
    QVERIFY(hasInkOf(selected, glyph, colours.accent)); // the glyph takes the accent

    const QImage hovered = paintRow(notebook, QStyle::State_MouseOver);
    QCOMPARE(hovered.pixel(RowRect.right() - 1, 1), colours.hoverBackground.rgb());
    QCOMPARE(hovered.pixel(0, RowRect.center().y()), colours.hoverBackground.rgb());
    // Hover alone draws no accent bar and no accent glyph; the glyph takes the plain glyph colour.
    QVERIFY(!hasInkOf(hovered, glyph, colours.accent));
    QVERIFY(hasInkOf(hovered, glyph, colours.glyph));
}

void TestNotebookListDelegate::newNotebookNeverLooksSelected()
{
    QStandardItemModel model;
    const QModelIndex newNotebook =
        addRow(model, NotebookListWidget::NewNotebook, QStringLiteral("New Notebook\u2026"));
    const SidebarRowColors colours = SidebarRowColors::fromPalette(lightPalette());
    const QRect glyph = NotebookListDelegate::layoutRow(RowRect, newNotebook, true).glyphRect;

    // Even in the selected state this row keeps the plain background and a muted glyph without
    // accent.
    const QImage plain = paintRow(newNotebook, QStyle::State_Selected);
    QCOMPARE(plain.pixel(RowRect.right() - 1, 1), colours.background.rgb());
    QCOMPARE(plain.pixel(0, RowRect.center().y()), colours.background.rgb());
    QVERIFY(hasInkOf(plain, glyph, colours.muted));
    QVERIFY(!hasInkOf(plain, glyph, colours.accent));

    const QImage hovered = paintRow(newNotebook, QStyle::State_Selected | QStyle::State_MouseOver);
    // Hover still shows on this row when it is also marked selected.
    QCOMPARE(hovered.pixel(RowRect.right() - 1, 1), colours.hoverBackground.rgb());
}

QTEST_MAIN(TestNotebookListDelegate)
#include "tst_notebooklistdelegate.moc"
