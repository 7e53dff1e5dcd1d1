// SPDX-License-Identifier: MIT
#include "widgets/notelist/noterowstyle.h"

#include "document/editortheme.h"

#include <QPalette>
#include <QtMath>

#include <algorithm>

const QString NoteRowFonts::SansFamily = QStringLiteral("IBM Plex Sans");
const QString NoteRowFonts::MonoFamily = QStringLiteral("IBM Plex Mono");

// Each size is the body size scaled by n/16 with a floor. For b = 16: title 15, preview 13, date
// 11, notebook 12, and the row height is 20 + 17 + 13 + 32 + 5 + 4 = 91.
NoteRowMetrics NoteRowMetrics::forBodyPixelSize(int b)
{
    NoteRowMetrics m;
    m.titlePx = std::max(10, qRound(b * 15 / 16.0));
    m.emptyTitlePx = m.titlePx;
    m.previewPx = std::max(9, qRound(b * 13 / 16.0));
    m.datePx = std::max(8, qRound(b * 11 / 16.0));
    m.notebookPx = std::max(9, qRound(b * 12 / 16.0));
    m.rowHeight = std::max(72, qRound(m.titlePx * 1.3) + qRound(m.previewPx * 1.3) +
                                   qRound(m.datePx * 1.2) + 32 + 5 + 4);
    return m;
}

NoteRowMetrics NoteRowMetrics::current()
{
    return forBodyPixelSize(EditorTheme::bodyPixelSize());
}

bool NoteRowColors::isDarkPalette(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so a base colour below its midpoint counts as dark.
    return palette.color(QPalette::Active, QPalette::Base).lightness() < 128;
}

NoteRowColors NoteRowColors::fromPalette(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    NoteRowColors c;
    c.background = base;
    c.title = text;
    c.accent = palette.color(QPalette::Active, QPalette::Highlight);
    // The conflict colour is fixed and does not follow the palette.
    c.conflict = QColor(224, 122, 107);
    // Dark palettes lighten the backgrounds and darken the secondary text, and light palettes do
    // the reverse. For example, lighter(125) makes a colour 25% brighter.
    if (isDarkPalette(palette)) {
        c.hoverBackground = base.lighter(125);
        c.selectedBackground = base.lighter(150);
        c.separator = base.lighter(155);
        c.emptyTitle = text.darker(118);
        c.meta = text.darker(135);
        c.preview = text.darker(125);
    } else {
        c.hoverBackground = base.darker(103);
        c.selectedBackground = base.darker(108);
        c.separator = base.darker(112);
        c.emptyTitle = text.lighter(140);
        c.meta = text.lighter(225);
        c.preview = text.lighter(175);
    }
    return c;
}

QFont NoteRowFonts::rowFont(const QString &family, int pixelSize, int weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    // Antialiasing is preferred for every row font.
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

NoteRowFonts NoteRowFonts::forMetrics(const NoteRowMetrics &metrics)
{
    NoteRowFonts f;
    f.title = rowFont(SansFamily, metrics.titlePx, 600);
    // The empty-title font is the title's size at a lighter weight, made italic below.
    f.emptyTitle = rowFont(SansFamily, metrics.emptyTitlePx, 500);
    f.emptyTitle.setItalic(true);
    f.preview = rowFont(SansFamily, metrics.previewPx, 400);
    f.date = rowFont(MonoFamily, metrics.datePx, 500);
    // Dates are shown in capitals and spaced to 108% of normal.
    f.date.setCapitalization(QFont::AllUppercase);
    f.date.setLetterSpacing(QFont::PercentageSpacing, 108);
    f.notebook = rowFont(SansFamily, metrics.notebookPx, 400);
    return f;
}
