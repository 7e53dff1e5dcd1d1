// SPDX-License-Identifier: MIT
// The block reader of MarkdownBlocks, shared by its source files: markdownblocks.cpp
// (lines, continuation, closing blocks) and markdownblockstarts.cpp (what opens a block).
#pragma once

#include "document/converters/markdownblocks.h"

namespace MarkdownBlocks {

inline constexpr int CodeIndent = 4;

/// How a block's line continues it: matched, not matched, or the line is used up.
enum class Continuation { Matched, Failed, LineDone };

/// What a block start did with the line: nothing, opened a container, or a leaf that
/// takes the rest of the line.
enum class Start { None, Container, Leaf };

/// The cells of a table row as written: the outer pipes dropped, split at every pipe that
/// no backslash escapes, each cell trimmed.
QStringList tableCells(QStringView line);

/**
 * Reads a Markdown text line by line into blocks, as CommonMark's reference reader does:
 * each line continues the open blocks it matches, may start new ones, and the rest of it
 * is text of the innermost.
 */
class BlockParser
{
public:
    explicit BlockParser(Document *document) : m_document(document)
    {
        m_document->blocks.push_back(Block());
    }

    void parse(QStringView markdown);

private:
    Block &block(int index) { return m_document->blocks[size_t(index)]; }

    void incorporateLine(QStringView line);
    Continuation continueBlock(int container);
    Start tryStart(int container);
    Start startQuote(int container);
    Start startAtxHeading(int container);
    Start startFence(int container);
    Start startHtmlBlock(int container);
    Start startSetextHeading(int container);
    Start startTable(int container);
    Start startThematicBreak(int container);
    Start startListItem(int container);
    Start startIndentedCode(int container);
    bool parseListMarker(int container, ListData *data);

    void findNextNonspace();
    void advanceNextNonspace();
    void advanceOffset(qsizetype count, bool columns);
    void addLine();
    int addChild(Kind kind);
    void closeUnmatchedBlocks();
    void finalize(int index);
    void takeReferences(Block &paragraph);

    Document *m_document;
    int m_tip = 0;
    int m_oldTip = 0;
    int m_lastMatchedContainer = 0;
    int m_lineNumber = 0;
    bool m_allClosed = true;

    QStringView m_line;
    qsizetype m_offset = 0;
    qsizetype m_column = 0;
    qsizetype m_nextNonspace = 0;
    qsizetype m_nextNonspaceColumn = 0;
    qsizetype m_indent = 0;
    bool m_indented = false;
    bool m_blank = false;
    bool m_partiallyConsumedTab = false;
};

} // namespace MarkdownBlocks
