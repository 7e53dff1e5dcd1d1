// SPDX-License-Identifier: MIT
#include "plainmessagebox.h"

namespace PlainMessageBox {

// A modal box with only OK, in plain text, so a title or note name holding markup characters shows
// literally.
void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // With NoButton the box keeps QMessageBox's own choice of default.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Any close other than Yes, such as No or Escape, gives false.
    return box.exec() == QMessageBox::Yes;
}

} // namespace PlainMessageBox
