// SPDX-License-Identifier: MIT
#pragma once

#include "document/converters/markdowninlines.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

/**
 * The block structure of a Markdown text, read as CommonMark reads it, with GitHub's
 * tables: quotes, lists and their items, paragraphs, headings, rules, code blocks, HTML
 * blocks and tables, and the link reference definitions that the text's links may name.
 * The text of paragraphs, headings and table cells is kept as written, for
 * MarkdownInlines to read.
 *
 * Reading takes time in proportion to the length of the text: quotes and lists nest no
 * deeper than MaximumDepth (a deeper marker is read as text), and every line is looked
 * at once.
 */
namespace MarkdownBlocks {

constexpr int MaximumDepth = 64;

enum class Kind {
    Document,
    Quote,
    List,
    Item,
    Paragraph,
    Heading,
    ThematicBreak,
    CodeBlock,
    HtmlBlock,
    Table,
};

struct ListData
{
    bool ordered = false;
    QChar marker; ///< the bullet character, or the "." or ")" after a number
    int markerOffset = 0;
    int padding = 0;
};

struct Block
{
    Kind kind = Kind::Document;
    int parent = -1;
    int firstChild = -1;
    int lastChild = -1;
    int next = -1;
    int depth = 0; ///< how many quotes and list items hold it
    bool open = true;
    /// A paragraph that held nothing but link reference definitions, or a heading or
    /// table's former paragraph: it writes nothing.
    bool removed = false;
    int startLine = 0;

    /// Paragraphs and headings: the text as written, lines joined by line feeds. Code
    /// blocks: the code, each line ended by a line feed. HTML blocks: the HTML.
    QString content;
    int level = 0; ///< heading level

    bool fenced = false;
    QChar fenceChar;
    int fenceLength = 0;
    int fenceOffset = 0;
    QString info; ///< a fenced code block's info string, its escapes resolved

    int htmlType = 0; ///< 1 to 7 as CommonMark numbers the kinds of HTML block

    ListData list;

    /// A table's rows, each its cells as written (escaped pipes kept as "\|"); the first
    /// row is the header row.
    QList<QStringList> rows;
    int columns = 0;
};

struct Document
{
    /// The blocks; the first one is the document.
    std::vector<Block> blocks;
    MarkdownInlines::References references;
};

Document parse(QStringView markdown);

} // namespace MarkdownBlocks
