// SPDX-License-Identifier: MIT
// The other process of the welcome-notes test: a first start that is killed on its way.
//
//   interrupted_welcome <statement>
//
// Starts an application state on the data directory NOTES_DATA_DIR names (the account
// tokens in memory), which inserts the welcome notes of a first start, and kills itself
// (SIGKILL, as a user's kill or a power cut would end it) just before the given statement
// of that insertion runs; statements are counted from 1 as SQLite starts them, trigger
// programs included, and 0 kills at none. A run that is not killed prints
// "statements <count>" and exits with 0. Exit code 2: bad arguments; 3: the state did not
// start; 4: the statements cannot be counted (Qt's driver runs on another SQLite library).

#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/support/statementtrap.h"

#include <QApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    const qint64 statementToDieAt = arguments.size() == 2 ? arguments.at(1).toLongLong(&ok) : 0;
    if (!ok)
        return 2;

    NotesTest::StatementTrap trap(statementToDieAt);
    bool countable = true;
    AppState state;
    state.setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    state.setWelcomeNotesHook([&trap, &countable](NoteStore *started) {
        countable = trap.attach(started->notes()->database()->nativeHandle());
        if (!countable)
            return;
        SampleNotesLoader::insertWelcomeNotesIfFirstRun(started);
        trap.detach();
    });
    if (!state.initialize())
        return 3;
    if (!countable)
        return 4;
    QTextStream(stdout) << "statements " << trap.statementsStarted() << Qt::endl;
    return 0;
}
