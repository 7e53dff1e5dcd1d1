// SPDX-License-Identifier: MIT
#include "widgets/statusbar/statusbarstyle.h"

#include "theme/style.h"

namespace Style {

QString statusBarStylesheet()
{
    // The colour is read on each call and written as upper-case #RRGGBB, so a sheet built anew
    // takes the current secondary text colour.
    return QStringLiteral("QStatusBar {  font-size: 9pt;  color: %1;}"
                          "QStatusBar::item { border: none; }")
        .arg(Color::secondaryText().name(QColor::HexRgb).toUpper());
}

} // namespace Style
