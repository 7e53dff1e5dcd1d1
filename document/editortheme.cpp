// SPDX-License-Identifier: MIT
#include "editortheme.h"

#include "deltaformatproperty.h"
#include "style.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <QTextDocument>
#include <QTextLength>

int EditorTheme::s_bodyPixelSize = 0;

namespace {

constexpr int DefaultBodyPixelSize = 16;
constexpr int CodePixelSize = 14;
constexpr int DocumentMargin = 16;

QColor themed(const char *dark, const char *light)
{
    return QColor(QLatin1String(Style::Color::isDark() ? dark : light));
}

// A default-constructed font (the application's family) at a pixel size and weight.
QFont defaultFamilyFont(int pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void applyBlockBox(QTextBlockFormat &format, int top, int bottom, int left, int right,
                   int lineHeight)
{
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setLeftMargin(left);
    format.setRightMargin(right);
    format.setLineHeight(lineHeight, QTextBlockFormat::ProportionalHeight);
}

} // namespace

int EditorTheme::bodyPixelSize()
{
    return s_bodyPixelSize > 0 ? s_bodyPixelSize : DefaultBodyPixelSize;
}

void EditorTheme::setBodyPixelSize(int pixelSize)
{
    s_bodyPixelSize = pixelSize;
}

QFont EditorTheme::bodyFont()
{
    QFont font;
    font.setPixelSize(bodyPixelSize());
    return font;
}

QFont EditorTheme::monospaceFont(int pixelSize)
{
    // The generic name stays behind the embedded one: text read back from HTML knows
    // code by it.
    QFont font;
    font.setFamilies({Style::Font::MonoFamily, QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

EditorTheme::HeadingMetrics EditorTheme::headingMetrics(int level)
{
    switch (level) {
    case 1:
        return {28, 700, 130, 24, 12, false};
    case 2:
        return {22, 700, 130, 20, 10, false};
    case 3:
        return {18, 600, 140, 16, 8, false};
    case 4:
        return {16, 600, 140, 12, 6, false};
    case 5:
        return {14, 600, 140, 10, 4, false};
    case 6:
        return {13, 600, 140, 8, 4, true};
    default:
        return {bodyPixelSize(), 400, 150, 0, 8, false};
    }
}

QColor EditorTheme::inlineCodeFgColor()
{
    return themed("#D6E3F7", "#0E1B2C");
}

QColor EditorTheme::inlineCodeBgColor()
{
    return themed("#33445C", "#DCE6F4");
}

QColor EditorTheme::codeBlockBgColor()
{
    return themed("#2A2D31", "#ECEEF1");
}

QColor EditorTheme::mutedTextColor()
{
    return themed("#C4C6CF", "#44474E");
}

QColor EditorTheme::tableBorderColor()
{
    const QColor base = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
    return base.lightness() > 127 ? base.darker(150) : base.lighter(220);
}

QColor EditorTheme::tableHeaderBackground()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::AlternateBase);
}

QTextCharFormat EditorTheme::headerCharFormat(int level)
{
    const HeadingMetrics metrics = headingMetrics(level);
    QTextCharFormat format;
    format.setFont(defaultFamilyFont(metrics.pixelSize, metrics.weight),
                   QTextCharFormat::FontPropertiesAll);
    if (metrics.muted)
        format.setForeground(QBrush(mutedTextColor()));
    return format;
}

QTextCharFormat EditorTheme::codeBlockCharFormat()
{
    QTextCharFormat format;
    format.setFont(monospaceFont(CodePixelSize), QTextCharFormat::FontPropertiesAll);
    format.setForeground(QBrush(mutedTextColor()));
    return format;
}

QTextCharFormat EditorTheme::paragraphCharFormat()
{
    QTextCharFormat format;
    format.setFont(defaultFamilyFont(bodyPixelSize(), QFont::Normal),
                   QTextCharFormat::FontPropertiesAll);
    return format;
}

QTextCharFormat EditorTheme::lineCharFormat(const QTextBlockFormat &format)
{
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    if (level >= 1 && level <= 6)
        return headerCharFormat(level);
    if (format.hasProperty(DeltaFormatProperty::CodeBlock))
        return codeBlockCharFormat();
    return paragraphCharFormat();
}

QTextCharFormat EditorTheme::inlineCodeCharFormat()
{
    QTextCharFormat format;
    format.setFont(monospaceFont(CodePixelSize), QTextCharFormat::FontPropertiesAll);
    format.setForeground(QBrush(inlineCodeFgColor()));
    format.setBackground(QBrush(inlineCodeBgColor()));
    format.setProperty(DeltaFormatProperty::ExplicitInlineCode, true);
    return format;
}

QTextCharFormat EditorTheme::clearedInlineCodeFormat()
{
    QTextCharFormat format;
    format.setFont(defaultFamilyFont(bodyPixelSize(), QFont::Normal),
                   QTextCharFormat::FontPropertiesAll);
    format.setBackground(QBrush(Qt::transparent));
    format.setProperty(DeltaFormatProperty::ExplicitInlineCode, false);
    return format;
}

void EditorTheme::applyHeaderBlockStyle(QTextBlockFormat &format, int level)
{
    const HeadingMetrics metrics = headingMetrics(level);
    applyBlockBox(format, metrics.topMargin, metrics.bottomMargin, 0, 0, metrics.lineHeight);
    format.clearBackground();
}

void EditorTheme::applyCodeBlockStyle(QTextBlockFormat &format)
{
    applyBlockBox(format, 8, 8, 12, 12, 140);
    format.setBackground(QBrush(codeBlockBgColor()));
}

void EditorTheme::applyBlockquoteStyle(QTextBlockFormat &format)
{
    applyBlockBox(format, 0, 8, 16, 0, 150);
    format.clearBackground();
}

void EditorTheme::applyParagraphBlockStyle(QTextBlockFormat &format)
{
    applyBlockBox(format, 0, 8, 0, 0, 150);
    format.clearBackground();
}

void EditorTheme::applyBlockStyleForProperties(QTextBlockFormat &format)
{
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    if (level >= 1 && level <= 6)
        applyHeaderBlockStyle(format, level);
    else if (format.hasProperty(DeltaFormatProperty::CodeBlock))
        applyCodeBlockStyle(format);
    else if (format.boolProperty(DeltaFormatProperty::Blockquote))
        applyBlockquoteStyle(format);
    else
        applyParagraphBlockStyle(format);
}

QTextBlockFormat EditorTheme::plainLineFormat()
{
    QTextBlockFormat format;
    applyParagraphBlockStyle(format);
    return format;
}

QTextTableFormat EditorTheme::tableFormat(bool hasHeader)
{
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(QBrush(tableBorderColor()));
    format.setBorderCollapse(true);
    format.setCellPadding(6);
    format.setCellSpacing(0);
    format.setHeaderRowCount(hasHeader ? 1 : 0);
    return format;
}

QTextTableCellFormat EditorTheme::headerCellFormat()
{
    QTextTableCellFormat format;
    format.setBackground(QBrush(tableHeaderBackground()));
    return format;
}

void EditorTheme::applyDocumentDefaults(QTextDocument *document)
{
    if (!document)
        return;
    document->setDefaultFont(bodyFont());
    document->setDocumentMargin(DocumentMargin);
}
