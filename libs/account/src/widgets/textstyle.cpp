// SPDX-License-Identifier: MIT
#include "textstyle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>

namespace ZentAccount::TextStyle {

namespace {

// The floor for smaller(): a 12-point font made 8 points smaller would be 4, and comes out as 7.
constexpr qreal SmallestPointSize = 7;

} // namespace

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QFont smaller(const QFont &font, int points)
{
    QFont result = font;
    // A font sized in pixels reports pointSizeF() as -1, so it is returned as it is rather than
    // given a negative size.
    if (font.pointSizeF() > 0)
        result.setPointSizeF(qMax(SmallestPointSize, font.pointSizeF() - points));
    return result;
}

QFont larger(const QFont &font, int points)
{
    QFont result = font;
    if (font.pointSizeF() > 0)
        result.setPointSizeF(font.pointSizeF() + points);
    return result;
}

QFont weighted(const QFont &font, QFont::Weight weight)
{
    QFont result = font;
    result.setWeight(weight);
    return result;
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    // QPalette::All sets the colour in the active, inactive and disabled groups at once, so the
    // label keeps it when disabled or unfocused.
    palette.setColor(QPalette::All, QPalette::WindowText, colour);
    label->setPalette(palette);
}

void makeSecondary(QLabel *label)
{
    // The colour comes from the application palette, not the label's own, so a label already
    // recoloured still gets the placeholder colour.
    setTextColour(label, QGuiApplication::palette().color(QPalette::PlaceholderText));
}

void makeSmallSecondary(QLabel *label)
{
    makeSecondary(label);
    label->setFont(smaller(label->font(), 1));
}

} // namespace ZentAccount::TextStyle
