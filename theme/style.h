// SPDX-License-Identifier: MIT
#pragma once

#include "document/bodystyle.h"

#include <QColor>
#include <QFont>
#include <QString>

/**
 * Shared, stateless style helpers of the windows: fonts and the primary button
 * style sheet. The colours that note bodies are drawn in, and the question
 * whether the palette is dark, come from document/bodystyle.h.
 */
namespace Style {

namespace Font {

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
