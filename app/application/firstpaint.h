// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

/**
 * Runs work once a widget has painted for the first time, right after that paint (its
 * pixels already on their way to the screen): start-up leaves what the first screen does
 * not need until the user sees it.
 */
class FirstPaint : public QObject
{
public:
    /// Calls `then` after the first paint of `widget`; never when the widget goes first.
    static void whenPainted(QWidget *widget, std::function<void()> then);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstPaint(QWidget *widget, std::function<void()> then);

    QPointer<QWidget> m_widget;
    std::function<void()> m_then;
};
