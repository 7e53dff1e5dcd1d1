// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

QT_BEGIN_NAMESPACE
class QColor;
QT_END_NAMESPACE

/**
 * The icons of the preferences dialog's category list: a line drawing on a
 * filled disc, 20 × 20 logical pixels painted at twice that resolution. The
 * drawings are designed on a 24-unit grid laid over the disc's inner 14 × 14
 * pixels. There are no icon files: the dialog paints them anew in the light
 * or dark colours whenever the theme changes.
 */
namespace SettingsIcons {

enum class Figure {
    CrescentMoon,
    Pencil,
    Window,
    CircularArrows,
    Person,
};

QIcon categoryIcon(Figure figure, const QColor &disc, const QColor &drawing);

} // namespace SettingsIcons
