// SPDX-License-Identifier: MIT
// The other process of the leftovers test: a backup, restore or import killed on its way.
//
//   interrupted_archive_job <backup|restore|import> <archive> <statement>
//
// Opens the store of the data directory NOTES_DATA_DIR names and runs the job on it: the
// backup writes the archive, the restore and the (NoteStation) import read it. It kills
// itself (SIGKILL, as a user's kill or a power cut would end it) just before the given SQL
// statement of the job; statements are counted from 1 as SQLite starts them, and 0 kills at
// none. A run that is not killed prints "statements <count>" and exits with 0. Exit code 2:
// bad arguments; 3: the store did not open; 4: the statements cannot be counted (Qt's driver
// runs on another SQLite library).

#include "services/backupservice.h"
#include "services/notestationimportservice.h"
#include "storage/database.h"
#include "storage/notestore.h"
#include "storage/platform.h"
#include "tests/support/statementtrap.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    const qint64 statementToDieAt = arguments.size() == 4 ? arguments.at(3).toLongLong(&ok) : 0;
    const QString job = ok ? arguments.at(1) : QString();
    if (job != QLatin1String("backup") && job != QLatin1String("restore") &&
        job != QLatin1String("import"))
        return 2;
    const QString archive = arguments.at(2);

    NoteStore store;
    if (!store.database()->open(Platform::databasePath()) || !store.database()->runMigrations())
        return 3;
    store.createRepositories();
    NotesTest::StatementTrap trap(statementToDieAt);
    if (!trap.attach(store.database()->nativeHandle()))
        return 4;
    if (job == QLatin1String("backup"))
        BackupService::exportBackup(archive, &store);
    else if (job == QLatin1String("restore"))
        BackupService::importBackup(archive, &store, ImportMode::SkipExisting);
    else
        NoteStationImportService::import(archive, &store, {});
    trap.detach();
    QTextStream(stdout) << "statements " << trap.statementsStarted() << Qt::endl;
    return 0;
}
