// SPDX-License-Identifier: MIT
#include "tests/windows/modaldriver.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

// Polling starts at once, every 10 ms, so the driver has to be made before the code under test
// calls exec(). Until a modal widget is shown, the timer keeps firing and nothing else happens.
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
    // The timer is stopped before the action runs, so the action runs at most once, even though
    // the dialog's nested event loop keeps delivering timer events.
    m_timer.stop();
    m_ran = true;
    // Laid out and on screen, so that clicks land where the items are drawn.
    if (!QTest::qWaitForWindowExposed(modal))
        qWarning("ModalDriver: the dialog was never shown");
    // The action gets the active modal widget, which need not be a QDialog.
    m_action(modal);

    // The QPointer turns null if the dialog is deleted within the 2000 ms, and the late reject
    // then does nothing. A modal widget that is not a QDialog gives null here and is never
    // rejected.
    QPointer<QDialog> dialog = qobject_cast<QDialog *>(modal);
    QTimer::singleShot(2000, this, [dialog] {
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
}

// Only the first driver is made here. Each later one is made by the action before it.
ModalSequence::ModalSequence(QList<Action> actions) : m_actions(std::move(actions))
{
    driveNext();
}

ModalSequence::~ModalSequence() = default;

void ModalSequence::driveNext()
{
    // Once every action is taken, no driver is made, and any later dialog is left undriven.
    if (m_actions.isEmpty())
        return;
    Action action = m_actions.takeFirst();
    // Made only once the dialog before has been dealt with, so that it
    // cannot find that one still showing.
    m_drivers.push_back(std::make_unique<ModalDriver>([this, action](QWidget *dialog) {
        // The count rises before the action, so a dialog whose action fails a check still counts.
        ++m_ran;
        action(dialog);
        driveNext();
    }));
}

namespace {

QLineEdit *fileNameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

} // namespace

QFileDialog *asFileDialog(QWidget *dialog, QString *fileName)
{
    auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
    QLineEdit *field = fileDialog ? fileNameField(fileDialog) : nullptr;
    // This is null when the widget is not a QFileDialog, or when it has no line edit named
    // fileNameEdit. `fileName` is written only when the dialog is found.
    if (!field)
        return nullptr;
    if (fileName)
        *fileName = field->text();
    return fileDialog;
}

void acceptFileDialog(QFileDialog *dialog, const QString &path)
{
    // The name field has to exist, so pass only a dialog that asFileDialog returned.
    fileNameField(dialog)->setText(path);
    static_cast<QDialog *>(dialog)->accept();
}
