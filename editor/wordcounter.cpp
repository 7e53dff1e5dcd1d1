// SPDX-License-Identifier: MIT
#include "wordcounter.h"

#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

namespace {

/// The word count of one block, kept in the running total of its document.
class BlockWords : public QTextBlockUserData
{
public:
    BlockWords(std::shared_ptr<qint64> total, int count) : m_total(std::move(total)), m_count(count)
    {
        *m_total += m_count;
    }
    // A block that is removed (or merged into its neighbour) deletes its data.
    ~BlockWords() override { *m_total -= m_count; }

    void setCount(int count)
    {
        *m_total += count - m_count;
        m_count = count;
    }

private:
    std::shared_ptr<qint64> m_total;
    int m_count;
};

} // namespace

WordCounter::WordCounter(QTextDocument *document, QObject *parent)
    : QObject(parent), m_document(document), m_total(std::make_shared<qint64>(0))
{
    connect(document, &QTextDocument::contentsChange, this, &WordCounter::onContentsChange);
    recountAll();
}

int WordCounter::count() const
{
    return int(*m_total);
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
    // count are the blocks that now hold the changed range.
    const int end = position + charsAdded;
    for (QTextBlock block = m_document->findBlock(position); block.isValid();
         block = block.next()) {
        recountBlock(block);
        if (block.position() + block.length() > end)
            break;
    }
}

void WordCounter::recountBlock(QTextBlock block)
{
    const int count = countWords(block.text());
    if (auto *data = dynamic_cast<BlockWords *>(block.userData()))
        data->setCount(count);
    else
        block.setUserData(new BlockWords(m_total, count));
}
