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

#include <QCoreApplication>
#include <QTextStream>

#include <sqlite3.h>

#include <csignal>

namespace {

qint64 statementToDieAt = 0;
qint64 statementsStarted = 0;

int countStatement(unsigned, void *, void *, void *)
{
    if (++statementsStarted == statementToDieAt)
        std::raise(SIGKILL);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    if (arguments.size() != 3 || (statementToDieAt = arguments.at(2).toLongLong(&ok), !ok))
        return 2;

    Database database;
    if (!database.open(arguments.at(1)))
        return 3;
    sqlite3 *handle = database.nativeHandle();
    if (!handle)
        return 4;
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &countStatement, nullptr);

    const bool migrated = database.runMigrations();
    QTextStream(stdout) << "statements " << statementsStarted << Qt::endl;
    return migrated ? 0 : 1;
}
