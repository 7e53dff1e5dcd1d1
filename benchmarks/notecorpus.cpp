// SPDX-License-Identifier: MIT
#include "benchmarks/notecorpus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The most common English words, most common first; the rest of the vocabulary is made up.
const char *const CommonWords[] = {
    "the",    "of",      "and",     "to",      "a",        "in",     "is",    "it",       "you",
    "that",   "he",      "was",     "for",     "on",       "are",    "with",  "as",       "I",
    "his",    "they",    "be",      "at",      "one",      "have",   "this",  "from",     "or",
    "had",    "by",      "not",     "word",    "but",      "what",   "some",  "we",       "can",
    "out",    "other",   "were",    "all",     "there",    "when",   "up",    "use",      "your",
    "how",    "said",    "an",      "each",    "she",      "which",  "do",    "their",    "time",
    "if",     "will",    "way",     "about",   "many",     "then",   "them",  "write",    "would",
    "like",   "so",      "these",   "her",     "long",     "make",   "thing", "see",      "him",
    "two",    "has",     "look",    "more",    "day",      "could",  "go",    "come",     "did",
    "number", "sound",   "no",      "most",    "people",   "my",     "over",  "know",     "water",
    "than",   "call",    "first",   "who",     "may",      "down",   "side",  "been",     "now",
    "find",   "any",     "new",     "work",    "part",     "take",   "get",   "place",    "made",
    "live",   "where",   "after",   "back",    "little",   "only",   "round", "man",      "year",
    "came",   "show",    "every",   "good",    "me",       "give",   "our",   "under",    "name",
    "very",   "through", "just",    "form",    "sentence", "great",  "think", "say",      "help",
    "low",    "line",    "differ",  "turn",    "cause",    "much",   "mean",  "before",   "move",
    "right",  "boy",     "old",     "too",     "same",     "tell",   "does",  "set",      "three",
    "want",   "air",     "well",    "also",    "play",     "small",  "end",   "put",      "home",
    "read",   "hand",    "port",    "large",   "spell",    "add",    "even",  "land",     "here",
    "must",   "big",     "high",    "such",    "follow",   "act",    "why",   "ask",      "men",
    "change", "went",    "light",   "kind",    "off",      "need",   "house", "picture",  "try",
    "us",     "again",   "animal",  "point",   "mother",   "world",  "near",  "build",    "self",
    "earth",  "father",  "meeting", "project", "budget",   "review", "email", "schedule", "team",
    "client", "report",  "draft",   "plan",    "milk",     "eggs",   "bread", "coffee",   "recipe",
    "garden", "travel",  "book",    "idea",    "notes",
};

// Made-up words are strings of these syllables.
const char *const Syllables[] = {"ka",  "lo",  "mi",  "ra",  "ten", "vor", "sa",  "qui", "del",
                                 "an",  "bro", "cel", "dun", "fi",  "gar", "hol", "is",  "jun",
                                 "mor", "nel", "pra", "ser", "tu",  "ul",  "vex", "wen", "zo"};

// Builds one insert operation, {"insert": text}, with an "attributes" object added only when one
// is given.
QJsonObject textOp(const QString &text, const QJsonObject &attributes = {})
{
    QJsonObject op{{QStringLiteral("insert"), text}};
    if (!attributes.isEmpty())
        op.insert(QStringLiteral("attributes"), attributes);
    return op;
}

} // namespace

