// SPDX-License-Identifier: MIT
#include "widgets/placement/windowplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Room for the window manager's frame and title bar, and a little air.
constexpr int FrameRoom = 48;
// Kept on each side of the available area, while FrameRoom is taken once more from the height
// only.
constexpr int Margin = 16;

// Prefers the anchor's screen, then the window's own, then the primary one. The result can still
// be null when the platform reports no screens, which callers check.
QScreen *screenOf(const QWidget *window, const QWidget *anchor)
{
    if (anchor && anchor->screen())
        return anchor->screen();
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

namespace WindowPlacement {

// For 1920 × 1080 available and 2000 × 1200 wanted, the width is 1920 − 32 = 1888 and the height
// 1080 − 32 − 48 = 1000. A size that fits already passes unchanged, and std::max keeps each side
// at least 1 on a tiny area.
QSize fittedSize(const QSize &wanted, const QRect &available)
{
    const int width = std::max(1, available.width() - 2 * Margin);
    const int height = std::max(1, available.height() - 2 * Margin - FrameRoom);
    return {std::min(wanted.width(), width), std::min(wanted.height(), height)};
}

// The size is capped first, so moving the right or bottom edge in can never push the left or top
// edge out; the left and top checks come last and win. For (−50, 10, 300 × 200) in (0, 0, 1000 ×
// 800) only the left edge moves, to 0.
QRect inside(const QRect &window, const QRect &available)
{
    QRect placed(window.topLeft(), window.size().boundedTo(available.size()));
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}

QRect centredInside(const QSize &size, const QPoint &centre, const QRect &available)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(centre);
    // The title bar above the window's top edge stays on the screen too.
    return inside(placed, available.adjusted(0, FrameRoom / 2, 0, 0));
}

void fitFirstShow(QWidget *window, const QSize &wanted)
{
    // With no anchor, a first show centres on the window's own screen.
    const QScreen *screen = screenOf(window, nullptr);
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = fittedSize(wanted, available);
    window->setGeometry(centredInside(size, available.center(), available));
}

void bringToFront(QWidget *window, QWidget *anchor, const QSize &wanted)
{
    if (!window)
        return;
    if (!anchor)
        anchor = QApplication::activeWindow();
    if (anchor == window)
        anchor = nullptr;
    const QScreen *screen = screenOf(window, anchor);
    if (screen && !window->isVisible()) {
        const QRect available = screen->availableGeometry();
        const QSize size = fittedSize(wanted.isValid() ? wanted : window->size(), available);
        // WA_Moved means the window was given a position explicitly, so that position is kept and
        // only pulled inside the screen.
        if (window->testAttribute(Qt::WA_Moved)) {
            window->setGeometry(inside(QRect(window->pos(), size), available));
        } else {
            const QPoint centre = anchor && anchor->isVisible() ? anchor->frameGeometry().center()
                                                                : available.center();
            window->setGeometry(centredInside(size, centre, available));
        }
    } else if (screen) {
        const QRect available = screen->availableGeometry();
        const QRect frame = window->frameGeometry();
        // frameGeometry includes the window manager's frame, which is what move() positions. The
        // window is resized only when inside() had to shrink it.
        if (!available.contains(frame)) {
            const QRect placed = inside(frame, available);
            window->move(placed.topLeft());
            if (placed.size() != frame.size())
                window->resize(fittedSize(window->size(), available));
        }
    }
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace WindowPlacement
