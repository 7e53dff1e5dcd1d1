// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace AccountTest {

/**
 * Plays the user in front of the modal prompts and message boxes that a test
 * opens: each one that appears is recorded and answered with the next answer
 * queued, in order. A prompt that finds no answer queued is cancelled and
 * counted as unexpected, so that a test never hangs.
 */
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    /** What one prompt or message box showed. */
    struct Seen
    {
        QString kind; ///< "input" or "message"
        QString title;
        QString text; ///< the input dialog's label, or the message box's text
        QString initialText;
        QLineEdit::EchoMode echoMode = QLineEdit::Normal;
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        /// Wide enough for a window frame to show the whole title beside its buttons.
        bool titleFits = false;
    };

    explicit ModalDriver(QObject *parent = nullptr);

    /** The next input dialog gets `text` and OK. */
    void typeText(const QString &text);
    /** The next input dialog is cancelled. */
    void cancelInput();
    /** The next message box is answered with `button`. */
    void press(QMessageBox::StandardButton button);

    /** Runs `hook` each time a prompt or box has appeared, before it is answered. */
    void setOnShown(std::function<void()> hook) { m_onShown = std::move(hook); }

    QList<Seen> seen() const { return m_seen; }
    Seen last() const { return m_seen.isEmpty() ? Seen() : m_seen.constLast(); }
    int unexpected() const { return m_unexpected; }
    int pendingAnswers() const { return m_answers.size(); }

private:
    struct Answer
    {
        enum class Kind { Type, Cancel, Press } kind;
        QString text;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
    };

    void poll();

    QTimer m_timer;
    QList<Answer> m_answers;
    QList<Seen> m_seen;
    QList<QPointer<QWidget>> m_handled;
    int m_unexpected = 0;
    std::function<void()> m_onShown;
};

} // namespace AccountTest
