// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

QT_BEGIN_NAMESPACE
class QTextBlock;
class QTextCursor;
QT_END_NAMESPACE

/**
 * A copy of one block: its text runs with their character formats (object
 * characters included, so attachments keep their ids), its block format and
 * its block character format. The editor duplicates and moves lines with it
 * instead of document fragments, which add an empty line when a list item's
 * text is copied on its own.
 */
struct BlockContent
{
    struct Run
    {
        QString text;
        QTextCharFormat format;
    };

    QList<Run> runs;
    QTextBlockFormat blockFormat;
    QTextCharFormat charFormat;

    static BlockContent capture(const QTextBlock &block);
    /// Inserts the runs at the cursor, which then stands after them.
    void insertRuns(QTextCursor &cursor) const;
};
