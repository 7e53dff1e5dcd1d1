// SPDX-License-Identifier: MIT
#include "storage/listorder.h"

#include "storage/dateutil.h"
#include "storage/storedvalue.h"

#include <algorithm>
#include <numeric>

void ListOrder::reserve(size_t count)
{
    // Only the columns of this list's key are reserved; m_otherTimeTexts grows only when a time
    // not in the stored form arrives.
    m_rowIds.reserve(count);
    if (m_key == Key::BestRankFirst) {
        m_ranks.reserve(count);
    } else {
        m_times.reserve(count);
        m_isStoredForm.reserve(count);
    }
}

void ListOrder::addTime(qint64 rowId, const QVariant &storedTime)
{
    addTime(rowId, QByteArrayView(StoredValue::bytes(storedTime)));
}

void ListOrder::addTime(qint64 rowId, QByteArrayView storedTime)
{
    m_rowIds.push_back(rowId);
    const std::optional<qint64> msecs = DateUtil::storedFormMSecsOfUtf8(storedTime);
    // The 0 is a placeholder; m_isStoredForm tells whether the slot holds a real time.
    m_times.push_back(msecs.value_or(0));
    m_isStoredForm.push_back(msecs.has_value());
    if (!msecs) {
        m_allStoredForm = false;
        // Resizing pads the earlier rows with empty texts so that index i stays the row's index.
        // m_otherTimeTexts may end up shorter than the rows, but it always covers every row whose
        // m_isStoredForm is false, the only ones timeTexts reads from it.
        m_otherTimeTexts.resize(m_rowIds.size());
        m_otherTimeTexts.back() = storedTime.toByteArray();
    }
}

void ListOrder::addRank(qint64 rowId, double rank)
{
    m_rowIds.push_back(rowId);
    m_ranks.push_back(rank);
}

std::vector<QByteArray> ListOrder::timeTexts() const
{
    // A time in the stored form is the text that DateUtil::toIso makes of it.
    std::vector<QByteArray> texts(m_rowIds.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Stored-form rows get their text back from the milliseconds, so every row compares as
        // text in one order.
        texts[i] =
            m_isStoredForm[i]
                ? DateUtil::toIso(QDateTime::fromMSecsSinceEpoch(m_times[i], Qt::UTC)).toUtf8()
                : m_otherTimeTexts[i];
    }
    return texts;
}

template<typename Less>
bool ListOrder::isInOrder(const Less &less) const
{
    // A list of zero or one row is always in order.
    for (size_t i = 1; i < m_rowIds.size(); ++i) {
        if (less(i, i - 1))
            return false;
    }
    return true;
}

template<typename Less>
std::vector<size_t> ListOrder::positions(const Less &less) const
{
    std::vector<size_t> positions(m_rowIds.size());
    std::iota(positions.begin(), positions.end(), size_t(0));
    // Rows that arrived in order skip the sort, leaving the identity 0, 1, 2 and so on.
    if (!isInOrder(less))
        std::sort(positions.begin(), positions.end(), less);
    return positions;
}

// Each order is total: rows with equal keys go by row id, which no two rows share.
template<typename Use>
auto ListOrder::withLess(const Use &use) const
{
    if (m_key == Key::BestRankFirst) {
        return use([this](size_t a, size_t b) {
            // Lower rank sorts first.
            return m_ranks[a] != m_ranks[b] ? m_ranks[a] < m_ranks[b] : m_rowIds[a] < m_rowIds[b];
        });
    }
    if (m_allStoredForm) {
        return use([this](size_t a, size_t b) {
            // Larger milliseconds, the later time, sort first.
            return m_times[a] != m_times[b] ? m_times[a] > m_times[b] : m_rowIds[a] < m_rowIds[b];
        });
    }
    // The lambda holds `texts` by reference, so it is only valid within this call of `use`.
    const std::vector<QByteArray> texts = timeTexts();
    return use([&](size_t a, size_t b) {
        const int order = texts[a].compare(texts[b]);
        // Texts compare byte by byte, descending.
        return order != 0 ? order > 0 : m_rowIds[a] < m_rowIds[b];
    });
}

bool ListOrder::isInOrder() const
{
    return withLess([this](const auto &less) { return isInOrder(less); });
}

std::vector<size_t> ListOrder::positions() const
{
    return withLess([this](const auto &less) { return positions(less); });
}
