// SPDX-License-Identifier: MIT
#include "document/editortheme.h"

#include "document/bodystyle.h"
#include "document/deltaformatproperty.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLength>
#include <QTextTable>

#include <algorithm>
#include <cmath>

// Zero means no size has been set; bodyPixelSize() then falls back to 16.
int EditorTheme::s_bodyPixelSize = 0;

namespace {

constexpr int DefaultBodyPixelSize = 16;
/// Code at the default body size; it scales with the body as headings do.
constexpr int DefaultCodePixelSize = 14;
constexpr int DocumentMargin = 16;
/// The space above and below a code block.
constexpr int CodeBlockMargin = 8;

// The choice is made on every call from Style::Color::isDark(), so the colours follow the mode
// that is current at that moment.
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

// A proportional line height is a percentage, so 150 gives lines one and a half times their normal
// height.
void applyBlockBox(QTextBlockFormat &format, int top, int bottom, int left, int right,
                   int lineHeight)
{
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setLeftMargin(left);
    format.setRightMargin(right);
    format.setLineHeight(lineHeight, QTextBlockFormat::ProportionalHeight);
}

/// A line styled as code: a code block line that is no heading, outside tables.
bool isCodeLine(const QTextBlock &block)
{
    // An invalid block is not a code line, so a code line at the start or end of the document gets
    // its outer margin.
    if (!block.isValid())
        return false;
    const QTextBlockFormat format = block.blockFormat();
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    // A heading that also carries CodeBlock is styled as a heading, matching lineCharFormat().
    // Lines inside tables are never code lines.
    return format.hasProperty(DeltaFormatProperty::CodeBlock) && (level < 1 || level > 6) &&
           !QTextCursor(block).currentTable();
}

} // namespace

int EditorTheme::bodyPixelSize()
{
    // Any size that is not positive, whether never set or set to zero or less, reads as the
    // default 16.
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

// At body size 20, a 28-pixel heading becomes round(28 × 20 / 16) = 35. At body size 16, sizes are
// unchanged. The floor of 1 keeps tiny sizes drawable: at body size 1, 14 becomes round(0.875) =
// 1.
int EditorTheme::scaledPixelSize(int pixelSize)
{
    return std::max(1,
                    int(std::lround(pixelSize * bodyPixelSize() / double(DefaultBodyPixelSize))));
}

int EditorTheme::codePixelSize()
{
    return scaledPixelSize(DefaultCodePixelSize);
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
    // The sizes are those at the default body size; they scale with the body.
    HeadingMetrics metrics;
    switch (level) {
    case 1:
        metrics = {28, 700, 130, 24, 12, false};
        break;
    case 2:
        metrics = {22, 700, 130, 20, 10, false};
        break;
    case 3:
        metrics = {18, 600, 140, 16, 8, false};
        break;
    case 4:
        metrics = {16, 600, 140, 12, 6, false};
        break;
    case 5:
        metrics = {14, 600, 140, 10, 4, false};
        break;
    case 6:
        metrics = {13, 600, 140, 8, 4, true};
        break;
    default:
        // Returns early because bodyPixelSize() is already at the current scale and must not be
        // scaled a second time.
        return {bodyPixelSize(), 400, 150, 0, 8, false};
    }
    // Level 1 at body size 20 becomes 35 pixels, as in the scaledPixelSize() example.
    metrics.pixelSize = scaledPixelSize(metrics.pixelSize);
    return metrics;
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
    // Paper is white, whatever the screen's palette is.
    if (Style::Color::onPaper())
        return QColor(QLatin1String("#AAAAAA"));
    const QColor base = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
    // On a light base, the border is darker than the base; on a dark base, it is a lighter shade.
    return base.lightness() > 127 ? base.darker(150) : base.lighter(220);
}

QColor EditorTheme::tableHeaderBackground()
{
    if (Style::Color::onPaper())
        return QColor(QLatin1String("#F0F0F0"));
    return QGuiApplication::palette().color(QPalette::Active, QPalette::AlternateBase);
}

// FontPropertiesAll replaces every font property, so the heading's size and weight override
// whatever the text had.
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
    format.setFont(monospaceFont(codePixelSize()), QTextCharFormat::FontPropertiesAll);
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

// Headings are checked before code blocks, so a line carrying both is styled as a heading.
QTextCharFormat EditorTheme::lineCharFormat(const QTextBlockFormat &format)
{
    const int level = format.intProperty(DeltaFormatProperty::HeadingLevel);
    if (level >= 1 && level <= 6)
        return headerCharFormat(level);
    if (format.hasProperty(DeltaFormatProperty::CodeBlock))
        return codeBlockCharFormat();
    return paragraphCharFormat();
}

// ExplicitInlineCode is set so that the serializer writes "code" for this run, even on a
// code-block line.
QTextCharFormat EditorTheme::inlineCodeCharFormat()
{
    QTextCharFormat format;
    format.setFont(monospaceFont(codePixelSize()), QTextCharFormat::FontPropertiesAll);
    format.setForeground(QBrush(inlineCodeFgColor()));
    format.setBackground(QBrush(inlineCodeBgColor()));
    format.setProperty(DeltaFormatProperty::ExplicitInlineCode, true);
    return format;
}

// Resets the font, background and marker of inline code. The false ExplicitInlineCode keeps a
// fixed-pitch run on a code-block line from being written as "code".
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
    // Zero side margins and a cleared background remove the indent and grey of a line that was a
    // code block.
    applyBlockBox(format, metrics.topMargin, metrics.bottomMargin, 0, 0, metrics.lineHeight);
    format.clearBackground();
}

