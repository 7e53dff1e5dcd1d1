// SPDX-License-Identifier: MIT
#include "modaldriver.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

ModalDriver::ModalDriver(std::function<void(QWidget *dialog)> action) : m_action(std::move(action))
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    m_timer.stop();
    m_ran = true;
    // Laid out and on screen, so that clicks land where the items are drawn.
    if (!QTest::qWaitForWindowExposed(modal))
        qWarning("ModalDriver: the dialog was never shown");
    m_action(modal);

    QPointer<QDialog> dialog = qobject_cast<QDialog *>(modal);
    QTimer::singleShot(2000, this, [dialog] {
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
}
