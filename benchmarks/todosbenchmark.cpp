// SPDX-License-Identifier: MIT
// The to-do screen on stores of 10,000 and 100,000 realistic notes (NoteCorpus, whose
// bodies hold check lists, three open to-dos a note on average): the first screen of the
// list when the screen is first shown, the longest the window's thread is held until every
// to-do is listed, a note changed while the screen is shown, and a keystroke in the filter.
// Each store is made in a temporary data directory and removed after.

#include "benchmarks/benchmark.h"
#include "benchmarks/inputprobe.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Benchmark::InputProbe;
using Benchmark::Judged;
using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

/// The targets at 100,000 notes; at 10,000 each figure but the hold is held to SmallStoreMs.
constexpr double FirstScreenMs = 300;
constexpr double LongestHoldMs = 200;
constexpr double ChangedNoteMs = 50;
constexpr double KeystrokeMs = 50;
constexpr double SmallStoreMs = 50;
constexpr int SmallStore = 10000;

/// The list on the screen, its visible rows laid out and painted: what the user waits for.
void paintList(QListView *list)
{
    list->doItemsLayout();
    list->viewport()->repaint();
}

/// Fills the store of `size` notes in the data directory `dataDir`.
bool fillStore(const QString &dataDir, int size, NoteCorpus &corpus)
{
    qputenv("NOTES_DATA_DIR", dataDir.toUtf8());
    Database database;
    if (!database.open(Platform::databasePath()) || !database.runMigrations())
        return false;
    Benchmark::fillStore(database, size, corpus);
    return true;
}

/**
 * The store of `size` notes in `dataDir`, which becomes the data directory: made there, or
 * when NOTES_BENCHMARK_STORES names a folder, made once in that folder and copied.
 */
bool prepareStore(const QString &dataDir, int size, NoteCorpus &corpus)
{
    return Benchmark::keptStore(
        dataDir, QStringLiteral("todos-%1").arg(size),
        [&](const QString &folder) { return fillStore(folder, size, corpus); });
}

/**
 * Runs `action`, then the event loop until `done()` holds and the window answers input with
 * `list` painted, and returns the longest the window's thread was held meanwhile: a probe
 * posted to the event loop as the action starts, and again each time the last one is
 * answered, tells how long each wait for the thread was; the first holds the action.
 */
double longestHold(QListView *list, const std::function<void()> &action,
                   const std::function<bool()> &done)
{
    InputProbe probe;
    probe.post();
    action();
    double longest = 0;
    for (;;) {
        while (!probe.isAnswered())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, probe.waitedMs());
        if (done())
            break;
        // The rest is worked on meanwhile, on another thread or from the event loop.
        QThread::msleep(1);
        probe.post();
    }
    probe.post();
    list->viewport()->repaint();
    while (!probe.isAnswered())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return std::max(longest, probe.waitedMs());
}

/// The first showing of a new screen, as after a start.
struct FirstShowing
{
    double firstScreenMs = 0; ///< until its first screen is painted
    double longestHoldMs = 0; ///< the longest the thread is held until every to-do is listed
    double filledMs = 0;      ///< until every to-do is listed and painted
    int listed = 0;
};

FirstShowing showFirstTime(AppState &state, NoteWindows &noteWindows)
{
    FirstShowing showing;
    TodosScreen screen(&state, &noteWindows);
    screen.resize(600, 500);
    screen.show();
    QCoreApplication::processEvents();
    auto *list = screen.findChild<QListView *>();

    QElapsedTimer clock;
    clock.start();
    showing.longestHoldMs = longestHold(
        list,
        [&] {
            screen.refresh();
            paintList(list);
            showing.firstScreenMs = double(clock.nsecsElapsed()) / 1e6;
        },
        [&] { return !screen.isFilling(); });
    showing.filledMs = double(clock.nsecsElapsed()) / 1e6;
    showing.listed = list->model()->rowCount();
    return showing;
}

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
        NoteCorpus corpus(20240612);
        print(QStringLiteral("-- %1 notes").arg(size));
        if (!prepareStore(dataDir.path(), size, corpus))
            return false;

        AppState state;
        state.setTokenStore(std::make_unique<Benchmark::MemoryTokens>());
        if (!state.initialize())
            return false;
        NoteWindows noteWindows(&state);
        const bool small = size <= SmallStore;

        // Every showing is the first of a new screen, as after a start.
        Benchmark::Samples firstScreens;
        Benchmark::Samples holds;
        Benchmark::Samples filled;
        int listed = 0;
        for (int i = 0; i < repeats; ++i) {
            const FirstShowing showing = showFirstTime(state, noteWindows);
            firstScreens.add(showing.firstScreenMs, showing.firstScreenMs);
            holds.add(showing.longestHoldMs, showing.longestHoldMs);
            filled.add(showing.filledMs, showing.filledMs);
            listed = showing.listed;
        }
        report(QStringLiteral("first showing: first screen"), firstScreens,
               small ? SmallStoreMs : FirstScreenMs);
        report(QStringLiteral("  longest hold until all listed"), holds, LongestHoldMs,
               QStringLiteral("the window's thread"), Judged::ByWorst);
        report(QStringLiteral("  all listed"), filled, 0,
               QStringLiteral("%1 open to-dos listed").arg(listed));

        // A screen shown for the rest: a note changes as the user types in it, and the
        // filter narrows the list.
        TodosScreen screen(&state, &noteWindows);
        screen.resize(600, 500);
        screen.show();
        QCoreApplication::processEvents();
        auto *list = screen.findChild<QListView *>();
        auto *filter = screen.findChild<QLineEdit *>();
        screen.refresh();
        while (screen.isFilling())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        paintList(list);

        NoteRepository *notes = state.notes();
        const QString changedId = notes->getAll().constFirst().id;
        const auto again = measure(
            repeats,
            [&] {
                screen.refresh();
                paintList(list);
            },
            [&] {
                // One note saved, as the user types in it.
                Note note = *notes->getById(changedId);
                note.body = corpus.body();
                note.updatedAt = QDateTime::currentDateTimeUtc();
                notes->update(note);
            });
        report(QStringLiteral("a note changed: shown again"), again,
               small ? SmallStoreMs : ChangedNoteMs,
               QStringLiteral("%1 open to-dos listed").arg(list->model()->rowCount()));

        // Each keystroke narrows the list at once, without reading the notes again; the
        // list follows the typing, and the field is cleared in the end.
        const QString typed = corpus.wordAtRank(40).left(3);
        Benchmark::Samples keystrokes;
        Benchmark::Samples keystrokeHolds;
        for (int round = 0; round < repeats; ++round) {
            for (int length = 0; length <= typed.size(); ++length) {
                QElapsedTimer clock;
                double firstScreen = 0;
                const double hold = longestHold(
                    list,
                    [&] {
                        clock.start();
                        filter->setText(typed.left(length));
                        paintList(list);
                        firstScreen = double(clock.nsecsElapsed()) / 1e6;
                    },
                    [&] { return !screen.isFilling(); });
                keystrokes.add(firstScreen, firstScreen);
                keystrokeHolds.add(hold, hold);
            }
        }
        report(QStringLiteral("a keystroke in the filter"), keystrokes,
               small ? SmallStoreMs : KeystrokeMs,
               QStringLiteral("\"%1\", letter by letter and cleared").arg(typed), Judged::ByWorst);
        report(QStringLiteral("  longest hold after it"), keystrokeHolds, LongestHoldMs,
               QStringLiteral("the window's thread"), Judged::ByWorst);
        filter->clear();
    }
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration todos("todos", "the to-do screen over every note of large stores",
                                    runTodos);

} // namespace
