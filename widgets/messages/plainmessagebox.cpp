// SPDX-License-Identifier: MIT
#include "widgets/messages/plainmessagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace PlainMessageBox {

namespace {

/// Room beside a title for the frame's own buttons and margins.
constexpr int TitleFrameAllowance = 160;

/// How wide the field showing an address is, before its title asks for more.
constexpr int AddressFieldWidth = 460;

int widthForTitle(const QFont &font, const QString &title)
{
    // The frame draws the title in a font of its own, commonly a little larger and
    // bolder than the box's.
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    return QFontMetrics(titleFont).horizontalAdvance(title) + TitleFrameAllowance;
}

} // namespace

int widthForTitle(const QMessageBox &box)
{
    return widthForTitle(box.font(), box.windowTitle());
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
    QDialog box(parent);
    box.setObjectName(QStringLiteral("addressBox"));
    box.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&box);
    // As wide as the address field and the title need, as tall as the address.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *message = new QHBoxLayout;
    message->setSpacing(12);
    auto *icon = new QLabel(&box);
    const int iconSize = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()
                        ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, &box)
                        .pixmap(iconSize, iconSize));
    message->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new QLabel(text, &box);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    message->addWidget(label, 1);
    layout->addLayout(message);

    // An address has no spaces to wrap at: the field wraps it anywhere, so
    // that all of it shows, and lets it be selected.
    auto *field = new QTextEdit(&box);
    field->setObjectName(QStringLiteral("addressField"));
    field->setReadOnly(true);
    field->setAcceptRichText(false);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setPlainText(shown);
    const int width = std::max(AddressFieldWidth, widthForTitle(box.font(), title));
    const int frame = 2 * field->frameWidth();
    field->document()->setTextWidth(width - frame);
    field->setFixedSize(width, int(std::ceil(field->document()->size().height())) + frame);
    layout->addWidget(field);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QPushButton *copy =
        buttons->addButton(QCoreApplication::translate("PlainMessageBox", "Copy Address"),
                           QDialogButtonBox::ActionRole);
    QObject::connect(copy, &QPushButton::clicked, &box, [&box, shown] {
        QApplication::clipboard()->setText(shown);
        box.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

} // namespace PlainMessageBox
