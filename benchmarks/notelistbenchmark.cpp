// SPDX-License-Identifier: MIT
// The note list: filling and refilling NoteListWidget with every note of a store of 10,000
// and 100,000 realistic notes (NoteCorpus), as the main window does after every change and
// every search, from the repository's summaries and from whole notes. The lists are read
// from a real store, as the main window reads them. Each store is made in a temporary data
// directory and removed after.

#include "benchmarks/benchmark.h"
#include "benchmarks/notecorpus.h"
#include "benchmarks/notestore.h"

#include "widgets/notelist/notelistwidget.h"

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notesummary.h"
#include "storage/platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

/// The stores listed here: one note in 40 shared, none in the trash.
Benchmark::StoreShape storeShape()
{
    Benchmark::StoreShape shape;
    shape.seed = 1234;
    shape.sharedOneIn = 40;
    return shape;
}

/// The figures of one kind of list, whole notes or summaries, read from the store.
template<typename Record>
void measureLists(const QList<Record> &all, const NoteListWidget::NotebookNameResolver &resolver,
                  int repeats)
{
    // A search that finds every tenth note, in an order of its own.
    QList<Record> found;
    for (qsizetype i = all.size() - 1; i >= 0; i -= 10)
        found << all.at(i);
    const QString middle = all.at(all.size() / 2).id;
    const QString counts = QStringLiteral("%1 and %2 rows").arg(found.size()).arg(all.size());

    // A list that is not shown: the rows alone.
    {
        NoteListWidget list;
        list.setNotebookNameResolver(resolver);
        list.resize(360, 800);
        const auto fill = measure(
            repeats, [&] { list.setNotes(all); }, [&] { list.setNotes(QList<Record>()); });
        report(QStringLiteral("fill an empty list"), fill, 0,
               QStringLiteral("%1 rows").arg(list.count()));

        list.selectNote(middle);
        const auto refill = measure(repeats, [&] { list.setNotes(all); });
        report(QStringLiteral("refill after a change"), refill, 0,
               QStringLiteral("%1 rows, selection kept").arg(list.count()));

        bool toResults = true;
        const auto search = measure(repeats * 2, [&] {
            list.setNotes(toResults ? found : all);
            toResults = !toResults;
        });
        report(QStringLiteral("to search results and back"), search, 0, counts);
    }

    // A shown list, as in the main window: the rows, the layout of the view and the
    // painting of the visible rows.
    {
        NoteListWidget list;
        list.setNotebookNameResolver(resolver);
        list.resize(360, 800);
        list.show();
        list.setNotes(all);
        list.selectNote(middle);
        QCoreApplication::processEvents();
        const auto show = [&list](const QList<Record> &rows) {
            list.setNotes(rows);
            list.doItemsLayout();
            list.viewport()->repaint();
        };
        const auto shown = measure(repeats, [&] { show(all); });
        report(QStringLiteral("refill, lay out and paint"), shown, 0,
               QStringLiteral("%1 rows").arg(list.count()));

        bool toResults = true;
        const auto search = measure(repeats * 2, [&] {
            show(toResults ? found : all);
            toResults = !toResults;
        });
        report(QStringLiteral("results, laid out and painted"), search, 0, counts);
    }
}

bool runNoteList(const Benchmark::Options &options)
{
    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes;
    const int repeats = options.repeats;
    QLoggingCategory::setFilterRules(QStringLiteral("notes.storage.info=false"));

    for (const int size : sizes) {
        QTemporaryDir dataDir;
        if (!dataDir.isValid())
            return false;
        qputenv("NOTES_DATA_DIR", dataDir.path().toUtf8());
        NoteCorpus corpus(20240612);

        print(QStringLiteral("-- %1 notes").arg(size));
        QElapsedTimer fillTimer;
        fillTimer.start();
        Database database;
        if (!database.open(Platform::databasePath()) || !database.runMigrations())
            return false;
        const QHash<QString, QString> notebookNames =
            Benchmark::fillStore(database, size, corpus, storeShape()).notebookNames;
        print(
            QStringLiteral("  store filled in %1 s").arg(fillTimer.elapsed() / 1000.0, 0, 'f', 1));

        // The main window names each row's notebook through a resolver.
        const auto resolver = [&notebookNames](const QString &id) {
            return notebookNames.value(id);
        };
        NoteRepository repository(&database);
        print(QStringLiteral("  summaries, as the main window lists its notes:"));
        measureLists(repository.summaries(), resolver, repeats);
        print(QStringLiteral("  whole notes:"));
        measureLists(repository.getAll(), resolver, repeats);
    }
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration
    noteList("notelist", "refilling the note list with every note of large stores", runNoteList);

} // namespace
