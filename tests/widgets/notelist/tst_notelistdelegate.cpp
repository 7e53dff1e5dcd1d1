// SPDX-License-Identifier: MIT
#include "widgets/notelist/notelistdelegate.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/notelist/noterowstyle.h"

#include "document/editortheme.h"
#include "storage/dateutil.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {

// 91 px is the row height the metrics give at the default body size, so the painted rect matches
// the delegate's own size hint.
const QRect RowRect(0, 0, 400, 91);

/// One row's data, as the note list stores it.
struct Row
{
    QString title = QStringLiteral("Groceries");
    QString preview = QStringLiteral("milk eggs");
    bool titleWasEmpty = false;
    bool shared = false;
    // As badges_data shows: 0 gives a Pending badge, 1 gives none and 2 gives a Conflict badge.
    int syncStatus = 1; // synced
    QString notebook;
    // Set three hours before the run, so the date text depends on when the test runs;
    // notebookNameFollowsTheDate uses a fixed date where the text is compared.
    QDateTime updatedAt = QDateTime::currentDateTime().addSecs(-3 * 3600);
};

QModelIndex addRow(QStandardItemModel &model, const Row &row)
{
    // The model owns the item once appendRow adds it, and the returned index is valid only after
    // that.
    auto *item = new QStandardItem;
    item->setData(QStringLiteral("id"), NoteListWidget::NoteIdRole);
    item->setData(row.title, NoteListWidget::TitleRole);
    item->setData(row.preview, NoteListWidget::PreviewRole);
    item->setData(row.updatedAt, NoteListWidget::UpdatedAtRole);
    item->setData(row.notebook, NoteListWidget::NotebookNameRole);
    item->setData(row.titleWasEmpty, NoteListWidget::TitleWasEmptyRole);
    item->setData(row.shared, NoteListWidget::SharedRole);
    item->setData(row.syncStatus, NoteListWidget::SyncStatusRole);
    model.appendRow(item);
    return item->index();
}

// Only Base, Text and Highlight are set; every other role keeps the default-constructed palette's
// value.
QPalette palette(const QColor &base, const QColor &text, const QColor &highlight)
{
    QPalette result;
    result.setColor(QPalette::Base, base);
    result.setColor(QPalette::Text, text);
    result.setColor(QPalette::Highlight, highlight);
    return result;
}

QPalette lightPalette()
{
    return palette(QColor("#FFFFFF"), QColor("#212121"), QColor("#1565C0"));
}

QImage paintRow(const QModelIndex &index, QStyle::State state, const QPalette &colours)
{
    QImage image(RowRect.size(), QImage::Format_ARGB32_Premultiplied);
    // Magenta shows any pixel the delegate leaves unpainted, which the exact colour checks in
    // paintsTheStates would catch.
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = RowRect;
    // State_Enabled is always added to the given state.
    option.state = state | QStyle::State_Enabled;
    option.palette = colours;
    QPainter painter(&image);
    NoteListDelegate().paint(&painter, option, index);
    return image;
}

/// Whether some pixel inside `rect` leans towards `colour` from the row background.
bool hasInkOf(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = qAbs(pixel.red() - colour.red()) +
                                 qAbs(pixel.green() - colour.green()) +
                                 qAbs(pixel.blue() - colour.blue());
            // Distance is the sum of the three channel differences, from 0 to 765, and under 120
            // counts as ink; for example, a pixel of (40, 40, 40) is 21 away from #212121.
            if (distance < 120)
                return true;
        }
    }
    return false;
}

} // namespace

class TestNoteListDelegate : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void metrics_data();
    void metrics();
    void sizeHintIgnoresTheRow();
    void darkPaletteByBaseLightness_data();
    void darkPaletteByBaseLightness();
    void fonts();

    void titleOfANoteWithoutTitle_data();
    void titleOfANoteWithoutTitle();
    void badges_data();
    void badges();
    void dateLineKeepsItsPlace();
    void notebookNameFollowsTheDate();

    void paintsTheStates_data();
    void paintsTheStates();
    void paintsTheBadgesInTheirColours();
};

// Tests that set the body size through metrics would otherwise leave it set for the next test; 0
// restores the default.
void TestNoteListDelegate::cleanup()
{
    EditorTheme::setBodyPixelSize(0);
}

