// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

/**
 * Where the program's windows appear: inside the part of the screen that
 * panels and docks leave free, never taller or wider than it, and in front
 * when the user asked for them.
 */
namespace WindowPlacement {

/// `wanted`, made smaller where it would not fit in `available` with room for
/// the window's frame and a margin around it.
QSize fittedSize(const QSize &wanted, const QRect &available);
/// `window` moved (and, when larger, shrunk) so that it lies inside `available`.
QRect inside(const QRect &window, const QRect &available);
/// A window of `size` centred on `centre`, then moved inside `available`.
QRect centredInside(const QSize &size, const QPoint &centre, const QRect &available);

/**
 * Gives a window about to be shown for the first time a size that fits its
 * screen: `wanted` at most, centred on the screen.
 */
void fitFirstShow(QWidget *window, const QSize &wanted);
/**
 * Shows a window the user asked for in front of the others, inside the
 * screen. A window not shown yet gets at most `wanted` (when given) and, when
 * nothing placed it before, the middle of `anchor` (the active window when
 * null); one shown already stays where it is unless it reaches past the
 * screen, and comes back from being minimised.
 */
void bringToFront(QWidget *window, QWidget *anchor = nullptr, const QSize &wanted = QSize());

} // namespace WindowPlacement
