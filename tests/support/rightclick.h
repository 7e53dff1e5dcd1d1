// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace NotesTest {

/**
 * A right click at `pos` of `widget` as the window system delivers it on Linux: the press,
 * then the context menu request, then the release. QTest's clicks give the press and the
 * release alone.
 */
inline void rightClick(QWidget *widget, const QPoint &pos)
{
    QTest::mousePress(widget, Qt::RightButton, {}, pos);
    QContextMenuEvent request(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &request);
    QTest::mouseRelease(widget, Qt::RightButton, {}, pos);
}

} // namespace NotesTest
