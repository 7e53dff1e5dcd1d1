// SPDX-License-Identifier: MIT
#include "document/bodystyle.h"

#include <QGuiApplication>
#include <QPalette>

namespace Style {

namespace {
// A per-thread count rather than a flag, so nested PaperScopes stack and only the last one
// destroyed lets the thread see the screen palette again; other threads are unaffected.
thread_local int paperScopes = 0;
} // namespace

Color::PaperScope::PaperScope()
{
    ++paperScopes;
}

Color::PaperScope::~PaperScope()
{
    --paperScopes;
}

bool Color::onPaper()
{
    return paperScopes > 0;
}

bool Color::isDark()
{
    if (onPaper())
        return false;
    // Computed once on the first call; a window colour this dark or darker counts as dark.
    static const int darkWindowLightness = QColor(0x1E, 0x1E, 0x1E).lightness();
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() <= darkWindowLightness;
}

QColor Color::link()
{
    // The accent itself is too dark on the dark fields.
    return QColor(QLatin1String(isDark() ? "#64B5F6" : "#1565C0"));
}

QColor Color::secondaryText()
{
    return QColor(QLatin1String(isDark() ? "#9E9E9E" : "#546E7A"));
}

} // namespace Style
