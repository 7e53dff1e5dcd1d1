// SPDX-License-Identifier: MIT
#include "editor/blockcontent.h"

#include <QTextBlock>
#include <QTextCursor>

// Reads the block format, the block's character format and every valid fragment in document order,
// one run per fragment.
BlockContent BlockContent::capture(const QTextBlock &block)
{
    BlockContent content;
    content.blockFormat = block.blockFormat();
    content.charFormat = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            content.runs.append({fragment.text(), fragment.charFormat()});
    }
    return content;
}

void BlockContent::insertRuns(QTextCursor &cursor) const
{
    // Runs go in one after another, each with its own format; with no runs the cursor does not
    // move.
    for (const Run &run : runs)
        cursor.insertText(run.text, run.format);
}
