// SPDX-License-Identifier: MIT
#include "messageboxes.h"

#include "inputdialogs.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

namespace ZentAccount::MessageBoxes {

namespace {

int run(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
        bool selectable)
{
    // Not on the stack: the parent may be destroyed while the box waits for an
    // answer (the window closed by its owner, the program ending), and takes
    // the box with it. The box is then gone and counts as not answered.
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(defaultButton);
    if (selectable)
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A box sizes itself to its text; a spacer across its layout holds it open
    // wide enough for the frame to show the whole title.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        grid->addItem(new QSpacerItem(InputDialogs::widthForTitle(box), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int answer = box->exec();
    if (!box)
        return QMessageBox::NoButton;
    delete box.data();
    return answer;
}

} // namespace

bool askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    return run(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No, false) == QMessageBox::Yes;
}

void inform(QWidget *parent, const QString &title, const QString &text, bool selectable)
{
    run(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok,
        selectable);
}

void warn(QWidget *parent, const QString &title, const QString &text)
{
    run(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok, false);
}

} // namespace ZentAccount::MessageBoxes