void TestNoteListDelegate::metrics_data()
{
    QTest::addColumn<int>("body");
    QTest::addColumn<QList<int>>("expected"); // title, empty title, preview, date, notebook, row
    // 0 and 16 give the same metrics, so 0 means a 16 px body; doubling to 32 takes the title from
    // 15 to 30 px and the row from 91 to 140 px.
    QTest::newRow("no size set: 16") << 0 << QList<int>{15, 15, 13, 11, 12, 91};
    QTest::newRow("16") << 16 << QList<int>{15, 15, 13, 11, 12, 91};
    // At 8 px the sizes do not scale down linearly; minimums hold the title at 10 px and the row
    // at 76 px.
    QTest::newRow("8: the minimum sizes apply") << 8 << QList<int>{10, 10, 9, 8, 9, 76};
    QTest::newRow("24") << 24 << QList<int>{23, 23, 20, 17, 18, 117};
    QTest::newRow("32") << 32 << QList<int>{30, 30, 26, 22, 24, 140};
}

void TestNoteListDelegate::metrics()
{
    QFETCH(int, body);
    QFETCH(QList<int>, expected);
    EditorTheme::setBodyPixelSize(body);
    const NoteRowMetrics m = NoteRowMetrics::current();
    QCOMPARE(
        (QList<int>{m.titlePx, m.emptyTitlePx, m.previewPx, m.datePx, m.notebookPx, m.rowHeight}),
        expected);
}

void TestNoteListDelegate::sizeHintIgnoresTheRow()
{
    QStandardItemModel model;
    Row longRow;
    longRow.title = QString(500, QLatin1Char('x'));
    const QModelIndex index = addRow(model, longRow);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 333, 10);
    NoteListDelegate delegate;
    // The width comes from the option rect and the height from the metrics; neither a
    // 500-character title nor an invalid index changes the hint.
    QCOMPARE(delegate.sizeHint(option, index), QSize(333, 91));
    QCOMPARE(delegate.sizeHint(option, QModelIndex()), QSize(333, 91));
}

void TestNoteListDelegate::darkPaletteByBaseLightness_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << QColor("#FFFFFF") << false;
    QTest::newRow("dark palette") << QColor("#252525") << true;
    // The boundary lies at Base lightness 128: 127 is dark and 128 is light.
    QTest::newRow("lightness 127 is dark") << QColor::fromHsl(0, 0, 127) << true;
    QTest::newRow("lightness 128 is light") << QColor::fromHsl(0, 0, 128) << false;
}

void TestNoteListDelegate::darkPaletteByBaseLightness()
{
    QFETCH(QColor, base);
    QFETCH(bool, dark);
    const QColor text("#808080");
    const NoteRowColors colours =
        NoteRowColors::fromPalette(palette(base, text, QColor("#42A5F5")));
    // The highlight here differs from the one used for colours, and the answer must still follow
    // Base alone.
    QCOMPARE(NoteRowColors::isDarkPalette(palette(base, text, Qt::blue)), dark);
    QCOMPARE(colours.background, base);
    // Dark palettes lighten the base for hover, selection and separator, and light ones darken it;
    // for example, lighter(125) takes #252525, with a value of 37, to 46, which is #2E2E2E.
    QCOMPARE(colours.hoverBackground, dark ? base.lighter(125) : base.darker(103));
    QCOMPARE(colours.selectedBackground, dark ? base.lighter(150) : base.darker(108));
    QCOMPARE(colours.separator, dark ? base.lighter(155) : base.darker(112));
    // Meta text moves away from the text colour toward the background: darker on dark palettes and
    // lighter on light ones.
    QCOMPARE(colours.meta, dark ? text.darker(135) : text.lighter(225));
    QCOMPARE(colours.accent, QColor("#42A5F5"));
    // The accent is the palette's Highlight, while the conflict colour is fixed and ignores the
    // palette.
    QCOMPARE(colours.conflict, QColor("#E07A6B"));
}

