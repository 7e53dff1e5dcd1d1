// SPDX-License-Identifier: MIT
#include "benchmarks/notestore.h"

#include "benchmarks/notecorpus.h"

#include "app/application/application.h"
#include "storage/database.h"
#include "storage/notebook.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStringList>

namespace Benchmark {

FilledStore fillStore(Database &database, int count, NoteCorpus &corpus, const StoreShape &shape)
{
    NotebookRepository notebooks(&database);
    NoteRepository notes(&database);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FilledStore filled;
    QStringList notebookIds;
    for (int i = 0; i < 24; ++i) {
        Notebook notebook;
        notebook.id = UuidGenerator::create();
        notebook.name = corpus.wordAtRank(300 + i * 7);
        notebook.createdAt = notebook.updatedAt = now.addDays(-1200);
        notebooks.insert(notebook);
        notebookIds << notebook.id;
        filled.notebookNames.insert(notebook.id, notebook.name);
    }

    QRandomGenerator random(shape.seed);
    QDateTime lastUpdate;
    database.db().transaction();
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.notebookId =
            random.bounded(3) == 0 ? QStringLiteral("") : notebookIds.at(random.bounded(24));
        note.body = corpus.body();
        note.createdAt = now.addSecs(-qint64(random.bounded(3 * 365 * 86400)));
        note.updatedAt = note.createdAt.addSecs(random.bounded(86400 * 30));
        note.modifiedAt = note.updatedAt;
        note.syncStatus = random.bounded(10) == 0 ? SyncStatus::Pending : SyncStatus::Synced;
        if (shape.sharedOneIn > 0)
            note.isShared = random.bounded(shape.sharedOneIn) == 0;
        if (shape.trashOneIn > 0 && random.bounded(shape.trashOneIn) == 0)
            note.deletedAt = note.updatedAt.addDays(1);
        notes.insert(note);
        if (!note.deletedAt && (lastUpdate.isNull() || note.updatedAt > lastUpdate)) {
            lastUpdate = note.updatedAt;
            filled.lastNoteId = note.id;
        }
    }
    database.db().commit();
    return filled;
}

namespace {

/// Makes the store of the current data directory with `count` notes (fillStore,
/// 2% of them in the trash), as after years of use: the welcome notes seen, a notebook and
/// a note last shown.
bool makeStartUpStore(int count, NoteCorpus &corpus)
{
    Database database;
    if (!database.open(Platform::databasePath()) || !database.runMigrations())
        return false;
    StoreShape shape;
    shape.trashOneIn = 50;
    const QString lastNoteId = fillStore(database, count, corpus, shape).lastNoteId;
    PreferencesRepository preferences(&database);
    preferences.setBool(QStringLiteral("has_seen_welcome"), true);
    preferences.set(QStringLiteral("lastNoteId"), lastNoteId);
    // The program's own version: a start-up after an upgrade is not what is timed.
    preferences.set(QStringLiteral("last_whats_new_version"), Application::version());
    return true;
}

} // namespace

bool keptStore(const QString &dataDir, const QString &name,
               const std::function<bool(const QString &)> &make)
{
    const QString kept = qEnvironmentVariable("NOTES_BENCHMARK_STORES");
    if (kept.isEmpty())
        return make(dataDir);

    // Platform names the database file after the data directory's client id, which is
    // copied along with it.
    const QString keptDir = kept + QLatin1Char('/') + name;
    qputenv("NOTES_DATA_DIR", keptDir.toUtf8());
    if (!QFileInfo::exists(Platform::databasePath())) {
        QDir().mkpath(keptDir);
        if (!make(keptDir))
            return false;
    } else {
        // A store kept from an older program is brought up to date once, not in every run.
        Database database;
        if (!database.open(Platform::databasePath()) || !database.runMigrations())
            return false;
    }
    const QDir source(keptDir);
    for (const QString &file : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(file), QDir(dataDir).filePath(file)))
            return false;
    }
    qputenv("NOTES_DATA_DIR", dataDir.toUtf8());
    return true;
}

/// The store of `count` notes in `dataDir`: made there, or copied from the kept one.
bool prepareStartUpStore(const QString &dataDir, int count, NoteCorpus &corpus)
{
    return keptStore(dataDir, QStringLiteral("startup-%1").arg(count),
                     [&](const QString &) { return makeStartUpStore(count, corpus); });
}

} // namespace Benchmark
