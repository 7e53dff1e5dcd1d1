// SPDX-License-Identifier: MIT
#include "widgets/sidebar/notebooklistdelegate.h"

#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/sidebar/sidebarglyphs.h"
#include "widgets/sidebar/sidebarrowstyle.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QtMath>

namespace {

// Pixel sizes of a row: the glyph sits 20 from the left edge and is 16 square, the text starts 12
// after it, and 16 stay clear on the right. The name's baseline lies 14 below the glyph's top, and
// a shown count keeps 6 between itself and the name.
constexpr int GlyphLeft = 20;
constexpr int GlyphSize = 16;
constexpr int GlyphTextGap = 12;
constexpr int RightGap = 16;
constexpr int NameBaselineBelowGlyphTop = 14;
constexpr int CountGap = 6;

} // namespace

NotebookListDelegate::NotebookListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Only the height is the delegate's own, read afresh from the editor's body size on each call; the
// width is whatever the view offers.
QSize NotebookListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), SidebarRowMetrics::current().rowHeight);
}

int NotebookListDelegate::widthToShowWhole(const QString &name, const QString &count)
{
    const SidebarRowMetrics metrics = SidebarRowMetrics::current();
    qreal text = QFontMetricsF(SidebarRowFonts::name(metrics, true)).horizontalAdvance(name);
    if (!count.isEmpty())
        text += QFontMetricsF(SidebarRowFonts::count(metrics)).horizontalAdvance(count) + CountGap;
    return GlyphLeft + GlyphSize + GlyphTextGap + qCeil(text) + RightGap;
}

SidebarRowLayout NotebookListDelegate::layoutRow(const QRect &rect, const QModelIndex &index,
                                                 bool selected)
{
    const SidebarRowMetrics metrics = SidebarRowMetrics::current();
    const int kind = index.data(NotebookListWidget::RowKindRole).toInt();

    SidebarRowLayout layout;
    const int glyphLeft = rect.left() + GlyphLeft;
    // Centres the glyph vertically, so a 40 pixel row puts its top 12 below the row's top.
    const int glyphTop = rect.top() + (rect.height() - GlyphSize) / 2;
    const int textLeft = glyphLeft + GlyphSize + GlyphTextGap;
    const int rightLimit = rect.right() - RightGap;
    layout.glyphRect = QRect(glyphLeft, glyphTop, GlyphSize, GlyphSize);

    // A kind outside the four keeps the List glyph and an unmuted name.
    switch (kind) {
    case NotebookListWidget::AllNotes:
        layout.glyph = SidebarRowLayout::Glyph::List;
        break;
    case NotebookListWidget::Notebook:
        layout.glyph = index.data(NotebookListWidget::IsSharedRole).toBool()
                           ? SidebarRowLayout::Glyph::SharedFolder
                           : SidebarRowLayout::Glyph::Folder;
        break;
    case NotebookListWidget::Trash:
        layout.glyph = SidebarRowLayout::Glyph::Trash;
        break;
    case NotebookListWidget::NewNotebook:
        layout.glyph = SidebarRowLayout::Glyph::Plus;
        layout.muted = true;
        break;
    }

    layout.nameFont =
        SidebarRowFonts::name(metrics, selected || kind == NotebookListWidget::AllNotes);
    layout.countFont = SidebarRowFonts::count(metrics);

    const int count = index.data(NotebookListWidget::CountRole).toInt();
    // Only the three place rows carry a count, and a zero count is left empty so that no number is
    // drawn. QLocale groups the digits, e.g. 12345 as "12,345" in an English locale.
    const bool counted = kind == NotebookListWidget::AllNotes ||
                         kind == NotebookListWidget::Notebook || kind == NotebookListWidget::Trash;
    if (counted && count > 0)
        layout.count = QLocale().toString(count);

    const QFontMetricsF countMetrics(layout.countFont);
    const qreal countAdvance = countMetrics.horizontalAdvance(layout.count);
    // The gap is reserved only when a count is drawn, so a name without a count may run to the
    // right limit.
    const qreal countWidth = layout.count.isEmpty() ? 0 : countAdvance + CountGap;

    const QFontMetricsF nameMetrics(layout.nameFont);
    const int baseline = glyphTop + NameBaselineBelowGlyphTop;
    // For a 200 pixel row at x 0, the text starts at 48 and the limit is 199 − 16 = 183. With a
    // count 14 wide, the name gets 183 − 48 − 20 = 115 pixels before it is elided.
    layout.name = nameMetrics.elidedText(index.data(NotebookListWidget::NameRole).toString(),
                                         Qt::ElideRight, int(rightLimit - textLeft - countWidth));
    layout.nameBaseline = QPoint(textLeft, baseline);
    // Right-aligns the count, so that its advance ends exactly at the right limit.
    layout.countBaseline = QPointF(rightLimit - countAdvance, baseline);
    return layout;
}

void NotebookListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    const QRect r = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // State_MouseOver reaches the delegate because the list turns mouse tracking on.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool newNotebook =
        index.data(NotebookListWidget::RowKindRole).toInt() == NotebookListWidget::NewNotebook;
    const SidebarRowColors colors = SidebarRowColors::fromPalette(option.palette);

    // "New Notebook…" is a command, not a place: it never looks selected.
    const bool showSelected = selected && !newNotebook;
    painter->fillRect(r, showSelected ? colors.selectedBackground
                         : hovered    ? colors.hoverBackground
                                      : colors.background);
    if (showSelected)
        painter->fillRect(QRect(r.left(), r.top() + 6, 2, r.height() - 12), colors.accent);

    const SidebarRowLayout layout = layoutRow(r, index, selected);
    // The accent colour marks a selected row's glyph, while the Plus glyph below takes the muted
    // colour regardless.
    const QColor glyphColor = selected ? colors.accent : colors.glyph;
    switch (layout.glyph) {
    case SidebarRowLayout::Glyph::List:
        SidebarGlyphs::paintListGlyph(painter, layout.glyphRect, glyphColor);
        break;
    case SidebarRowLayout::Glyph::Folder:
        SidebarGlyphs::paintFolderGlyph(painter, layout.glyphRect, glyphColor);
        break;
    case SidebarRowLayout::Glyph::SharedFolder:
        SidebarGlyphs::paintSharedFolderGlyph(painter, layout.glyphRect, glyphColor);
        break;
    case SidebarRowLayout::Glyph::Trash:
        SidebarGlyphs::paintTrashGlyph(painter, layout.glyphRect, glyphColor);
        break;
    case SidebarRowLayout::Glyph::Plus:
        SidebarGlyphs::paintPlusGlyph(painter, layout.glyphRect, colors.muted);
        break;
    }

    painter->setFont(layout.nameFont);
    painter->setPen(layout.muted ? colors.muted : colors.name);
    painter->drawText(layout.nameBaseline, layout.name);
    if (!layout.count.isEmpty()) {
        painter->setFont(layout.countFont);
        painter->setPen(colors.muted);
        painter->drawText(layout.countBaseline, layout.count);
    }

    // Undoes the render hints, font and pen set above, leaving the view's painter as it came.
    painter->restore();
}
