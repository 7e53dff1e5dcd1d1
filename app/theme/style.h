// SPDX-License-Identifier: MIT
#pragma once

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
/// #1E1E1E, the dark palette's window colour.
bool isDark();
} // namespace Color

namespace Font {
QFont headline();
QFont title();
QFont subhead();
QFont bodyMedium();
} // namespace Font

/// The style sheet of primary push buttons, the same in light and dark themes.
QString primaryButtonStylesheet();

} // namespace Style
