// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>

/**
 * What a note body is drawn with that depends on the palette in force: the
 * question whether it is dark, the link colour, and the embedded families.
 * Colours with a light and a dark variant (editor formats, attachment chips,
 * the header bar) pick one through Style::Color::isDark at the moment they are
 * built; the themes set the palette, this part only reads it.
 */
namespace Style {

namespace Color {
/// True when the application palette's Window colour is at most as light as
/// #1E1E1E, the dark palette's window colour; false while a PaperScope lives
/// on the calling thread.
bool isDark();

/// Links in text, readable on the editor's and the windows' backgrounds.
QColor link();

/// Secondary text (descriptions, hints, the status bar): the palette's
/// placeholder colour of the theme in force.
QColor secondaryText();

/// Whether a PaperScope lives on the calling thread.
bool onPaper();

/**
 * While one lives, what the calling thread builds or draws is meant for white
 * paper (a printout, a PDF): isDark() answers false, so the editor formats
 * and attachment chips take their light variants whatever the screen shows.
 */
class PaperScope
{
public:
    PaperScope();
    ~PaperScope();
    PaperScope(const PaperScope &) = delete;
    PaperScope &operator=(const PaperScope &) = delete;
};
} // namespace Color

namespace Font {
/// The embedded families the program writes in.
inline const QString SansFamily = QStringLiteral("IBM Plex Sans");
inline const QString MonoFamily = QStringLiteral("IBM Plex Mono");
} // namespace Font

} // namespace Style
