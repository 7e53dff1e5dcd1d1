// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

/**
 * Opens web pages in the user's browser, and learns when none came up.
 *
 * Where the desktop opens addresses with an opener program (xdg-open in an
 * X11 or Wayland session outside a sandbox), the program is run here instead
 * of by QDesktopServices, which starts it and forgets it: the opener ends
 * with an error when the browser it started fails, and only its end tells
 * that the page did not open. Elsewhere QDesktopServices::openUrl() opens the
 * page, and its answer is all there is to know.
 */
namespace WebPage {

/// How long an opener may run before the page counts as opened: xdg-open can
/// wait for a browser that stays in the foreground until the user closes it.
constexpr int OpenerPatienceMs = 20000;

/**
 * Hands `address` to the browser. `settled` runs once, with whether a browser
 * came up: at once when that is known at once, else when the opener ends (or
 * has run for OpenerPatienceMs). Nothing runs once `context` is gone.
 */
void open(const QUrl &address, QObject *context, std::function<void(bool opened)> settled);

/// The opener program, run with the address as its one argument; empty when
/// QDesktopServices opens pages. Chosen for the platform at first use.
QString opener();
/// Replaces the opener program (empty: QDesktopServices) for the rest of the run.
void setOpener(const QString &program);

} // namespace WebPage
