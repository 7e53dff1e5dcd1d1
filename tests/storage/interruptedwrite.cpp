// SPDX-License-Identifier: MIT
// The other process of the to-do store's crash test: it writes notes through the note
// repository and is killed on its way.
//
//   interrupted_write <database file> <statement>
//
// Opens the migrated database and writes a fixed series of notes (inserts, a batch, body
// updates, a save of typed text, the trash, a purge), killing itself (SIGKILL) just before
// the given statement runs; statements are counted from 1 as SQLite starts them, trigger
// programs included. A run that is not killed prints "statements <count>" and exits with 0
// when every write succeeded, 1 when one failed. Exit code 2: bad arguments; 3: the database
// did not open; 4: the statements cannot be counted.

#include "storage/database.h"
#include "storage/noterepository.h"
#include "tests/support/statementtrap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace {

Note noteOf(const QString &id, const QString &body)
{
    Note note;
    note.id = id;
    note.body = body;
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    return note;
}

QString checklist(const QString &item, bool done)
{
    return QStringLiteral(R"([{"insert":"List\n%1"},{"attributes":{"list":"%2"},"insert":"\n"}])")
        .arg(item, done ? QStringLiteral("checked") : QStringLiteral("unchecked"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    const qint64 statementToDieAt = arguments.size() == 3 ? arguments.at(2).toLongLong(&ok) : 0;
    if (!ok)
        return 2;

    Database database;
    if (!database.open(arguments.at(1)) || !database.runMigrations())
        return 3;
    NoteRepository notes(&database);
    NotesTest::StatementTrap trap(statementToDieAt);
    if (!trap.attach(database.nativeHandle()))
        return 4;

    bool written = notes.insert(noteOf(QStringLiteral("new"), checklist("milk", false)));
    written = !notes
                   .insertAll({noteOf(QStringLiteral("b1"), checklist("one", false)),
                               noteOf(QStringLiteral("b2"),
                                      QStringLiteral(R"([{"insert":"B\nTODO: two\n"}])"))})
                   .contains(false) &&
              written;
    Note seeded = *notes.getById(QStringLiteral("seeded"));
    seeded.body = checklist("bread", true);
    written = notes.update(seeded) && written;
    written = notes.saveBody(QStringLiteral("new"), checklist("milk", true)) ==
                  NoteRepository::SaveOutcome::Saved &&
              written;
    written = notes.saveBody(QStringLiteral("b1"), checklist("typed", false),
                             checklist("older", false)) == NoteRepository::SaveOutcome::Conflict &&
              written;
    written =
        notes.softDelete(QStringLiteral("b2")) && notes.restore(QStringLiteral("b2")) && written;
    written = notes.hardDelete(QStringLiteral("plain")) && written;
    QTextStream(stdout) << "statements " << trap.statementsStarted() << Qt::endl;
    return written ? 0 : 1;
}
