// SPDX-License-Identifier: MIT
#include "widgets/messages/plainmessagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace PlainMessageBox {

namespace {

/// Room beside a title for the frame's own buttons and margins.
constexpr int TitleFrameAllowance = 160;

} // namespace

int widthForTitle(const QMessageBox &box)
{
    // The frame draws the title in a font of its own, commonly a little larger and
    // bolder than the box's.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + TitleFrameAllowance;
}

void keepTitleWhole(QMessageBox &box)
{
    // A box sized to a short text is narrower than its title, which the frame then
    // cuts. A spacer across the layout holds the box open wide enough.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(widthForTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    keepTitleWhole(box);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    keepTitleWhole(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec() == QMessageBox::Yes;
}

void showAddress(QWidget *parent, const QString &title, const QString &text, const QUrl &address)
{
    const QString shown = address.toString(QUrl::FullyEncoded);
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(shown);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *copy = box.addButton(
        QCoreApplication::translate("PlainMessageBox", "Copy Address"), QMessageBox::ActionRole);
    keepTitleWhole(box);
    box.exec();
    if (box.clickedButton() == copy)
        QApplication::clipboard()->setText(shown);
}

} // namespace PlainMessageBox
