// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The modal message boxes of the account window and the share dialog. Their
// texts often carry what a server or another person wrote (names, e-mail
// addresses, codes), so they are always shown as plain text, never as markup.
namespace ZentAccount::MessageBoxes {

/** A question with Yes and No, No the default; true only when Yes was chosen. */
bool askYesNo(QWidget *parent, const QString &title, const QString &text);
/** An information box with OK. `selectable`: the text can be selected and copied. */
void inform(QWidget *parent, const QString &title, const QString &text, bool selectable = false);
/** A warning box with OK. */
void warn(QWidget *parent, const QString &title, const QString &text);

} // namespace ZentAccount::MessageBoxes
