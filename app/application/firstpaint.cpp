// SPDX-License-Identifier: MIT
#include "app/application/firstpaint.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

// Parented to the widget: destroyed with it, so `then` never runs for a widget that goes before
// its first paint.
FirstPaint::FirstPaint(QWidget *widget, std::function<void()> then)
    : QObject(widget), m_widget(widget), m_then(std::move(then))
{
    widget->installEventFilter(this);
}

void FirstPaint::whenPainted(QWidget *widget, std::function<void()> then)
{
    new FirstPaint(widget, std::move(then));
}

bool FirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Paint) {
        // Removed at once, so further paints before the queued call runs cannot queue the work a
        // second time.
        m_widget->removeEventFilter(this);
        // Queued: the paint goes on, and the window's contents reach the screen, first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> then = std::move(m_then);
                deleteLater();
                then();
            },
            Qt::QueuedConnection);
    }
    // The paint event passes on unchanged: the filter only watches it.
    return QObject::eventFilter(watched, event);
}
