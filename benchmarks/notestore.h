// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>

#include <functional>

class Database;
class NoteCorpus;

/**
 * Fills the stores the benchmarks run on, as after years of use: notes from a NoteCorpus in
 * 24 notebooks (a third of the notes in none), dated over three years, one in ten waiting to
 * be synced. The same seed and corpus give the same store.
 */
namespace Benchmark {

struct StoreShape
{
    quint32 seed = 4711; ///< seed of the dates, notebooks and flags
    int sharedOneIn = 0; ///< one note in this many is shared; 0: none
    int trashOneIn = 0;  ///< one note in this many is in the trash; 0: none
};

/// What a filled store holds, for the benchmarks that find their way in it.
struct FilledStore
{
    QHash<QString, QString> notebookNames; ///< by notebook id
    QString lastNoteId;                    ///< the latest updated note outside the trash
};

/// Adds `count` notes (in one transaction) and their 24 notebooks to an open, migrated store.
FilledStore fillStore(Database &database, int count, NoteCorpus &corpus,
                      const StoreShape &shape = StoreShape());

/**
 * The store of the start-up figures in `dataDir`, which becomes the data directory
 * (NOTES_DATA_DIR): `count` notes as fillStore() makes them, 2% of them in the trash, the
 * welcome notes seen, a notebook and a note last shown. Made there, or, when
 * NOTES_BENCHMARK_STORES names a folder, made once in that folder and copied.
 */
bool prepareStartUpStore(const QString &dataDir, int count, NoteCorpus &corpus);

/**
 * A store `make` writes into the folder it is given, which is then the data directory
 * (NOTES_DATA_DIR): `dataDir`, or, when NOTES_BENCHMARK_STORES names a folder, its folder
 * `name`, made once there and copied to `dataDir`.
 */
bool keptStore(const QString &dataDir, const QString &name,
               const std::function<bool(const QString &folder)> &make);

} // namespace Benchmark
