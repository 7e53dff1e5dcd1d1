// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The prompts of the account window, and the room every dialog of the
// library keeps for its title.
namespace ZentAccount::InputDialogs {

/**
 * The width a dialog needs for the window frame to show its whole title
 * beside the frame's own buttons; a dialog sized to its short contents is
 * narrower, and the frame then cuts the title.
 */
int widthForTitle(const QWidget *dialog);

/**
 * As QInputDialog::getText, in a dialog wide enough for its title. `ok`
 * (when given) is true when the user accepted; the answer is empty, and not
 * accepted, when the parent went away while the prompt waited.
 */
QString getText(QWidget *parent, const QString &title, const QString &label,
                QLineEdit::EchoMode mode, const QString &text, bool *ok);

} // namespace ZentAccount::InputDialogs