void EditorTheme::applyCodeBlockStyle(QTextBlockFormat &format)
{
    // A block's background covers its lines but not the room a taller line height adds
    // below them: code lines keep their own height, so their grey joins.
    applyBlockBox(format, CodeBlockMargin, CodeBlockMargin, 12, 12, 100);
    format.setBackground(QBrush(codeBlockBgColor()));
}

void EditorTheme::applyCodeBlockEdges(const QTextBlock &first, const QTextBlock &last)
{
    if (!first.isValid())
        return;
    // The range grows by one block on each side, because a neighbour's margins depend on whether
    // the changed lines are code lines. When last is invalid, the loop runs to the end of the
    // document.
    const QTextBlock from = first.previous().isValid() ? first.previous() : first;
    const QTextBlock to = last.isValid() && last.next().isValid() ? last.next() : last;
    for (QTextBlock block = from; block.isValid(); block = block.next()) {
        if (isCodeLine(block)) {
            QTextBlockFormat format = block.blockFormat();
            // Margins between neighbouring code lines are zero, so their grey backgrounds join;
            // only the outer edges of a run get 8.
            const qreal top = isCodeLine(block.previous()) ? 0 : CodeBlockMargin;
            const qreal bottom = isCodeLine(block.next()) ? 0 : CodeBlockMargin;
            // The format is written only when a margin actually changes.
            if (format.topMargin() != top || format.bottomMargin() != bottom) {
                format.setTopMargin(top);
                format.setBottomMargin(bottom);
                QTextCursor(block).setBlockFormat(format);
            }
        }
        if (block == to)
            break;
    }
}

void EditorTheme::applyBlockquoteStyle(QTextBlockFormat &format)
{
    // Differs from a paragraph only by the left indent of 16.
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
    // The order is heading, then code block, then blockquote, then paragraph. A line that carries
    // several of these gets the first one that applies.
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
    // One header row when hasHeader is set, which is what the serializer reads back through
    // headerRowCount() > 0.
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
    // A null document is ignored.
    if (!document)
        return;
    document->setDefaultFont(bodyFont());
    document->setDocumentMargin(DocumentMargin);
}