// Vocabulary words are drawn from their own generator, seeded from the seed, so m_random starts
// every corpus with the same state however many draws the vocabulary took; a given seed always
// yields the same notes.
NoteCorpus::NoteCorpus(quint32 seed) : m_random(seed)
{
    for (const char *common : CommonWords)
        m_vocabulary << QString::fromLatin1(common);
    // Made-up words for the long tail, shortest first: rarer words are longer.
    QRandomGenerator words(seed ^ 0x5eed);
    const int syllableCount = int(std::size(Syllables));
    QSet<QString> seen(m_vocabulary.cbegin(), m_vocabulary.cend());
    // Duplicates are drawn again until the list holds 30,000 distinct words. Length in syllables:
    // ranks up to 2000 get 2 or 3, ranks up to 12000 get 3 or 4, later ranks get 4 or 5.
    while (m_vocabulary.size() < 30000) {
        const int rank = int(m_vocabulary.size());
        const int length =
            2 + (rank > 2000 ? 1 : 0) + (rank > 12000 ? 1 : 0) + int(words.bounded(2));
        QString made;
        for (int i = 0; i < length; ++i)
            made += QLatin1String(Syllables[words.bounded(syllableCount)]);
        if (!seen.contains(made)) {
            seen.insert(made);
            m_vocabulary << made;
        }
    }
    // Rank r gets weight 1/(r+1)^1.05, so "the" has weight 1 and "of" about 0.483. The running
    // sums are divided by the total, so the last entry is 1 and the list rises in order.
    double sum = 0;
    for (int rank = 0; rank < m_vocabulary.size(); ++rank) {
        sum += 1.0 / std::pow(rank + 1, 1.05);
        m_cumulative << sum;
    }
    for (double &value : m_cumulative)
        value /= sum;
}

QString NoteCorpus::word()
{
    // generateDouble() is in [0, 1). lower_bound finds the first rank whose cumulative share
    // reaches the pick, and std::min keeps the index inside the vocabulary.
    const double pick = m_random.generateDouble();
    const auto it = std::lower_bound(m_cumulative.cbegin(), m_cumulative.cend(), pick);
    return m_vocabulary.at(
        std::min<qsizetype>(it - m_cumulative.cbegin(), m_vocabulary.size() - 1));
}

// Expects words of at least 1, since the first character is capitalised. Four of the seven endings
// are ".", so a sentence ends in a full stop 4 times in 7.
QString NoteCorpus::sentence(int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << word();
    QString text = parts.join(QLatin1Char(' '));
    text[0] = text[0].toUpper();
    static const char *const Endings[] = {".", ".", ".", ".", "?", "!", ":"};
    return text + QLatin1String(Endings[m_random.bounded(int(std::size(Endings)))]);
}

// bounded(6) gives 0 to 5, so a title has 2 to 7 words, and chop(1) removes the sentence's ending
// mark.
QString NoteCorpus::title()
{
    QString text = sentence(2 + m_random.bounded(6));
    text.chop(1);
    return text;
}

