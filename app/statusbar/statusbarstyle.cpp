// SPDX-License-Identifier: MIT
#include "statusbarstyle.h"

#include "style.h"

namespace Style {

// Colour is the theme's secondary text colour as upper-case #RRGGBB, fixed when the sheet is
// built.
QString statusBarStylesheet()
{
    return QStringLiteral("QStatusBar {  font-size: 9pt;  color: %1;}"
                          "QStatusBar::item { border: none; }")
        .arg(Color::secondaryText().name(QColor::HexRgb).toUpper());
}

} // namespace Style
