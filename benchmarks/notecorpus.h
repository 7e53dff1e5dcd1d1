// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

/**
 * Makes realistic note bodies for benchmarks: Delta JSON with a title line, paragraphs,
 * bulleted, numbered and check lists, headings, bold, italic and link runs and the odd
 * attachment embed. Words follow a Zipf distribution over a vocabulary whose most common
 * words are English's, like real prose. Note lengths vary from a line to a few thousand
 * words. The same seed gives the same notes.
 */
class NoteCorpus
{
public:
    explicit NoteCorpus(quint32 seed);

    /// A body of a typical note.
    QString body();
    /// A body of about `bytes` bytes of JSON, such as a long note being saved.
    QString bodyOfSize(int bytes);

    /// The word at a frequency rank (0 = most common), e.g. to choose a search term.
    QString wordAtRank(int rank) const { return m_vocabulary.at(rank); }
    int vocabularySize() const { return int(m_vocabulary.size()); }

private:
    QString word();
    QString sentence(int words);
    QString title();

    QRandomGenerator m_random;
    QStringList m_vocabulary;
    QList<double> m_cumulative; ///< Zipf weights summed up, for sampling by rank
};
