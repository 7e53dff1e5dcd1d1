// SPDX-License-Identifier: MIT
// Start-up: from building the application state (the database opened and migrated, the
// services made) to the main window shown with its note list and sidebar filled and the
// last note open, on stores of 10,000 and 100,000 realistic notes (NoteCorpus). And the
// search as the user types: the time from the end of the search field's 300 ms pause to
// a filled (and painted) list. Each store is made in a temporary data directory and
// removed after.

#include "benchmark.h"
#include "memorytokens.h"
#include "notecorpus.h"
#include "notestore.h"

#include "appstate.h"
#include "database.h"
#include "embeddedresources.h"
#include "mainwindow/mainwindow.h"
#include "noteeditor.h"
#include "notelist/notelistwidget.h"
#include "noterepository.h"
#include "notesummary.h"
#include "platform.h"
#include "preferencesrepository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

constexpr double StartUpTargetMs = 1000;
constexpr double SearchTargetMs = 100;

/// Makes the store of the current data directory with `count` notes (Benchmark::fillStore,
/// 2% of them in the trash), as after years of use: the welcome notes seen, a notebook and
/// a note last shown.
void makeStore(int count, NoteCorpus &corpus)
{
    Database database;
    if (!database.open(Platform::databasePath()) || !database.runMigrations())
        return;
    Benchmark::StoreShape shape;
    shape.trashOneIn = 50;
    const QString lastNoteId = Benchmark::fillStore(database, count, corpus, shape).lastNoteId;
    PreferencesRepository preferences(&database);
    preferences.setBool(QStringLiteral("has_seen_welcome"), true);
    preferences.set(QStringLiteral("lastNoteId"), lastNoteId);
    preferences.set(QStringLiteral("last_whats_new_version"),
                    QCoreApplication::applicationVersion());
}

/// What start-up builds, torn down between the timed runs.
struct Running
{
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;

    void reset()
    {
        window.reset();
        state.reset();
    }
};

/// The start-up sequence's work up to the event loop, as the program runs it.
bool startUp(Running &running)
{
    running.state = std::make_unique<AppState>();
    running.state->setTokenStore(std::make_unique<Benchmark::MemoryTokens>());
    if (!running.state->initialize())
        return false;
    running.window = std::make_unique<MainWindow>(running.state.get());
    running.window->show();
    // Shown: exposed, and the first frame with the filled list painted.
    QElapsedTimer waited;
    waited.start();
    while (!running.window->windowHandle() || !running.window->windowHandle()->isExposed()) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    running.window->repaint();
    return true;
}

bool runStartUp(const Benchmark::Options &options)
{
    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes;
    QLoggingCategory::setFilterRules(
        QStringLiteral("notes.storage.info=false\nnotes.app.info=false\nzentaccount.*=false"));

    // The program registers its fonts once per process, before start-up proper.
    {
        QElapsedTimer timer;
        timer.start();
        for (const QString &path :
             EmbeddedResources::fontPaths() + EmbeddedResources::extraFontPaths())
            QFontDatabase::addApplicationFont(path);
        print(QStringLiteral("  fonts registered once per process: %1 ms")
                  .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1));
    }

    for (const int size : sizes) {
        QTemporaryDir dataDir;
        if (!dataDir.isValid())
            return false;
        qputenv("NOTES_DATA_DIR", dataDir.path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dataDir.filePath(QStringLiteral("settings")));
        NoteCorpus corpus(20240517);
        QElapsedTimer fillTimer;
        fillTimer.start();
        makeStore(size, corpus);
        print(QStringLiteral("-- %1 notes (store made in %2 s)")
                  .arg(size)
                  .arg(double(fillTimer.elapsed()) / 1000.0, 0, 'f', 1));

        Running running;
        bool ok = true;
        const Benchmark::Samples startUpTimes = measure(
            options.repeats, [&] { ok = startUp(running) && ok; }, [&] { running.reset(); });
        if (!ok)
            return false;
        report(QStringLiteral("start-up to a filled window"), startUpTimes, StartUpTargetMs,
               QStringLiteral("%1 rows listed")
                   .arg(running.window->findChild<NoteListWidget *>()->count()));

        // Searching as one types: after the pause, the window refills its list.
        auto *search = running.window->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        auto *list = running.window->findChild<NoteListWidget *>();
        const QList<QPair<QString, QString>> queries{
            {QStringLiteral("a rare word"), corpus.wordAtRank(2500)},
            {QStringLiteral("a word of middling use"), corpus.wordAtRank(150)},
            {QStringLiteral("a common word"), corpus.wordAtRank(8)},
            {QStringLiteral("a prefix being typed"), corpus.wordAtRank(400).left(3)},
            {QStringLiteral("two words"),
             corpus.wordAtRank(120) + QLatin1Char(' ') + corpus.wordAtRank(180)},
        };
        for (const auto &[label, text] : queries) {
            {
                // The pause is over: what runs is the window's refill of its list.
                const QSignalBlocker blocker(search);
                search->setText(text);
            }
            const Benchmark::Samples searchTimes = measure(options.repeats, [&] {
                running.window->refreshNoteList();
                list->viewport()->repaint();
            });
            report(QStringLiteral("search: %1").arg(label), searchTimes, SearchTargetMs,
                   QStringLiteral("\"%1\", %2 rows").arg(text).arg(list->count()));
        }
        // Where the time of the largest lists goes: the store's read, then the list's fill.
        NoteRepository *notes = running.state->notes();
        QList<NoteSummary> read;
        const QString common = corpus.wordAtRank(8);
        const Benchmark::Samples readSearch =
            measure(options.repeats, [&] { read = notes->searchSummaries(common); });
        report(QStringLiteral("  of which: read the search"), readSearch, 0,
               QStringLiteral("%1 rows").arg(read.size()));
        report(QStringLiteral("  of which: fill the list"),
               measure(options.repeats, [&] { list->setNotes(read); }), 0);
        const Benchmark::Samples readAll =
            measure(options.repeats, [&] { read = notes->summaries(); });
        report(QStringLiteral("  read all notes"), readAll, 0,
               QStringLiteral("%1 rows").arg(read.size()));
        report(QStringLiteral("  fill the list with all notes"),
               measure(options.repeats, [&] { list->setNotes(read); }), 0);
        {
            const QSignalBlocker blocker(search);
            search->clear();
        }
        const Benchmark::Samples clearTimes = measure(options.repeats, [&] {
            running.window->refreshNoteList();
            list->viewport()->repaint();
        });
        report(QStringLiteral("search cleared: all notes again"), clearTimes, SearchTargetMs,
               QStringLiteral("%1 rows").arg(list->count()));

        // A save after a pause in typing: the note written, then the list, the sidebar
        // and the shown note checked again, as after every change of the notes.
        auto *editor = running.window->findChild<NoteEditor *>(QStringLiteral("editor"));
        int typed = 0;
        const Benchmark::Samples saveTimes = measure(
            options.repeats, [&] { running.window->saveCurrentNote(); },
            [&] {
                editor->moveCursor(QTextCursor::End);
                editor->insertPlainText(QStringLiteral(" %1").arg(++typed));
            });
        report(QStringLiteral("save after typing, lists refilled"), saveTimes, 0,
               QStringLiteral("%1 rows").arg(list->count()));

        running.reset();
        qunsetenv("NOTES_DATA_DIR");
    }
    return true;
}

const Benchmark::Registration registration(
    "startup",
    "start-up to the filled main window and search-as-you-type, 10,000 and 100,000 notes",
    runStartUp);

} // namespace
