// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <vector>

/**
 * Puts the rows of a note list in their order. Rows are added as a statement gives them,
 * each with its row id and its key; positions() then lists them by key, latest time or
 * best search rank first, and rows with equal keys by row id (the order in which the
 * notes were stored). Every list of whole notes and of summaries is ordered here, so a
 * note has the same place in both, whatever order each statement happened to read.
 */
class ListOrder
{
public:
    enum class Key {
        LatestFirst,   ///< a stored time, in the order of its text, descending
        BestRankFirst, ///< a full-text rank: lower is better
    };

    explicit ListOrder(Key key) : m_key(key) {}

    void reserve(size_t count);
    /// A row whose key is a time column, as read (StoredValue).
    void addTime(qint64 rowId, const QVariant &storedTime);
    /// A row whose key is a time column, read as UTF-8.
    void addTime(qint64 rowId, QByteArrayView storedTime);
    void addRank(qint64 rowId, double rank);
    size_t size() const { return m_rowIds.size(); }

    /// Whether the rows were added in list order already (as an index walk often reads them).
    bool isInOrder() const;
    /// The indexes of the added rows (0 for the first added), in list order.
    std::vector<size_t> positions() const;

private:
    /// Calls `use` with the comparison of this list's order.
    template<typename Use>
    auto withLess(const Use &use) const;
    template<typename Less>
    bool isInOrder(const Less &less) const;
    template<typename Less>
    std::vector<size_t> positions(const Less &less) const;
    /// The texts of the times, for a list with times that are not in the stored form.
    std::vector<QByteArray> timeTexts() const;

    Key m_key;
    std::vector<qint64> m_rowIds;
    std::vector<double> m_ranks;
    // Times in the stored form, whose text order is their time order, are kept as
    // milliseconds only; the text is kept of any other time.
    std::vector<qint64> m_times;
    std::vector<QByteArray> m_otherTimeTexts;
    std::vector<bool> m_isStoredForm;
    bool m_allStoredForm = true;
};
