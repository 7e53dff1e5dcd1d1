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
 * Each block carries its own count as block user data; a change recounts only
 * the blocks it touched, and a block that goes away takes its count with it.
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
    void onContentsChange(int position, int charsRemoved, int charsAdded);
    void recountBlock(QTextBlock block);

    QTextDocument *m_document;
    /// Shared with the blocks' data, which may outlive this object (the
    /// document is destroyed after it).
    std::shared_ptr<qint64> m_total;
};
