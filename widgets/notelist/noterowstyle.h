// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>

QT_BEGIN_NAMESPACE
class QPalette;
QT_END_NAMESPACE

/**
 * Sizes of a painted note row in pixels, all following the editor's body text size, so
 * that the list grows with the editor's font. Built afresh for every row painted.
 */
struct NoteRowMetrics
{
    int titlePx = 0;
    int emptyTitlePx = 0; ///< for rows whose note has no title of its own
    int previewPx = 0;
    int datePx = 0;
    int notebookPx = 0;
    int rowHeight = 0;

    /// The metrics for a body text size of `bodyPixelSize` pixels.
    static NoteRowMetrics forBodyPixelSize(int bodyPixelSize);
    /// The metrics for the editor's current body text size.
    static NoteRowMetrics current();
};

/**
 * Colours of a painted note row, derived from the palette so that the rows follow the
 * light and dark themes; only the conflict warning has a fixed colour.
 */
struct NoteRowColors
{
    QColor background;
    QColor hoverBackground;
    QColor selectedBackground;
    QColor separator;
    QColor title;
    QColor emptyTitle;
    QColor meta;
    QColor preview;
    QColor accent;
    QColor conflict;

    /// The palette is dark when its Base colour has a lightness below 128.
    static bool isDarkPalette(const QPalette &palette);
    /// From the active colour group of `palette`.
    static NoteRowColors fromPalette(const QPalette &palette);
};

/** The fonts of a painted note row: the embedded IBM Plex families at the row's sizes. */
struct NoteRowFonts
{
    static const QString SansFamily; ///< "IBM Plex Sans"
    static const QString MonoFamily; ///< "IBM Plex Mono"

    QFont title;
    QFont emptyTitle; ///< italic, for rows whose note has no title of its own
    QFont preview;
    QFont date; ///< shown in capitals
    QFont notebook;

    static NoteRowFonts forMetrics(const NoteRowMetrics &metrics);

    /// An antialiased font of `family` at `pixelSize` and `weight` (a QFont::Weight):
    /// the base of every font of the painted rows, the sidebar's too.
    static QFont rowFont(const QString &family, int pixelSize, int weight);
};
