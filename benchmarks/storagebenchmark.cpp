// SPDX-License-Identifier: MIT
// Storage: search, the note list, notebook counts, saving and opening on stores of
// 10,000 and 100,000 realistic notes (NoteCorpus: about 230 words and 2.7 KB of Delta JSON
// per note on average). Each store is made in a temporary data directory and removed after.

#include "benchmark.h"
#include "notecorpus.h"

#include "database.h"
#include "notebook.h"
#include "notebookrepository.h"
#include "noterepository.h"
#include "platform.h"
#include "uuidgenerator.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QTemporaryDir>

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

/// Fills a store with `count` notes in 24 notebooks (a third of them in none), dated over
/// three years, 2% of them in the trash.
void fillStore(Database &database, int count, NoteCorpus &corpus)
{
    NotebookRepository notebooks(&database);
    NoteRepository notes(&database);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList notebookIds;
    for (int i = 0; i < 24; ++i) {
        Notebook notebook;
        notebook.id = UuidGenerator::create();
        notebook.name = corpus.wordAtRank(300 + i * 7);
        notebook.createdAt = notebook.updatedAt = now.addDays(-1200);
        notebooks.insert(notebook);
        notebookIds << notebook.id;
    }

    QRandomGenerator random(4711);
    database.db().transaction();
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.notebookId = random.bounded(3) == 0 ? QString("") : notebookIds.at(random.bounded(24));
        note.body = corpus.body();
        note.createdAt = now.addSecs(-qint64(random.bounded(3 * 365 * 86400)));
        note.updatedAt = note.createdAt.addSecs(random.bounded(86400 * 30));
        note.modifiedAt = note.updatedAt;
        note.syncStatus = random.bounded(10) == 0 ? SyncStatus::Pending : SyncStatus::Synced;
        if (random.bounded(50) == 0)
            note.deletedAt = note.updatedAt.addDays(1);
        notes.insert(note);
    }
    database.db().commit();
}

bool runStorage(const Benchmark::Options &options)
{
    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes;
    const int repeats = options.repeats;
    // Every open logs its path and version; the figures are what matters here.
    QLoggingCategory::setFilterRules(QStringLiteral("notes.storage.info=false"));

    for (const int size : sizes) {
        QTemporaryDir dataDir;
        if (!dataDir.isValid())
            return false;
        qputenv("NOTES_DATA_DIR", dataDir.path().toUtf8());
        const QString path = Platform::databasePath();
        NoteCorpus corpus(20240611);

        print(QStringLiteral("-- %1 notes").arg(size));
        QElapsedTimer fillTimer;
        fillTimer.start();
        {
            Database database;
            if (!database.open(path) || !database.runMigrations())
                return false;
            fillStore(database, size, corpus);
        }
        // Closing the last connection folded the write-ahead log into the file.
        print(QStringLiteral("  store filled in %1 s, %2 MB on disk")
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

        // Each result is kept until the next run starts, as a list keeps what it shows, so
        // that freeing it is not counted as making it.
        QList<Note> result;
        const auto dropResult = [&] {
            result = QList<Note>();
        };

        // A word near rank 2,500 sits in a fraction of a percent of notes, like a name or
        // a topic a user looks for.
        const QString selective = corpus.wordAtRank(2500);
        const auto selectiveSearch = measure(
            repeats,
            [&] {
                result = notes.search(selective);
                readTitlesAndPreviews(result);
            },
            dropResult);
        report(QStringLiteral("search \"%1\"").arg(selective), selectiveSearch,
               size <= 10000 ? 100 : 300, QStringLiteral("%1 notes").arg(result.size()));

        const auto prefixSearch = measure(
            repeats,
            [&] {
                result = notes.search(QStringLiteral("s"));
                readTitlesAndPreviews(result);
            },
            dropResult);
        report(QStringLiteral("search \"s\" (prefix)"), prefixSearch, size <= 10000 ? 100 : 300,
               QStringLiteral("%1 notes").arg(result.size()));

        const auto noteList = measure(
            repeats,
            [&] {
                result = notes.getAll();
                readTitlesAndPreviews(result);
            },
            dropResult);
        report(QStringLiteral("note list"), noteList, size <= 10000 ? 50 : 250,
               QStringLiteral("%1 notes").arg(result.size()));
        dropResult();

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
