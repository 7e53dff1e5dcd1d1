// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

/**
 * Shared, stateless style helpers of the windows: fonts, the primary button
 * style sheet and the question whether the current palette is dark. Colours
 * with a light and a dark variant (editor formats, attachment chips, the
 * header bar) pick one through Style::Color::isDark at the moment they are
 * built.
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

QFont headline();
QFont title();
QFont subhead();
QFont bodyMedium();
/// The title that opens a page of a window: the embedded family, 22 px, semi-bold.
QFont pageTitle();
/// The short explanation under a page's or section's title: the embedded family, 11 px.
QFont pageDescription();

/// Makes the embedded sans family the application's font, at the platform's size, for
/// every window, menu, dialog and the editor; the platform's own fonts for menus and
/// message boxes are dropped. Needs a QApplication and the embedded fonts registered.
void useEmbeddedFamily();
} // namespace Font

/// The style sheet of primary push buttons, the same in light and dark themes.
QString primaryButtonStylesheet();

} // namespace Style
