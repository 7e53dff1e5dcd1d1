// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QFileDialog;
class QString;
class QWidget;
QT_END_NAMESPACE

/**
 * Drives a modal dialog that the code under test runs with exec(): once the
 * dialog is the active modal widget, the action runs on it. Should the action
 * leave it open (a failed check returns early), the dialog is rejected a
 * little later, so that a failing test ends instead of waiting for ever.
 */
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    explicit ModalDriver(std::function<void(QWidget *dialog)> action);

    /// Whether the action ran.
    bool ran() const { return m_ran; }

private:
    void poll();

    std::function<void(QWidget *)> m_action;
    QTimer m_timer;
    bool m_ran = false;
};

/**
 * Drives the modal dialogs that come up one after another: the first action
 * runs on the first, the second on the one that follows it, and so on. Each
 * action should end its dialog (accept, reject or a button click).
 */
class ModalSequence
{
public:
    using Action = std::function<void(QWidget *dialog)>;

    explicit ModalSequence(QList<Action> actions);
    ~ModalSequence();

    /// How many of the dialogs were driven.
    int ran() const { return m_ran; }

private:
    void driveNext();

    QList<Action> m_actions;
    std::vector<std::unique_ptr<ModalDriver>> m_drivers;
    int m_ran = 0;
};

/**
 * What a file dialog that ModalDriver found shows: the dialog itself, or null when the
 * modal widget is something else, and its file name field's text.
 */
QFileDialog *asFileDialog(QWidget *dialog, QString *fileName = nullptr);
/// Types `path` into the file dialog's name field and accepts it.
void acceptFileDialog(QFileDialog *dialog, const QString &path);
