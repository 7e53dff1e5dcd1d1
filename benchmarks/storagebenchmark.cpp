// SPDX-License-Identifier: MIT
// Storage: search, the note list, notebook counts, saving and opening on stores of
// 10,000 and 100,000 realistic notes (NoteCorpus: about 230 words and 2.7 KB of Delta JSON
// per note on average). Each store is made in a temporary data directory and removed after,
// unless NOTES_BENCHMARK_STORES names a folder: stores are then kept there, one folder per
// size, and reused by later runs (a store of an older schema is migrated when first opened).

#include "benchmarks/benchmark.h"
#include "benchmarks/notecorpus.h"
#include "benchmarks/notestore.h"

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <functional>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

/// Touches every title and preview, as a list that shows the notes does.
qsizetype readTitlesAndPreviews(const QList<Note> &notes)
{
    qsizetype characters = 0;
    for (const Note &note : notes)
        characters += note.title().size() + note.preview().size();
    return characters;
}

qsizetype readTitlesAndPreviews(const QList<NoteSummary> &summaries)
{
    qsizetype characters = 0;
    for (const NoteSummary &summary : summaries)
        characters += summary.title.size() + summary.preview.size();
    return characters;
}

/**
 * Times one list as the lists read it (summaries, against its target) and, below it, the
 * same list of whole notes with their bodies, which no list needs but which shows what
 * bodies cost. Each result is kept until the next run starts, as a list keeps what it
 * shows, so that freeing it is not counted as making it.
 */
void measureList(const QString &label, int repeats, double target,
                 const std::function<QList<NoteSummary>()> &summaries,
                 const std::function<QList<Note>()> &notes)
{
    QList<NoteSummary> summaryResult;
    const auto summaryRuns = measure(
        repeats,
        [&] {
            summaryResult = summaries();
            readTitlesAndPreviews(summaryResult);
        },
        [&] { summaryResult = QList<NoteSummary>(); });
    report(label, summaryRuns, target, QStringLiteral("%1 notes").arg(summaryResult.size()));
    summaryResult = QList<NoteSummary>();

    QList<Note> noteResult;
    const auto noteRuns = measure(
        repeats,
        [&] {
            noteResult = notes();
            readTitlesAndPreviews(noteResult);
        },
        [&] { noteResult = QList<Note>(); });
    report(QStringLiteral("  the same, whole notes"), noteRuns, 0,
           QStringLiteral("%1 notes").arg(noteResult.size()));
}

/// The stores searched and listed here: 2% of the notes in the trash.
Benchmark::StoreShape storeShape()
{
    Benchmark::StoreShape shape;
    shape.trashOneIn = 50;
    return shape;
}

bool runStorage(const Benchmark::Options &options)
{
    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes;
    const int repeats = options.repeats;
    // Every open logs its path and version; the figures are what matters here.
    QLoggingCategory::setFilterRules(QStringLiteral("notes.storage.info=false"));

    const QString keptStores = qEnvironmentVariable("NOTES_BENCHMARK_STORES");
    for (const int size : sizes) {
        QTemporaryDir temporaryDir;
        const QString dataDir = keptStores.isEmpty()
                                    ? temporaryDir.path()
                                    : QStringLiteral("%1/%2").arg(keptStores).arg(size);
        if (keptStores.isEmpty() && !temporaryDir.isValid())
            return false;
        qputenv("NOTES_DATA_DIR", dataDir.toUtf8());
        const QString path = Platform::databasePath();
        NoteCorpus corpus(20240611);

        print(QStringLiteral("-- %1 notes").arg(size));
        QElapsedTimer fillTimer;
        fillTimer.start();
        const bool reused = QFileInfo::exists(path);
        {
            Database database;
            if (!database.open(path) || !database.runMigrations())
                return false;
            if (!reused)
                Benchmark::fillStore(database, size, corpus, storeShape());
        }
        // Closing the last connection folded the write-ahead log into the file.
        print(QStringLiteral("  store %1 in %2 s, %3 MB on disk")
                  .arg(reused ? QStringLiteral("reused (opened and migrated)")
                              : QStringLiteral("filled"))
                  .arg(fillTimer.elapsed() / 1000.0, 0, 'f', 1)
                  .arg(QFileInfo(path).size() / 1e6, 0, 'f', 0));

        // Opening as start-up does: the file, its pragmas and the migration check.
        const Benchmark::Samples opening = measure(repeats, [&] {
            Database database;
            database.open(path);
            database.runMigrations();
        });

        Database database;
        database.open(path);
        database.runMigrations();
        NoteRepository notes(&database);

        // A word near rank 2,500 sits in a fraction of a percent of notes, like a name or
        // a topic a user looks for.
        const QString selective = corpus.wordAtRank(2500);
        const double searchTarget = size <= 10000 ? 100 : 300;
        measureList(
            QStringLiteral("search \"%1\"").arg(selective), repeats, searchTarget,
            [&] { return notes.searchSummaries(selective); },
            [&] { return notes.search(selective); });
        measureList(
            QStringLiteral("search \"s\" (prefix)"), repeats, searchTarget,
            [&] { return notes.searchSummaries(QStringLiteral("s")); },
            [&] { return notes.search(QStringLiteral("s")); });
        measureList(
            QStringLiteral("note list"), repeats, size <= 10000 ? 50 : 250,
            [&] { return notes.summaries(); }, [&] { return notes.getAll(); });
        const QString notebookId = notes.getAll().first().notebookId;
        measureList(
            QStringLiteral("a notebook's notes"), repeats, 0,
            [&] { return notes.summariesByNotebook(notebookId); },
            [&] { return notes.getByNotebook(notebookId); });
        measureList(
            QStringLiteral("trash"), repeats, 0, [&] { return notes.deletedSummaries(); },
            [&] { return notes.getDeleted(); });

        const auto counts = measure(repeats, [&] { notes.countByNotebook(); });
        report(QStringLiteral("notebook counts"), counts, 0);

        // Saving a long note as the editor's owner does: a new body, a new version.
        Note note = notes.getAll().first();
        const QString bodies[] = {corpus.bodyOfSize(50 * 1024), corpus.bodyOfSize(50 * 1024)};
        int turn = 0;
        const auto saving = measure(std::max(repeats, 20), [&] {
            note.body = bodies[turn++ % 2];
            note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
            ++note.version;
            notes.update(note);
        });
        report(QStringLiteral("save a 50 KB body"), saving, 10);
        report(QStringLiteral("open the database"), opening, 200);
    }
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration
    storage("storage", "search, note list, counts, save and open on large stores", runStorage);

} // namespace
