// SPDX-License-Identifier: MIT
#include "editor/textruns.h"

#include "document/deltaformatproperty.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace TextRuns {

bool isObject(const QTextCharFormat &format)
{
    // Any object type counts, and so does a format carrying the LiteralText property.
    return format.objectType() != QTextFormat::NoObject ||
           format.hasProperty(DeltaFormatProperty::LiteralText);
}

void reformat(QTextDocument *document, int start, int end,
              const std::function<QTextCharFormat(const QTextCharFormat &)> &reformat)
{
    // One span of text and the format that reformat returned for it.
    struct Run
    {
        int start;
        int end;
        QTextCharFormat format;
    };
    QList<Run> runs;
    // Blocks are walked from the one holding start while they begin before end; only the part of
    // each fragment inside [start, end) becomes a run, e.g. a fragment at 5..12 with start 8 gives
    // run 8..12.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || isObject(fragment.charFormat()))
                continue;
            const int runStart = qMax(start, fragment.position());
            const int runEnd = qMin(end, fragment.position() + fragment.length());
            if (runStart < runEnd)
                runs.append({runStart, runEnd, reformat(fragment.charFormat())});
        }
    }
    // Setting a format joins or splits fragments, so the runs are found first.
    for (const Run &run : std::as_const(runs)) {
        // A fresh cursor per run selects exactly its span; setting a format changes no positions,
        // so the spans read earlier stay valid.
        QTextCursor range(document);
        range.setPosition(run.start);
        range.setPosition(run.end, QTextCursor::KeepAnchor);
        range.setCharFormat(run.format);
    }
}

} // namespace TextRuns
