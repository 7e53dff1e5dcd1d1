// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace NotesTest {

/**
 * Calls `step` every 10 ms, on the thread of `context`, until it returns true; never again
 * while a step runs (a step may run dialogs of its own). With `maxTicks`, gives up after
 * that many steps.
 */
inline void everyTick(QObject *context, std::function<bool()> step, int maxTicks = -1)
{
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    auto remaining = std::make_shared<int>(maxTicks);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, remaining] {
        timer->stop();
        if (step() || (*remaining > 0 && --*remaining == 0))
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
}

/// The push button of `parent` showing `text`; null when there is none.
inline QPushButton *buttonTexted(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace NotesTest
