// SPDX-License-Identifier: MIT
#include "indicatorstyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace {

// Lightness at and below which a palette counts as dark for the frames.
constexpr int DarkWindowLightness = 96;

// The base style frames an indicator with its window colour made darker by
// this factor; a window colour of this grey gives a mid-grey frame that reads
// on the dark fields.
const QColor FrameSourceOnDark(0xC8, 0xC8, 0xC8);

} // namespace

IndicatorStyle::IndicatorStyle(QStyle *base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !option ||
        option->palette.color(QPalette::Window).lightness() > DarkWindowLightness) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Only the frame follows the window colour; the field, the check mark and
    // the focus frame keep their own colours.
    std::unique_ptr<QStyleOption> copy;
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        copy = std::make_unique<QStyleOptionButton>(*button);
    else if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
        copy = std::make_unique<QStyleOptionViewItem>(*item);
    else
        copy = std::make_unique<QStyleOption>(*option);
    copy->palette.setColor(QPalette::Window, FrameSourceOnDark);
    QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
}

void IndicatorStyle::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<IndicatorStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new IndicatorStyle);
}
