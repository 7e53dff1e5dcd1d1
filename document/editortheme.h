// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextTableCellFormat>
#include <QTextTableFormat>

class QTextBlock;
class QTextDocument;

/**
 * Decides how an editor document looks: its default font and margin, the
 * character formats of headings, code lines, ordinary lines and inline code,
 * the block formats by block kind and the table formats, each in a light and a
 * dark variant. The document builder and the editor's commands take every
 * format from here, so a block looks the same whether it was read from a body
 * or made by a command.
 *
 * Colours with two variants follow Style::Color::isDark at the moment of the
 * call; nothing is cached, so formats built after a theme change get the new
 * colours while formats built earlier keep theirs.
 */
class EditorTheme
{
public:
    struct HeadingMetrics
    {
        int pixelSize = 16;
        int weight = 400;
        /// Proportional line height in percent.
        int lineHeight = 150;
        int topMargin = 0;
        int bottomMargin = 8;
        /// Set in the muted text colour.
        bool muted = false;
    };

    /// Pixel size of body text: the value set, or 16 while none (or none
    /// above 0) is set.
    static int bodyPixelSize();
    /// Affects only fonts and formats built afterwards.
    static void setBodyPixelSize(int pixelSize);

    /// A size given for the default body size (16), scaled to the body size set.
    static int scaledPixelSize(int pixelSize);
    /// Pixel size of code, in code blocks and inline: 14 at the default body size.
    static int codePixelSize();

    static QFont bodyFont();
    static QFont monospaceFont(int pixelSize);
    static HeadingMetrics headingMetrics(int level);

    static QColor inlineCodeFgColor();
    static QColor inlineCodeBgColor();
    static QColor codeBlockBgColor();
    static QColor mutedTextColor();
    static QColor tableBorderColor();
    static QColor tableHeaderBackground();

    static QTextCharFormat headerCharFormat(int level);
    static QTextCharFormat codeBlockCharFormat();
    static QTextCharFormat paragraphCharFormat();
    /// The character format a line's kind gives its text: the heading's for a
    /// heading, else the code format for a code-block line, else the paragraph's.
    static QTextCharFormat lineCharFormat(const QTextBlockFormat &format);
    /// Marks its text as inline code (DeltaFormatProperty::ExplicitInlineCode).
    static QTextCharFormat inlineCodeCharFormat();
    /// What is merged into text to take inline code off again.
    static QTextCharFormat clearedInlineCodeFormat();

    static void applyHeaderBlockStyle(QTextBlockFormat &format, int level);
    static void applyCodeBlockStyle(QTextBlockFormat &format);
    /**
     * Makes the code lines among the blocks from `first` to `last`, and the
     * lines just before and after them, one block: the space above a code
     * block goes to its first line and the space below to its last, so the
     * grey of its lines joins. Run it after lines became, or stopped being,
     * code lines; changes only the margins that differ.
     */
    static void applyCodeBlockEdges(const QTextBlock &first, const QTextBlock &last);
    static void applyBlockquoteStyle(QTextBlockFormat &format);
    static void applyParagraphBlockStyle(QTextBlockFormat &format);
    /// Heading, else code block, else quote, else paragraph, by the block's
    /// properties; changes only margins, line height and background.
    static void applyBlockStyleForProperties(QTextBlockFormat &format);
    /// The block format of a new plain line: the paragraph style and nothing
    /// else, as an ordinary line read from a body has.
    static QTextBlockFormat plainLineFormat();

    static QTextTableFormat tableFormat(bool hasHeader);
    static QTextTableCellFormat headerCellFormat();

    static void applyDocumentDefaults(QTextDocument *document);

private:
    static int s_bodyPixelSize;
};
