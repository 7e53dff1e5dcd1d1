// SPDX-License-Identifier: MIT
#include "widgets/notelist/notelistdelegate.h"

#include "widgets/notelist/notebadges.h"
#include "widgets/notelist/notelistwidget.h"

#include "storage/dateutil.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// All distances are in pixels.
constexpr int Padding = 16;      ///< above the title, and twice over for the accent bar
constexpr int TextLeft = 28;     ///< from the row's left edge to the text column
constexpr int TextRightGap = 24; ///< from the text column's right limit to the row's edge
constexpr int BadgeSize = 14;
constexpr int BadgeGap = 8;
constexpr int BadgeTitleGap = 12; ///< kept between the title and the first badge

// TitleDash is matched at the start of a title, so a title that already starts with the dash and a
// blank is not prefixed a second time.
const QString TitleDash = QStringLiteral("\u2E3A ");    // two-em dash and a blank
const QString TitlePrefix = QStringLiteral("\u2E3A  "); // the dash and two blanks
const QString NotebookPrefix = QStringLiteral("\u00B7  ");

/// An empty text stays empty; any other is elided to the width cut to whole pixels.
QString elided(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    // Truncating the width loses up to a pixel: 123.7 is elided to 123.
    if (text.isEmpty())
        return text;
    return metrics.elidedText(text, Qt::ElideRight, int(width));
}

// Covers the badges, the gaps between them and the gap before the title. Two badges take 14 × 2 +
// 8 + 12 = 48; none takes 0, so the title keeps the full width.
int badgeWidth(int count)
{
    if (count == 0)
        return 0;
    return BadgeSize * count + BadgeGap * (count - 1) + BadgeTitleGap;
}

} // namespace

NoteListDelegate::NoteListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The index is ignored: every row has the height the current metrics give, and the width the view
// offers.
QSize NoteListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), NoteRowMetrics::current().rowHeight);
}

// Pure geometry, with no painter: paint calls it for every row and draws only what it returns.
NoteRowLayout NoteListDelegate::layoutRow(const QRect &rect, const QModelIndex &index)
{
    NoteRowLayout layout;
    layout.fonts = NoteRowFonts::forMetrics(NoteRowMetrics::current());
    layout.titleWasEmpty = index.data(NoteListWidget::TitleWasEmptyRole).toBool();

    // Shared comes first, then at most one of Pending and Conflict, so a row has zero to two
    // badges.
    const int statusNumber = index.data(NoteListWidget::SyncStatusRole).toInt();
    QList<NoteRowLayout::Badge> badges;
    if (index.data(NoteListWidget::SharedRole).toBool())
        badges << NoteRowLayout::Badge::Shared;
    if (statusNumber == int(SyncStatus::Pending))
        badges << NoteRowLayout::Badge::Pending;
    else if (statusNumber == int(SyncStatus::Conflict))
        badges << NoteRowLayout::Badge::Conflict;
    const int count = int(badges.size());

    // QRect::right() is left + width − 1. For a row 300 wide at x 0, left is 28, rightLimit is 275
    // and textWidth is 247.
    const int left = rect.left() + TextLeft;
    const int rightLimit = rect.right() - TextRightGap;
    const int textWidth = rightLimit - left;

    const QFont &titleFont = layout.titleWasEmpty ? layout.fonts.emptyTitle : layout.fonts.title;
    const QFontMetricsF titleMetrics(titleFont);
    const int titleTop = rect.top() + Padding;
    // drawText at a point places the baseline there, so the baseline lies one ascent below the top
    // of the title line.
    layout.titleBaseline = QPoint(left, titleTop + int(titleMetrics.ascent()));

    QString title = index.data(NoteListWidget::TitleRole).toString();
    // A title marked empty gets the prefix, so it is no longer empty and never becomes "Untitled".
    // Only an empty title not marked empty reaches the next branch and reads the prefix plus
    // "Untitled".
    if (layout.titleWasEmpty && !title.startsWith(TitleDash))
        title.prepend(TitlePrefix);
    if (title.isEmpty())
        title = TitlePrefix + NoteListDelegate::tr("Untitled");
    // With two badges in the 247-pixel example, the title is elided to 247 − 48 = 199 pixels.
    layout.title = elided(titleMetrics, title, textWidth - badgeWidth(count));

    if (count > 0) {
        // Centres the badge on the title's ascent, then moves it 2 px down. With an ascent of 15,
        // the offset is (15 − 14) / 2 + 2 = 2.5, truncated together with titleTop.
        const int badgeTop = int(titleTop + ((titleMetrics.ascent() - BadgeSize) / 2 + 2));
        // The badges are right-aligned on rightLimit: two badges start at 275 − 36 = 239 and 261,
        // and the second ends at 275.
        int x = rightLimit - (BadgeSize * count + BadgeGap * (count - 1));
        for (const NoteRowLayout::Badge badge : std::as_const(badges)) {
            layout.badges.append({badge, QRect(x, badgeTop, BadgeSize, BadgeSize)});
            x += BadgeSize + BadgeGap;
        }
    }

    // The date line keeps its place whether or not there is a preview above it.
    const QFontMetricsF previewMetrics(layout.fonts.preview);
    // The preview is elided to the full text width, since the badges sit only on the title line.
    const int previewTop = titleTop + int(titleMetrics.height()) + 5;
    layout.preview =
        elided(previewMetrics, index.data(NoteListWidget::PreviewRole).toString(), textWidth);
    layout.previewBaseline = QPoint(left, previewTop + int(previewMetrics.ascent()));

    // The date line sits 4 px below the preview line's full height.
    const int metaTop = previewTop + int(previewMetrics.height()) + 4;
    const QFontMetricsF dateMetrics(layout.fonts.date);
    layout.date = DateUtil::formatListDate(index.data(NoteListWidget::UpdatedAtRole).toDateTime());
    layout.dateBaseline = QPoint(left, metaTop + int(dateMetrics.ascent()));

    const QString notebookName = index.data(NoteListWidget::NotebookNameRole).toString();
    if (!notebookName.isEmpty()) {
        const QFontMetricsF notebookMetrics(layout.fonts.notebook);
        // The notebook name starts 10 px after the measured date and is elided 20 px short of
        // rightLimit. The prefix is added after eliding, so it is never cut and is not counted in
        // that width.
        const int x = left + int(dateMetrics.horizontalAdvance(layout.date)) + 10;
        layout.notebook =
            NotebookPrefix + elided(notebookMetrics, notebookName, rightLimit - x - 20);
        layout.notebookBaseline = QPoint(x, metaTop + int(notebookMetrics.ascent()));
    }
    return layout;
}

