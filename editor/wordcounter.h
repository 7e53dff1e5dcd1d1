// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringView>

#include <memory>

QT_BEGIN_NAMESPACE
class QTextBlock;
class QTextDocument;
QT_END_NAMESPACE

/**
 * Keeps the word count of a text document up to date as it changes, without
 * reading the whole text on every keystroke. A word is a maximal run of
 * characters that are not white space; block and frame boundaries separate
 * words, so the count is the sum of the counts of the blocks.
 *
 * Each block carries its own count (and the length it had when counted) as
 * block user data; a change recounts only the blocks it touched, and a block
 * that goes away takes its count with it. The range a change reports is not
 * trusted alone: after some undo steps (a removal across a table put back) it
 * stops short of blocks that were restored. Blocks never counted are counted
 * wherever they follow the range, and when the lengths of the counted blocks
 * no longer add up to the document's length, everything is counted again.
 * Changes made while the document's signals are blocked are not seen: call
 * recountAll() after them.
 */
class WordCounter : public QObject
{
    Q_OBJECT

public:
    explicit WordCounter(QTextDocument *document, QObject *parent = nullptr);

    int count() const;
    /// Counts every block again (after a load that built the document with
    /// its signals blocked).
    void recountAll();

    /// The words in one piece of text.
    static int countWords(QStringView text);

private:
    struct Totals;
    class BlockWords;

    void onContentsChange(int position, int charsRemoved, int charsAdded);
    void recountBlock(QTextBlock block);

    QTextDocument *m_document;
    /// Shared with the blocks' data, which may outlive this object (the
    /// document is destroyed after it).
    std::shared_ptr<Totals> m_totals;
};
