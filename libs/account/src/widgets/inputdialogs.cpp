// SPDX-License-Identifier: MIT
#include "inputdialogs.h"

#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>

namespace ZentAccount::InputDialogs {

namespace {

/// Room beside a title for the frame's own buttons and margins.
constexpr int TitleFrameAllowance = 160;

} // namespace

int widthForTitle(const QWidget *dialog)
{
    // The frame draws the title in a font of its own, commonly a little larger
    // and bolder than the dialog's.
    QFont titleFont = dialog->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    return QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle()) + TitleFrameAllowance;
}

QString getText(QWidget *parent, const QString &title, const QString &label,
                QLineEdit::EchoMode mode, const QString &text, bool *ok)
{
    // Not on the stack: the parent may be destroyed while the prompt waits,
    // and takes the prompt with it.
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextEchoMode(mode);
    dialog->setTextValue(text);
    // The dialog builds its layout only when shown, and the layout then sets
    // its size: the label's minimum width holds it wide enough for the title.
    if (auto *labelWidget = dialog->findChild<QLabel *>())
        labelWidget->setMinimumWidth(widthForTitle(dialog));
    const int result = dialog->exec();
    const bool accepted = dialog && result == QDialog::Accepted;
    const QString answer = accepted ? dialog->textValue() : QString();
    delete dialog.data();
    if (ok)
        *ok = accepted;
    return answer;
}

} // namespace ZentAccount::InputDialogs