// With u in [0, 1), exp(4u + 2.5) runs from about 12 to about 665 words; u = 0.5 gives e^4.5,
// about 90. One body in 50 instead aims for 1000 to 2999 words. Blocks are added whole, so the
// count can overshoot the target.
QString NoteCorpus::body()
{
    // Word counts spread like real notes: many short ones (a median near 90 words), a
    // tail of long ones, and now and then a long document.
    int targetWords = int(std::exp(m_random.generateDouble() * 4.0 + 2.5));
    if (m_random.bounded(50) == 0)
        targetWords = 1000 + m_random.bounded(2000);

    QJsonArray ops;
    // One title in three is a level-1 heading; the header attribute sits on the newline op that
    // follows the title text.
    const bool headingTitle = m_random.bounded(3) == 0;
    ops.append(textOp(title()));
    ops.append(textOp(QStringLiteral("\n"),
                      headingTitle ? QJsonObject{{QStringLiteral("header"), 1}} : QJsonObject{}));
    int words = 0;
    while (words < targetWords) {
        // 0 to 4 make a paragraph (half of all blocks), 5 to 7 a list, 8 a heading and 9 an
        // attachment; attachments add no words, but the other kinds do, so the loop always ends.
        const int kind = m_random.bounded(10);
        if (kind < 5) {
            // A paragraph of a few sentences, some words bold, italic or linked.
            const int sentences = 1 + m_random.bounded(4);
            for (int i = 0; i < sentences; ++i) {
                const int length = 6 + m_random.bounded(16);
                words += length;
                QString text = sentence(length) + QLatin1Char(' ');
                // Each sentence has a 1 in 8 chance of being bold, 1 in 8 of being italic, and 1
                // in 8 of being preceded by a linked word; otherwise it is plain.
                const int style = m_random.bounded(8);
                if (style == 0) {
                    ops.append(textOp(text, {{QStringLiteral("bold"), true}}));
                } else if (style == 1) {
                    ops.append(textOp(text, {{QStringLiteral("italic"), true}}));
                } else if (style == 2) {
                    // The shown word and the word in the link target come from two separate draws,
                    // and the linked word is not added to words.
                    ops.append(textOp(word() + QLatin1Char(' '),
                                      {{QStringLiteral("link"),
                                        QStringLiteral("https://example.com/%1").arg(word())}}));
                    ops.append(textOp(text));
                } else {
                    ops.append(textOp(text));
                }
            }
            ops.append(textOp(QStringLiteral("\n")));
        } else if (kind < 8) {
            // A list: bullets, numbers or a checklist.
            static const char *const Lists[] = {"bullet", "ordered", "checked", "unchecked"};
            const QString list = QLatin1String(Lists[m_random.bounded(4)]);
            const int items = 2 + m_random.bounded(6);
            for (int i = 0; i < items; ++i) {
                const int length = 2 + m_random.bounded(8);
                words += length;
                QString text = sentence(length);
                text.chop(1);
                ops.append(textOp(text));
                // In a checklist, each item is checked or unchecked on its own draw; bullet and
                // ordered lists keep the kind chosen for the whole list.
                const QString kindOfItem =
                    list == QLatin1String("checked") || list == QLatin1String("unchecked")
                        ? QLatin1String(Lists[2 + m_random.bounded(2)])
                        : list;
                ops.append(textOp(QStringLiteral("\n"), {{QStringLiteral("list"), kindOfItem}}));
            }
        } else if (kind == 8) {
            const int length = 2 + m_random.bounded(5);
            words += length;
            QString text = sentence(length);
            text.chop(1);
            ops.append(textOp(text));
            // Level 2 or 3, since bounded(2) gives 0 or 1.
            ops.append(textOp(QStringLiteral("\n"),
                              {{QStringLiteral("header"), 2 + m_random.bounded(2)}}));
        } else {
            // An embed: here "insert" holds an object rather than text, and the attachment's
            // number is a 32-bit random value written as 8 hex digits, zero-padded.
            ops.append(QJsonObject{
                {QStringLiteral("insert"),
                 QJsonObject{{QStringLiteral("zentrio-notes-attachment"),
                              QStringLiteral("zentrio-notes://attachment/%1")
                                  .arg(m_random.generate(), 8, 16, QLatin1Char('0'))}}}});
            ops.append(textOp(QStringLiteral("\n")));
        }
    }
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// Size is an estimate: each sentence counts its length plus 40 for the JSON of its two ops, and
// the title is not counted. The loop stops at the first sentence that brings the estimate to bytes
// or more, and bytes of 0 or less gives only the title.
QString NoteCorpus::bodyOfSize(int bytes)
{
    QJsonArray ops;
    ops.append(textOp(title()));
    ops.append(textOp(QStringLiteral("\n"), {{QStringLiteral("header"), 1}}));
    qsizetype size = 0;
    while (size < bytes) {
        // 8 to 21 words per sentence, each sentence a line of its own.
        const QString text = sentence(8 + m_random.bounded(14));
        // About one sentence in six is bold.
        const bool bold = m_random.bounded(6) == 0;
        ops.append(bold ? textOp(text, {{QStringLiteral("bold"), true}}) : textOp(text));
        ops.append(textOp(QStringLiteral("\n")));
        size += text.size() + 40;
    }
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}
