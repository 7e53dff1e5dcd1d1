// SPDX-License-Identifier: MIT
#include "storage/rankfunction.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

/// The constants of the engine's bm25().
constexpr double K1 = 1.2;
constexpr double B = 0.75;

/// What a statement's ranks share: the average length of a note and the weight of each
/// phrase of the query, worked out at its first match as bm25() does.
struct QueryFigures
{
    double averageLength = 0;
    std::vector<double> idf;
};

int countHit(const Fts5ExtensionApi *, Fts5Context *, void *hits)
{
    ++*static_cast<sqlite3_int64 *>(hits);
    return SQLITE_OK;
}

/// The figures of the statement, made at its first match; null on an error of the engine.
QueryFigures *queryFigures(const Fts5ExtensionApi *api, Fts5Context *fts, int *rc)
{
    if (auto *figures = static_cast<QueryFigures *>(api->xGetAuxdata(fts, 0)))
        return figures;
    auto figures = std::make_unique<QueryFigures>();
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    *rc = api->xRowCount(fts, &rows);
    if (*rc == SQLITE_OK)
        *rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (*rc != SQLITE_OK)
        return nullptr;
    figures->averageLength = double(tokens) / double(rows);
    const int phrases = api->xPhraseCount(fts);
    for (int phrase = 0; phrase < phrases; ++phrase) {
        sqlite3_int64 hits = 0;
        *rc = api->xQueryPhrase(fts, phrase, &hits, countHit);
        if (*rc != SQLITE_OK)
            return nullptr;
        double idf = std::log((double(rows) - double(hits) + 0.5) / (double(hits) + 0.5));
        if (idf <= 0.0)
            idf = 1e-6;
        figures->idf.push_back(idf);
    }
    *rc = api->xSetAuxdata(fts, figures.get(),
                           [](void *data) { delete static_cast<QueryFigures *>(data); });
    return *rc == SQLITE_OK ? figures.release() : nullptr;
}

// The rank of the current match: bm25() with every column weighed 1, its sums made in the same
// order, so that its figure is the same to the last bit.
void rankMatch(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int,
               sqlite3_value **)
{
    const auto *held = static_cast<const RankFunction *>(api->xUserData(fts));
    int rc = SQLITE_OK;
    const QueryFigures *figures = queryFigures(api, fts, &rc);
    if (!figures) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    const int phrases = int(figures->idf.size());
    std::vector<double> frequency(size_t(phrases), 0.0);
    for (int phrase = 0; phrase < phrases; ++phrase) {
        Fts5PhraseIter hit;
        int column = 0;
        int offset = 0;
        rc = api->xPhraseFirst(fts, phrase, &hit, &column, &offset);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
        for (; column >= 0; api->xPhraseNext(fts, &hit, &column, &offset))
            frequency[size_t(phrase)] += 1.0;
    }
    int length = held->heldLength(api->xRowid(fts));
    if (length < 0) {
        rc = api->xColumnSize(fts, -1, &length);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
    }
    const double d = double(length);
    double score = 0.0;
    for (int phrase = 0; phrase < phrases; ++phrase) {
        const double f = frequency[size_t(phrase)];
        score += figures->idf[size_t(phrase)] *
                 ((f * (K1 + 1.0)) / (f + K1 * (1 - B + B * d / figures->averageLength)));
    }
    sqlite3_result_double(context, -1.0 * score);
}

/// The sum of the varints of a length record of the index: one for each column.
int recordLength(const unsigned char *data, int size)
{
    int total = 0;
    quint32 value = 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 7) | (data[i] & 0x7f);
        if (!(data[i] & 0x80)) {
            total += int(value);
            value = 0;
        }
    }
    return total;
}

} // namespace

bool RankFunction::install(sqlite3 *connection)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api && api->iVersion >= 2 &&
           api->xCreateFunction(api, name(), this, rankMatch, nullptr) == SQLITE_OK;
}

bool RankFunction::hold(sqlite3 *connection, qint64 first, qint64 last)
{
    // The version tells whether another connection has written since the lengths were read.
    qint64 version = -1;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, "PRAGMA data_version", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (version >= 0 && version == m_dataVersion && first == m_first && last == m_last)
        return true;

    m_dataVersion = -1;
    m_lengths.clear();
    if (version < 0 ||
        sqlite3_prepare_v2(connection,
                           "SELECT id, sz FROM notes_fts_docsize WHERE id BETWEEN ?1 AND ?2", -1,
                           &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(statement, 1, first);
    sqlite3_bind_int64(statement, 2, last);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto *data = static_cast<const unsigned char *>(sqlite3_column_blob(statement, 1));
        m_lengths.emplace_back(sqlite3_column_int64(statement, 0),
                               recordLength(data, sqlite3_column_bytes(statement, 1)));
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        m_lengths.clear();
        return false;
    }
    m_dataVersion = version;
    m_first = first;
    m_last = last;
    return true;
}

int RankFunction::heldLength(qint64 rowId) const
{
    const auto at = std::lower_bound(
        m_lengths.cbegin(), m_lengths.cend(), rowId,
        [](const std::pair<qint64, int> &held, qint64 id) { return held.first < id; });
    return at != m_lengths.cend() && at->first == rowId ? at->second : -1;
}
