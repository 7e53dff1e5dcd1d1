// SPDX-License-Identifier: MIT
// The to-do screen on stores of 10,000 and 100,000 realistic notes (NoteCorpus, whose
// bodies hold check lists, three open to-dos a note on average): reading every note's
// to-dos when the screen is first shown, reading again after a note changed, and narrowing
// the list as the user types a filter. Each store is made in a
// temporary data directory and removed after.

#include "benchmarks/benchmark.h"
#include "benchmarks/memorytokens.h"
#include "benchmarks/notecorpus.h"
#include "benchmarks/notestore.h"

#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "windows/notewindow/notewindows.h"
#include "windows/todos/todosscreen.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

bool runTodos(const Benchmark::Options &options)
{
    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes;
    const int repeats = options.repeats;
    QLoggingCategory::setFilterRules(
        QStringLiteral("notes.storage.info=false\nnotes.app.info=false\nzentaccount.*=false"));

    for (const int size : sizes) {
        QTemporaryDir dataDir;
        if (!dataDir.isValid())
            return false;
        qputenv("NOTES_DATA_DIR", dataDir.path().toUtf8());
        NoteCorpus corpus(20240612);
        print(QStringLiteral("-- %1 notes").arg(size));
        {
            Database database;
            if (!database.open(Platform::databasePath()) || !database.runMigrations())
                return false;
            Benchmark::fillStore(database, size, corpus);
        }

        AppState state;
        state.setTokenStore(std::make_unique<Benchmark::MemoryTokens>());
        if (!state.initialize())
            return false;
        NoteWindows noteWindows(&state);
        TodosScreen screen(&state, &noteWindows);
        screen.resize(600, 500);
        screen.show();
        QCoreApplication::processEvents();
        auto *list = screen.findChild<QListWidget *>();
        auto *filter = screen.findChild<QLineEdit *>();
        // What the user waits for: the list filled, its first rows laid out and the
        // visible ones painted (the rest of a long list is laid out in batches after).
        const auto shown = [list] {
            list->doItemsLayout();
            list->viewport()->repaint();
        };

        // The first showing reads every note; later showings, and the changes of notes
        // while the screen is shown, read only the notes that changed.
        const auto first = measure(1, [&] {
            screen.refresh();
            shown();
        });
        report(QStringLiteral("first showing: every note read"), first, 0,
               QStringLiteral("%1 open to-dos listed").arg(list->count()));
        NoteRepository *notes = state.notes();
        const QString changedId = notes->getAll().constFirst().id;
        const auto again = measure(
            repeats,
            [&] {
                screen.refresh();
                shown();
            },
            [&] {
                // One note saved, as the user types in it.
                Note note = *notes->getById(changedId);
                note.body = corpus.body();
                note.updatedAt = QDateTime::currentDateTimeUtc();
                notes->update(note);
            });
        report(QStringLiteral("a note changed: read again and listed"), again, 0,
               QStringLiteral("%1 open to-dos listed").arg(list->count()));

        // Each keystroke narrows the list at once, without reading the notes again.
        const QString typed = corpus.wordAtRank(40).left(3);
        int index = 0;
        const auto narrow = measure(repeats * 2, [&] {
            filter->setText(typed.left(index % 3 + 1));
            ++index;
            shown();
        });
        report(QStringLiteral("a keystroke in the filter"), narrow, 0,
               QStringLiteral("\"%1\": %2 to-dos").arg(filter->text()).arg(list->count()));
        filter->clear();
    }
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration todos("todos", "the to-do screen over every note of large stores",
                                    runTodos);

} // namespace
