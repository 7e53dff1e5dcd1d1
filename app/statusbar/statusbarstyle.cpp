// SPDX-License-Identifier: MIT
#include "statusbarstyle.h"

namespace Style {

QString statusBarStylesheet()
{
    return QStringLiteral("QStatusBar {  font-size: 9pt;  color: %1;}"
                          "QStatusBar::item { border: none; }")
        .arg(QStringLiteral("#78909C"));
}

} // namespace Style
