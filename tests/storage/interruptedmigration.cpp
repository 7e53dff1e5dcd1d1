// SPDX-License-Identifier: MIT
// The other process of the migration tests: it brings a database to the current schema and
// is killed on its way.
//
//   interrupted_migration <database file> <statement>
//
// Opens the database and runs the migrations, killing itself (SIGKILL, as a user's kill or
// a power cut would end it, with no chance to tidy up) just before the given statement
// runs; statements are counted from 1 as SQLite starts them, trigger programs included.
// A run that is not killed prints "statements <count>" and exits with 0 when the migrations
// succeeded, 1 when they failed. Exit code 2: bad arguments; 3: the database did not open;
// 4: the statements cannot be counted (Qt's driver runs on another SQLite library).

#include "storage/database.h"
#include "tests/support/statementtrap.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    const qint64 statementToDieAt = arguments.size() == 3 ? arguments.at(2).toLongLong(&ok) : 0;
    if (!ok)
        return 2;

    Database database;
    if (!database.open(arguments.at(1)))
        return 3;
    NotesTest::StatementTrap trap(statementToDieAt);
    if (!trap.attach(database.nativeHandle()))
        return 4;

    const bool migrated = database.runMigrations();
    QTextStream(stdout) << "statements " << trap.statementsStarted() << Qt::endl;
    return migrated ? 0 : 1;
}
