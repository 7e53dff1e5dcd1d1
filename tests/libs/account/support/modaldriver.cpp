// SPDX-License-Identifier: MIT
#include "modaldriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QPushButton>

namespace AccountTest {

ModalDriver::ModalDriver(QObject *parent) : QObject(parent)
{
    // Polled, since a modal dialog runs its own event loop: the timer fires
    // inside it.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    // The timer runs for the driver's whole life. A modal dialog blocks the test's own code, so
    // answers must be queued before the call that opens the dialog.
    m_timer.start();
}

void ModalDriver::typeText(const QString &text)
{
    // poll() takes queued answers in order, one for each dialog, whatever its kind; an answer of
    // the wrong kind is used up and counted as unexpected.
    m_answers.append({Answer::Kind::Type, text});
}

void ModalDriver::cancelInput()
{
    m_answers.append({Answer::Kind::Cancel, QString()});
}

void ModalDriver::press(QMessageBox::StandardButton button)
{
    m_answers.append({Answer::Kind::Press, QString(), button});
}

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // While no modal is up, or while one is not yet visible, nothing is done, and the next tick 10
    // ms later looks again.
    if (!modal || !modal->isVisible())
        return;
    // A dialog still closing after its answer stays active for a tick or two; without this check
    // it would be answered twice. Entries become null once their widget is destroyed, and a null
    // entry never matches a live modal.
    for (const QPointer<QWidget> &handled : std::as_const(m_handled)) {
        if (handled == modal)
            return; // answered already, still closing
    }
    m_handled.append(modal);
    if (m_onShown)
        m_onShown();

    Seen seen;
    seen.title = modal->windowTitle();
    // Frames draw titles larger and bolder than the dialog's text, beside buttons
    // of their own.
    QFont titleFont = modal->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    // Example: a dialog 300 px wide fits a title whose bold, enlarged width is at most 200 px; 100
    // px is left for the frame's buttons.
    seen.titleFits = modal->width() >= QFontMetrics(titleFont).horizontalAdvance(seen.title) + 100;
    if (m_answers.isEmpty())
        ++m_unexpected; // cancelled below
    const Answer answer =
        m_answers.isEmpty() ? Answer{Answer::Kind::Cancel, QString()} : m_answers.takeFirst();
    if (auto *input = qobject_cast<QInputDialog *>(modal)) {
        seen.kind = QStringLiteral("input");
        seen.text = input->labelText();
        seen.initialText = input->textValue();
        seen.echoMode = input->textEchoMode();
        m_seen.append(seen);
        if (answer.kind == Answer::Kind::Type) {
            input->setTextValue(answer.text);
            input->accept();
        } else {
            // A Press answer meant for a message box is used up here and the input dialog is
            // cancelled.
            if (answer.kind == Answer::Kind::Press)
                ++m_unexpected;
            input->reject();
        }
        return;
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.kind = QStringLiteral("message");
        seen.text = box->text();
        seen.textFormat = box->textFormat();
        seen.defaultButton = box->standardButton(box->defaultButton());
        m_seen.append(seen);
        QAbstractButton *button =
            answer.kind == Answer::Kind::Press ? box->button(answer.button) : nullptr;
        if (!button) {
            if (answer.kind != Answer::Kind::Cancel)
                ++m_unexpected;
            box->reject();
            return;
        }
        button->click();
        return;
    }
    // Any other kind of modal is closed without being added to seen().
    ++m_unexpected;
    modal->close();
}

} // namespace AccountTest