// The save at the start and the restore at the end keep the fonts, pens and hints set here from
// reaching the view's other drawing.
void NoteListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    const QRect r = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const NoteRowColors colors = NoteRowColors::fromPalette(option.palette);

    // Selection outranks hover: a selected row under the cursor keeps the selected background.
    painter->fillRect(r, selected  ? colors.selectedBackground
                         : hovered ? colors.hoverBackground
                                   : colors.background);
    // The separator: the row's bottom line of pixels, kept sharp under antialiasing.
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colors.separator);
    // Only selected rows get the 2-pixel accent bar, inset by Padding at top and bottom.
    if (selected)
        painter->fillRect(QRect(r.left(), r.top() + Padding, 2, r.height() - 2 * Padding),
                          colors.accent);

    // The layout is computed afresh on every paint and never cached, so changes to the data or the
    // metrics show at the next repaint.
    const NoteRowLayout layout = layoutRow(r, index);

    painter->setFont(layout.titleWasEmpty ? layout.fonts.emptyTitle : layout.fonts.title);
    painter->setPen(layout.titleWasEmpty ? colors.emptyTitle : colors.title);
    painter->drawText(layout.titleBaseline, layout.title);

    // Each badge has its own colour: shared uses the accent, pending the preview colour and
    // conflict its own colour.
    for (const NoteRowLayout::BadgePlace &place : layout.badges) {
        switch (place.badge) {
        case NoteRowLayout::Badge::Shared:
            NoteBadges::paintSharedBadge(painter, place.rect, colors.accent);
            break;
        case NoteRowLayout::Badge::Pending:
            NoteBadges::paintPendingBadge(painter, place.rect, colors.preview);
            break;
        case NoteRowLayout::Badge::Conflict:
            NoteBadges::paintConflictBadge(painter, place.rect, colors.conflict);
            break;
        }
    }

    if (!layout.preview.isEmpty()) {
        painter->setFont(layout.fonts.preview);
        painter->setPen(colors.preview);
        painter->drawText(layout.previewBaseline, layout.preview);
    }

    // The date is always drawn, and the notebook name reuses the meta pen set for it.
    painter->setFont(layout.fonts.date);
    painter->setPen(colors.meta);
    painter->drawText(layout.dateBaseline, layout.date);
    if (!layout.notebook.isEmpty()) {
        painter->setFont(layout.fonts.notebook);
        painter->drawText(layout.notebookBaseline, layout.notebook);
    }

    painter->restore();
}