void TestNoteListDelegate::fonts()
{
    const NoteRowFonts f = NoteRowFonts::forMetrics(NoteRowMetrics::forBodyPixelSize(16));
    QCOMPARE(f.title.family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(f.title.pixelSize(), 15);
    QCOMPARE(f.title.weight(), QFont::DemiBold);
    QVERIFY(f.emptyTitle.italic());
    QCOMPARE(f.emptyTitle.weight(), QFont::Medium);
    QCOMPARE(f.preview.weight(), QFont::Normal);
    QCOMPARE(f.date.family(), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(f.date.capitalization(), QFont::AllUppercase);
    QCOMPARE(f.date.letterSpacingType(), QFont::PercentageSpacing);
    // Percentage spacing of 108 widens the date's letter spacing by 8 percent.
    QCOMPARE(f.date.letterSpacing(), 108.0);
    QCOMPARE(f.notebook.pixelSize(), 12);
    QVERIFY(f.notebook.styleStrategy() & QFont::PreferAntialias);
}

void TestNoteListDelegate::titleOfANoteWithoutTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("titleWasEmpty");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the preview in its place gets the dash")
        << "second line" << true << "\u2E3A  second line";
    QTest::newRow("Untitled gets the dash") << "Untitled" << true << "\u2E3A  Untitled";
    // A title that already starts with the dash is shown unchanged, with no second dash added.
    QTest::newRow("a dash already there is not doubled")
        << "\u2E3A draft" << true << "\u2E3A draft";
    // An empty title role shows the dash and Untitled even when titleWasEmpty is false, and
    // layout.titleWasEmpty stays false.
    QTest::newRow("an empty title role shows Untitled") << "" << false << "\u2E3A  Untitled";
    QTest::newRow("a real title is shown as it is") << "Groceries" << false << "Groceries";
}

void TestNoteListDelegate::titleOfANoteWithoutTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, titleWasEmpty);
    QFETCH(QString, shown);
    QStandardItemModel model;
    Row row;
    row.title = title;
    row.titleWasEmpty = titleWasEmpty;
    const NoteRowLayout layout = NoteListDelegate::layoutRow(RowRect, addRow(model, row));
    QCOMPARE(layout.title, shown);
    QCOMPARE(layout.titleWasEmpty, titleWasEmpty);
    const QFont &font = titleWasEmpty ? layout.fonts.emptyTitle : layout.fonts.title;
    // The title baseline is 28 px in and 16 px down plus the ascent of whichever font the title
    // uses, the empty-title font for marked titles.
    QCOMPARE(layout.titleBaseline,
             QPoint(RowRect.left() + 28, RowRect.top() + 16 + int(QFontMetricsF(font).ascent())));
}

void TestNoteListDelegate::badges_data()
{
    using Badge = NoteRowLayout::Badge;
    QTest::addColumn<bool>("shared");
    QTest::addColumn<int>("syncStatus");
    QTest::addColumn<QList<Badge>>("expected");
    QTest::newRow("synced and not shared: none") << false << 1 << QList<Badge>{};
    QTest::newRow("pending") << false << 0 << QList<Badge>{Badge::Pending};
    QTest::newRow("conflict") << false << 2 << QList<Badge>{Badge::Conflict};
    QTest::newRow("shared and synced") << true << 1 << QList<Badge>{Badge::Shared};
    QTest::newRow("shared in conflict: people first")
        << true << 2 << QList<Badge>{Badge::Shared, Badge::Conflict};
}

