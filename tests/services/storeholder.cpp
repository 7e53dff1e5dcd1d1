// SPDX-License-Identifier: MIT
// The program's side of the store-lock test, in a process of its own that the test kills.
//
//   store_holder <job|sync> <backup file>
//   store_holder read <database file>
//
// With "job" or "sync" it opens the store of the data directory NOTES_DATA_DIR names as the
// program does and keeps it open; "job" then runs a backup into <backup file> on an archive
// worker (as every import, restore and backup runs), "sync" gives the sync's worker a job, so
// that its connection opens and stays open. It prints "ready" and waits for a line on its
// standard input; then it stores three notes on the store's own connection, prints
// "stored <id> <id> <id>" once each insert has returned true, and waits to be killed.
//
// With "read" it is another program that reads the store: it opens the file with SQLite as
// the sqlite3 shell does, counts the notes, prints "notes <count>" and closes it again.
//
//   store_holder memory <database file>
//
// Opens the store as the program does, as the first use of SQLite in the process, and
// prints "memory counted <bytes>": what SQLite's count of its memory says, 0 while it is off.
//
// Exit codes: 2 bad arguments; 3 the store did not open; 4 the job or the sync's connection
// failed; 5 a note could not be stored.

#include "services/archiveworker.h"
#include "services/backupservice.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "sync/syncworker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTextStream>

#include <sqlite3.h>

#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    static QTextStream out(stdout);
    out << line << Qt::endl;
}

int readStore(const QString &path)
{
    sqlite3 *connection = nullptr;
    int count = -1;
    // Opened for reading and writing, as the sqlite3 shell and most tools open a file: such a
    // connection that finds no other lock on the file merges the log into it as it closes.
    if (sqlite3_open_v2(path.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM notes", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    say(QStringLiteral("notes %1").arg(count));
    return count >= 0 ? 0 : 3;
}

Note newNote(const QString &text)
{
    Note note;
    note.id = UuidGenerator::create();
    note.body = QStringLiteral(R"([{"insert":"%1\n"}])").arg(text);
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    return note;
}

bool runBackup(NoteStore *store, const QString &path)
{
    ArchiveWorker worker(store);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&worker, &ArchiveWorker::finished, &loop, [&](const ImportResult &result) {
        done = result.error.isEmpty();
        loop.quit();
    });
    if (!worker.start([path](NoteStore *own, const ImportProgressCallback &progress) {
            return BackupService::exportBackup(path, own, progress);
        }))
        return false;
    loop.exec();
    return done;
}

bool openSyncConnection(SyncWorker *worker)
{
    QEventLoop loop;
    bool opened = false;
    worker->run<bool>([](SyncWorker::Job &job) { return job.store() != nullptr; },
                      [&](bool result) {
                          opened = result;
                          loop.quit();
                      });
    loop.exec();
    return opened;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    const QString mode = arguments.at(1);
    if (mode == QLatin1String("read"))
        return readStore(arguments.at(2));
    if (mode == QLatin1String("memory")) {
        Database database;
        if (!database.open(arguments.at(2)))
            return 3;
        say(QStringLiteral("memory counted %1").arg(sqlite3_memory_used()));
        return 0;
    }
    if (mode != QLatin1String("job") && mode != QLatin1String("sync"))
        return 2;

    NoteStore store;
    Database *database = store.database();
    if (!database->open(Platform::databasePath()) || !database->runMigrations())
        return 3;
    database->setBusyTimeout(Database::BusyTimeoutMs);
    store.createRepositories();
    if (!store.notes()->insert(newNote(QStringLiteral("Written before"))))
        return 5;

    SyncWorker sync(store.notes(), store.notebooks(), store.attachments());
    const bool started = mode == QLatin1String("job") ? runBackup(&store, arguments.at(2))
                                                      : openSyncConnection(&sync);
    if (!started)
        return 4;
    say(QStringLiteral("ready"));

    std::string line;
    std::getline(std::cin, line);
    QStringList ids;
    for (int i = 1; i <= 3; ++i) {
        const Note note = newNote(QStringLiteral("Written after %1").arg(i));
        if (!store.notes()->insert(note))
            return 5;
        ids.append(note.id);
    }
    say(QStringLiteral("stored ") + ids.join(QLatin1Char(' ')));
    std::getline(std::cin, line);
    return 0;
}
