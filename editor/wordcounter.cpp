// SPDX-License-Identifier: MIT
#include "editor/wordcounter.h"

#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

/// The words and characters of the counted blocks.
struct WordCounter::Totals
{
    qint64 words = 0;
    qint64 characters = 0;
};

/// The word count and length of one block, kept in the running totals of its document.
class WordCounter::BlockWords : public QTextBlockUserData
{
public:
    BlockWords(std::shared_ptr<Totals> totals, int words, int length)
        : m_totals(std::move(totals)), m_words(words), m_length(length)
    {
        m_totals->words += m_words;
        m_totals->characters += m_length;
    }
    // A block that is removed (or merged into its neighbour) deletes its data.
    ~BlockWords() override
    {
        m_totals->words -= m_words;
        m_totals->characters -= m_length;
    }

    void set(int words, int length)
    {
        m_totals->words += words - m_words;
        m_totals->characters += length - m_length;
        m_words = words;
        m_length = length;
    }

private:
    std::shared_ptr<Totals> m_totals;
    int m_words;
    int m_length;
};

WordCounter::WordCounter(QTextDocument *document, QObject *parent)
    : QObject(parent), m_document(document), m_totals(std::make_shared<Totals>())
{
    connect(document, &QTextDocument::contentsChange, this, &WordCounter::onContentsChange);
    recountAll();
}

int WordCounter::count() const
{
    return int(m_totals->words);
}

void WordCounter::recountAll()
{
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        recountBlock(block);
}

int WordCounter::countWords(QStringView text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar ch : text) {
        const bool space = ch.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

void WordCounter::onContentsChange(int position, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved)
    // Removed blocks have taken their counts away already; what is left to
    // count are the blocks that now hold the changed range, and any block
    // after it that was never counted (one the change made).
    const int end = position + charsAdded;
    QTextBlock block = m_document->findBlock(position);
    for (; block.isValid() && block.position() <= end; block = block.next())
        recountBlock(block);
    for (; block.isValid() && !block.userData(); block = block.next())
        recountBlock(block);
    // A block that changed outside the reported range shows in the lengths.
    if (m_totals->characters != m_document->characterCount())
        recountAll();
}

void WordCounter::recountBlock(QTextBlock block)
{
    const int words = countWords(block.text());
    if (auto *data = dynamic_cast<BlockWords *>(block.userData()))
        data->set(words, block.length());
    else
        block.setUserData(new BlockWords(m_totals, words, block.length()));
}