void TestNoteListDelegate::badges()
{
    QFETCH(bool, shared);
    QFETCH(int, syncStatus);
    QFETCH(QList<NoteRowLayout::Badge>, expected);
    QStandardItemModel model;
    Row row;
    // 300 wide characters make the title far too long, so it must be elided, and the checks below
    // can see it make room for the badges.
    row.title = QString(300, QLatin1Char('w'));
    row.shared = shared;
    row.syncStatus = syncStatus;
    const NoteRowLayout layout = NoteListDelegate::layoutRow(RowRect, addRow(model, row));

    QList<NoteRowLayout::Badge> badges;
    for (const NoteRowLayout::BadgePlace &place : layout.badges)
        badges << place.badge;
    QCOMPARE(badges, expected);

    const int rightLimit = RowRect.right() - 24;
    const int textWidth = rightLimit - (RowRect.left() + 28);
    const QFontMetricsF titleMetrics(layout.fonts.title);
    const int count = int(expected.size());
    // Badges are 14 px wide with 8 px between them and 12 px kept clear of the title; for example,
    // two badges take 14 × 2 + 8 + 12 = 48 px, and none take 0.
    const int badgeWidth = count ? 14 * count + 8 * (count - 1) + 12 : 0;
    // The title gives way to the badges, which end at the right limit, 22 px apart.
    QVERIFY(titleMetrics.horizontalAdvance(layout.title) <= textWidth - badgeWidth);
    // The elided title must fill its room to within 40 px, so it is not shortened more than
    // needed.
    QVERIFY(titleMetrics.horizontalAdvance(layout.title) > textWidth - badgeWidth - 40);
    if (count) {
        // Badges are centred on the title's ascent and moved 2 px down; an ascent of 14 gives 16 +
        // 0 + 2 = 18, with the fraction cut off by int.
        const int top = int(16 + (titleMetrics.ascent() - 14) / 2 + 2);
        QCOMPARE(layout.badges.last().rect, QRect(rightLimit - 14, top, 14, 14));
        // The first badge starts where the badges' total width, without the 12 px gap, ends at the
        // right limit.
        QCOMPARE(layout.badges.first().rect.left(), rightLimit - (14 * count + 8 * (count - 1)));
    }
}

void TestNoteListDelegate::dateLineKeepsItsPlace()
{
    QStandardItemModel model;
    Row withPreview;
    Row withoutPreview;
    withoutPreview.preview.clear();
    const NoteRowLayout a = NoteListDelegate::layoutRow(RowRect, addRow(model, withPreview));
    const NoteRowLayout b = NoteListDelegate::layoutRow(RowRect, addRow(model, withoutPreview));
    QCOMPARE(a.preview, QStringLiteral("milk eggs"));
    QCOMPARE(b.preview, QString());
    // The date baseline stays put with or without a preview, because the preview line's height is
    // reserved either way.
    QCOMPARE(a.dateBaseline, b.dateBaseline);

    const QFontMetricsF title(a.fonts.title);
    const QFontMetricsF preview(a.fonts.preview);
    const QFontMetricsF date(a.fonts.date);
    // previewTop is the 16 px top padding plus the title height plus a 5 px gap; the date then
    // follows the preview's height and another 4 px.
    const int previewTop = 16 + int(title.height()) + 5;
    QCOMPARE(a.previewBaseline, QPoint(28, previewTop + int(preview.ascent())));
    QCOMPARE(a.dateBaseline,
             QPoint(28, previewTop + int(preview.height()) + 4 + int(date.ascent())));
}

void TestNoteListDelegate::notebookNameFollowsTheDate()
{
    QStandardItemModel model;
    Row alone;
    // A fixed date long in the past makes the formatted date the same on every run.
    const QDateTime longAgo(QDate(2001, 9, 14), QTime(12, 0));
    alone.updatedAt = longAgo;
    const NoteRowLayout dateOnly = NoteListDelegate::layoutRow(RowRect, addRow(model, alone));
    QCOMPARE(dateOnly.date, DateUtil::formatListDate(longAgo));
    QCOMPARE(dateOnly.notebook, QString());

    Row named = alone;
    named.notebook = QString(200, QLatin1Char('n'));
    const NoteRowLayout layout = NoteListDelegate::layoutRow(RowRect, addRow(model, named));
    // The date is never elided; the notebook name is, after a middle dot.
    QCOMPARE(layout.date, DateUtil::formatListDate(longAgo));
    QVERIFY(layout.notebook.startsWith(QStringLiteral("\u00B7  nnn")));
    QVERIFY(layout.notebook.endsWith(QChar(0x2026)));
    // The notebook text starts 10 px after the date's advance, which begins at the 28 px left
    // margin.
    const int x = 28 + int(QFontMetricsF(layout.fonts.date).horizontalAdvance(layout.date)) + 10;
    QCOMPARE(layout.notebookBaseline.x(), x);
    // mid(3) drops the middle dot and its two spaces, leaving the elided name, which must end at
    // least 20 px before the right limit.
    const QString name = layout.notebook.mid(3);
    QVERIFY(QFontMetricsF(layout.fonts.notebook).horizontalAdvance(name) <=
            RowRect.right() - 24 - x - 20);
}

