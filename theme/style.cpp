// SPDX-License-Identifier: MIT
#include "theme/style.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace Style {

namespace {

// A default QFont starts from the application font, so these fonts take whatever family the
// application font has when they are made; only the point size and weight are set here.
QFont applicationFont(int pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

// The point-sized fonts scale with the screen's resolution, unlike the page fonts below, which are
// sized in pixels.
QFont Font::headline()
{
    return applicationFont(18, QFont::DemiBold);
}

QFont Font::title()
{
    return applicationFont(14, QFont::DemiBold);
}

QFont Font::subhead()
{
    return applicationFont(11, QFont::Medium);
}

QFont Font::bodyMedium()
{
    return applicationFont(10, QFont::Medium);
}

// Names the family itself, so this font does not depend on useEmbeddedFamily having run first.
QFont Font::pageTitle()
{
    QFont font(SansFamily);
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont Font::pageDescription()
{
    QFont font(SansFamily);
    font.setPixelSize(11);
    return font;
}

// Only the family list is replaced; the size and other attributes of the current application font
// stay as they are.
void Font::useEmbeddedFamily()
{
    QFont font = QApplication::font();
    font.setFamilies({SansFamily});
    QApplication::setFont(font);
}

// Only the normal background comes in through %1; the hover and pressed colours are written into
// the sheet.
QString primaryButtonStylesheet()
{
    return QStringLiteral("QPushButton {"
                          "  background-color: %1;"
                          "  color: white;"
                          "  border: none;"
                          "  border-radius: 4px;"
                          "  padding: 6px 16px;"
                          "  font-weight: 600;"
                          "  min-width: 80px;"
                          "}"
                          "QPushButton:hover { background-color: #1976D2; }"
                          "QPushButton:pressed { background-color: #0D47A1; }")
        .arg(QStringLiteral("#1565C0"));
}

} // namespace Style
