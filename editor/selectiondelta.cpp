// SPDX-License-Identifier: MIT
#include "editor/selectiondelta.h"

#include "document/deltadocument.h"
#include "document/deltaformatproperty.h"
#include "document/deltaserializer.h"
#include "editor/tablejson.h"
#include "editor/textstructure.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

QJsonArray SelectionDelta::fromCursor(const QTextCursor &cursor)
{
    if (!cursor.hasSelection() || cursor.hasComplexSelection())
        return QJsonArray();
    const QTextDocument *document = cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();

    // The selected lines are copied into a document of their own, with their
    // formats, and the serializer writes that one: the body rules (what is
    // bold on a heading line, what is code on a code line, which paragraphs
    // a table leaves out) stay in one place.
    QTextDocument copy;
    QTextCursor out(&copy);
    // True while the block under `out` is empty and holds no line yet.
    bool fresh = true;
    bool lastLineEnded = false;
    QSet<const QTextTable *> written;

    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
        const int blockStart = block.position();
        const int lineEnd = blockStart + block.length() - 1;
        if (blockStart >= end)
            break;
        QTextTable *table = TextStructure::tableAt(document, blockStart);
        if (table && table->firstPosition() > start && table->lastPosition() < end) {
            if (!written.contains(table)) {
                written.insert(table);
                if (!fresh)
                    out.insertBlock(QTextBlockFormat(), QTextCharFormat());
                const QTextBlock before = out.block();
                DeltaDocument::insertNativeTable(out, TableJson::text(table),
                                                 TableJson::attributes(table));
                QTextBlockFormat mark;
                mark.setProperty(DeltaFormatProperty::TableFramingMarker, true);
                QTextCursor(before).mergeBlockFormat(mark);
                fresh = true;
                lastLineEnded = true;
            }
            continue;
        }

        // A line, or part of one; text selected inside one cell is plain lines.
        QTextBlockFormat format = table ? QTextBlockFormat() : block.blockFormat();
        format.setObjectIndex(-1);
        const QTextCharFormat charFormat = table ? QTextCharFormat() : block.charFormat();
        if (fresh) {
            out.setBlockFormat(format);
            out.setBlockCharFormat(charFormat);
            fresh = false;
        } else {
            out.insertBlock(format, charFormat);
        }
        const int from = qMax(start, blockStart);
        const int to = qMin(end, lineEnd);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int runStart = qMax(from, fragment.position());
            const int runEnd = qMin(to, fragment.position() + fragment.length());
            if (runStart < runEnd) {
                out.insertText(
                    fragment.text().mid(runStart - fragment.position(), runEnd - runStart),
                    fragment.charFormat());
            }
        }
        lastLineEnded = end > lineEnd;
    }

    QJsonArray ops = DeltaSerializer::serialize(&copy);
    // Every line is written with its line end; a last line that was only
    // partly selected has none.
    if (!lastLineEnded && !ops.isEmpty())
        ops.removeLast();
    return ops;
}