void TestNoteListDelegate::paintsTheStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("accentBar");
    QTest::newRow("plain") << int(QStyle::State_None) << "background" << false;
    QTest::newRow("hovered") << int(QStyle::State_MouseOver) << "hover" << false;
    QTest::newRow("selected") << int(QStyle::State_Selected) << "selected" << true;
    // Selected and hovered paints the selected background with the accent bar; selection takes
    // precedence over hover.
    QTest::newRow("selected and hovered")
        << int(QStyle::State_Selected | QStyle::State_MouseOver) << "selected" << true;
}

void TestNoteListDelegate::paintsTheStates()
{
    QFETCH(int, state);
    QFETCH(QString, background);
    QFETCH(bool, accentBar);
    QStandardItemModel model;
    const QModelIndex index = addRow(model, Row());
    const QPalette colours = lightPalette();
    const NoteRowColors expected = NoteRowColors::fromPalette(colours);
    const QImage image = paintRow(index, QStyle::State(state), colours);

    const QColor fill = background == QLatin1String("hover")      ? expected.hoverBackground
                        : background == QLatin1String("selected") ? expected.selectedBackground
                                                                  : expected.background;
    const auto at = [&image](int x, int y) {
        return image.pixel(x, y);
    };
    // A point 2 px inside the top-right corner shows the background of the state.
    QCOMPARE(at(RowRect.right() - 2, RowRect.top() + 2), fill.rgb());
    // The separator covers the row's bottom line of pixels.
    QCOMPARE(at(RowRect.center().x(), RowRect.bottom()), expected.separator.rgb());
    QCOMPARE(at(RowRect.left(), RowRect.center().y()) == expected.accent.rgb(), accentBar);
    // The bar is at least 2 px wide and starts at the top padding of 16 px.
    QCOMPARE(at(RowRect.left() + 1, RowRect.top() + 16) == expected.accent.rgb(), accentBar);
    // The bar leaves 16 px free above and below.
    QCOMPARE(at(RowRect.left(), RowRect.top() + 15), fill.rgb());
    QCOMPARE(at(RowRect.left(), RowRect.bottom() - 15), fill.rgb());
    // For the 91 px row, whose bottom is y 90, the bar runs from y 16 to y 74, so y 15 and y 75
    // show the background.
    QCOMPARE(at(RowRect.left(), RowRect.bottom() - 16) == expected.accent.rgb(), accentBar);
    // Some text was drawn in the title colour.
    QVERIFY(hasInkOf(image, QRect(28, 16, 150, 20), expected.title));
}

void TestNoteListDelegate::paintsTheBadgesInTheirColours()
{
    QStandardItemModel model;
    Row row;
    row.shared = true;
    row.syncStatus = 2;
    const QModelIndex index = addRow(model, row);
    const QPalette colours = lightPalette();
    const NoteRowColors expected = NoteRowColors::fromPalette(colours);
    const QImage image = paintRow(index, QStyle::State_None, colours);
    const NoteRowLayout layout = NoteListDelegate::layoutRow(RowRect, index);
    QCOMPARE(layout.badges.size(), 2);

    // The shared badge comes first and is drawn in the accent, the conflict badge second in the
    // conflict colour, and neither holds ink of the other's colour.
    QVERIFY(hasInkOf(image, layout.badges.at(0).rect, expected.accent));
    QVERIFY(!hasInkOf(image, layout.badges.at(0).rect, expected.conflict));
    QVERIFY(hasInkOf(image, layout.badges.at(1).rect, expected.conflict));
    QVERIFY(!hasInkOf(image, layout.badges.at(1).rect, expected.accent));

    Row pending;
    pending.syncStatus = 0;
    const QModelIndex pendingIndex = addRow(model, pending);
    const QImage pendingImage = paintRow(pendingIndex, QStyle::State_None, colours);
    const QRect badge = NoteListDelegate::layoutRow(RowRect, pendingIndex).badges.at(0).rect;
    // A pending badge is drawn in the preview colour, not in the accent.
    QVERIFY(hasInkOf(pendingImage, badge, expected.preview));
}

QTEST_MAIN(TestNoteListDelegate)
#include "tst_notelistdelegate.moc"
