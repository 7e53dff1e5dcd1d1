// SPDX-License-Identifier: MIT
// Start-up and the main window at work, on stores of 10,000 and 100,000 realistic notes
// (NoteCorpus):
// - start-up: from building the application state (the database opened and migrated, the
//   services made) to the main window shown with the first screen of its note list painted
//   and the last note open;
// - search as the user types: from the end of the search field's 300 ms pause to the first
//   screen of ranked rows painted, and to the whole list with its count in the status bar;
// - a save of the shown note after typing, until its row, place and counts are right;
// - a batch of new notes written in one transaction while the window is open, until the
//   window shows them, against the same batch with no window;
// - the heap the window holds with all notes listed.
// Each figure waits for what the user would see, whether the window does the work at once
// or behind the event loop. Each store is made in a temporary data directory and removed
// after, unless NOTES_BENCHMARK_STORES names a folder: each store is then made once there,
// in a folder of its own, and every run works on a copy of it.

#include "benchmarks/benchmark.h"
#include "benchmarks/memorytokens.h"
#include "benchmarks/notecorpus.h"
#include "benchmarks/notestore.h"

#include "app/application/application.h"
#include "app/mainwindow/mainwindow.h"
#include "editor/noteeditor.h"
#include "resources/embeddedresources.h"
#include "services/archivejobs.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notesummary.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "widgets/notelist/notelistwidget.h"
#include "windows/notewindow/notewindows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

constexpr double FirstScreenTargetMs = 50;
/// A search of a store of this many notes or fewer lists every hit, ranked with its title and
/// preview, within CompleteSearchTargetMs.
constexpr int SmallStoreNotes = 10000;
constexpr double CompleteSearchTargetMs = 20;
constexpr double SaveTargetMs = 16;
/// How long a figure may wait for the window before the run is given up.
constexpr qint64 GiveUpMs = 600000;
/// New notes written in one transaction while the window is open.
constexpr int BatchSize = 1000;

/// What start-up builds, torn down between the timed runs.
struct Running
{
    std::unique_ptr<AppState> state;
    std::unique_ptr<NoteWindows> noteWindows;
    std::unique_ptr<ArchiveJobs> jobs = std::make_unique<ArchiveJobs>();
    std::unique_ptr<MainWindow> window;

    void reset()
    {
        window.reset();
        state.reset();
        noteWindows.reset();
    }
    NoteListWidget *list() const { return window->findChild<NoteListWidget *>(); }
};

/// Runs the event loop until `done` holds; false when it never did. It sleeps while there is
/// nothing to do, so that the processor time of a figure is the program's own.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    QObject context;
    while (!done()) {
        if (waited.elapsed() > GiveUpMs)
            return false;
        QTimer::singleShot(1, &context, [] {});
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// The note ids of the list's first `rows` rows.
QStringList firstListedIds(const NoteListWidget *list, int rows)
{
    QStringList ids;
    for (int row = 0; row < std::min(rows, list->count()); ++row)
        ids << list->noteIdAt(row);
    return ids;
}

/// The texts of the window's status bar.
QString statusTexts(const MainWindow *window)
{
    QStringList texts;
    for (const QLabel *label : window->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

/// The status bar's count of `count` notes.
QString countText(int count)
{
    return QStringLiteral("(%1 %2)").arg(count).arg(count == 1 ? QStringLiteral("note")
                                                               : QStringLiteral("notes"));
}

/// What the list must show once a refill is done: the ids of a fresh read, in order.
struct Expected
{
    QStringList ids;
    int firstScreen = 0; ///< rows on the list's first screen

    QStringList firstIds() const { return ids.mid(0, firstScreen); }
};

/// Processor time of this thread so far, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// The heap in use by the process, in bytes.
double heapInUse()
{
    return double(mallinfo2().uordblks);
}

/// The start-up sequence's work up to the event loop, as the program runs it, until the
/// window shows the first screen of the list.
bool startUp(Running &running, const Expected &expected)
{
    running.state = std::make_unique<AppState>();
    running.state->setTokenStore(std::make_unique<Benchmark::MemoryTokens>());
    Application::prepareState(running.state.get());
    if (!running.state->initialize())
        return false;
    running.noteWindows = std::make_unique<NoteWindows>(running.state.get());
    running.window = std::make_unique<MainWindow>(running.state.get(), running.noteWindows.get(),
                                                  running.jobs.get());
    running.window->show();
    // Shown: exposed, and the first frame with the first screen of notes painted.
    NoteListWidget *list = running.list();
    if (!waitUntil([&] {
            return running.window->windowHandle() && running.window->windowHandle()->isExposed() &&
                   firstListedIds(list, expected.firstScreen) == expected.firstIds();
        }))
        return false;
    running.window->repaint();
    return true;
}

/**
 * Notes when the search field's pause of typing ends: the moment its timer fires, before the
 * window acts on it. The figures of search as you type are counted from there, as the user
 * sees the list change 300 ms after the last keystroke.
 */
class PauseWatch : public QObject
{
public:
    explicit PauseWatch(QTimer *pause) { pause->installEventFilter(this); }

    void arm() { m_fired = false; }
    bool hasFired() const { return m_fired; }
    /// Milliseconds of wall-clock and of processor time since the pause ended.
    double msSinceFired() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    double cpuMsSinceFired() const { return threadCpuMs() - m_cpuAtFiring; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && !m_fired) {
            m_fired = true;
            m_clock.start();
            m_cpuAtFiring = threadCpuMs();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_fired = false;
    QElapsedTimer m_clock;
    double m_cpuAtFiring = 0;
};

/// Times refills of the window's list: until the first screen is painted, and until every
/// row is there with its count in the status bar. `refill` starts one; with `pause`, it is
/// the typing that ends with the search field's pause, and the figures count from the end
/// of the pause. `reset` runs untimed before each.
void measureRefill(const QString &label, const QString &note, Running &running,
                   const Expected &expected, int repeats, PauseWatch *pause, double completeTarget,
                   const std::function<void()> &reset, const std::function<void()> &refill)
{
    NoteListWidget *list = running.list();
    Benchmark::Samples firstScreen;
    Benchmark::Samples complete;
    bool ok = true;
    for (int i = 0; i < repeats && ok; ++i) {
        reset();
        if (pause)
            pause->arm();
        const double cpuStart = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        refill();
        if (pause)
            ok = waitUntil([pause] { return pause->hasFired(); });
        const auto elapsed = [&] {
            return pause ? pause->msSinceFired() : double(timer.nsecsElapsed()) / 1e6;
        };
        const auto cpu = [&] {
            return pause ? pause->cpuMsSinceFired() : threadCpuMs() - cpuStart;
        };
        ok = ok && waitUntil([&] {
                 return firstListedIds(list, expected.firstScreen) == expected.firstIds();
             });
        list->viewport()->repaint();
        firstScreen.add(elapsed(), cpu());
        const QString count = countText(int(expected.ids.size()));
        ok = ok && waitUntil([&] {
                 return list->count() == expected.ids.size() &&
                        statusTexts(running.window.get()).contains(count);
             });
        complete.add(elapsed(), cpu());
    }
    if (!ok) {
        print(QStringLiteral("  %1: the list never showed the expected rows").arg(label));
        return;
    }
    report(label + QStringLiteral(", first screen"), firstScreen, FirstScreenTargetMs, note);
    report(QStringLiteral("  all %1 rows and the count").arg(expected.ids.size()), complete,
           completeTarget);
}

QStringList idsOf(const QList<NoteSummary> &summaries)
{
    QStringList ids;
    ids.reserve(summaries.size());
    for (const NoteSummary &summary : summaries)
        ids << summary.id;
    return ids;
}

/// Writes `count` new notes in one transaction, as an import or a sync pull does.
bool writeBatch(NoteRepository *notes, NoteCorpus &corpus, int count)
{
    QSqlDatabase db = notes->database()->db();
    if (!db.transaction())
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.body = corpus.body();
        note.createdAt = note.updatedAt = note.modifiedAt = now.addSecs(-i);
        if (!notes->insert(note))
            return false;
    }
    return db.commit();
}

bool runSize(int size, const Benchmark::Options &options)
{
    QTemporaryDir dataDir;
    if (!dataDir.isValid())
        return false;
    qputenv("NOTES_DATA_DIR", dataDir.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dataDir.filePath(QStringLiteral("settings")));
    NoteCorpus corpus(20240517);
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!Benchmark::prepareStartUpStore(dataDir.path(), size, corpus))
        return false;
    print(QStringLiteral("-- %1 notes (store ready in %2 s)")
              .arg(size)
              .arg(double(fillTimer.elapsed()) / 1000.0, 0, 'f', 1));

    // What the list shows after start-up, read afresh; and how many rows fill its screen.
    Expected all;
    {
        Database database;
        if (!database.open(Platform::databasePath()) || !database.runMigrations())
            return false;
        all.ids = idsOf(NoteRepository(&database).summaries());
    }
    Running running;
    const double heapBefore = heapInUse();
    all.firstScreen = std::min(int(all.ids.size()), 5);
    if (!startUp(running, all))
        return false;
    // Held with every row listed, once the window has read the whole list.
    waitUntil([&] { return running.list()->count() == all.ids.size(); });
    const double heapHeld = heapInUse() - heapBefore;
    {
        NoteListWidget *list = running.list();
        const int rowHeight = list->rowRect(0).height();
        all.firstScreen =
            std::min(int(all.ids.size()), list->viewport()->height() / std::max(1, rowHeight) + 1);
    }
    running.reset();

    bool ok = true;
    const Benchmark::Samples startUpTimes = measure(
        options.repeats, [&] { ok = startUp(running, all) && ok; }, [&] { running.reset(); });
    if (!ok)
        return false;
    // Warm, in this process, without the launch: the share of start-up that is the program's
    // own. What the user waits for is the launch section's figure, held to its target there.
    report(QStringLiteral("in-process start-up, warm"), startUpTimes, 0,
           QStringLiteral("%1 rows, %2 on the screen").arg(all.ids.size()).arg(all.firstScreen));
    print(QStringLiteral("  heap held by the window and the state   %1 MB  [%2 rows listed]")
              .arg(heapHeld / 1e6, 7, 'f', 1)
              .arg(all.ids.size()));

    // Searching as one types: after the pause, the window refills its list. Each search
    // starts from the list of all notes.
    MainWindow *window = running.window.get();
    auto *search = window->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    NoteRepository *notes = running.state->notes();
    const auto setSearchText = [search](const QString &text) {
        const QSignalBlocker blocker(search);
        search->setText(text);
    };
    const auto showAll = [&] {
        setSearchText(QString());
        window->refreshNoteList();
        waitUntil([&] { return running.list()->count() == all.ids.size(); });
    };
    const QList<QPair<QString, QString>> queries{
        {QStringLiteral("a rare word"), corpus.wordAtRank(2500)},
        {QStringLiteral("a word of middling use"), corpus.wordAtRank(150)},
        {QStringLiteral("a common word"), corpus.wordAtRank(8)},
        {QStringLiteral("a word in every note"), corpus.wordAtRank(0)},
        {QStringLiteral("a one-letter prefix"), corpus.wordAtRank(400).left(1)},
        {QStringLiteral("a prefix being typed"), corpus.wordAtRank(400).left(3)},
        {QStringLiteral("two words"),
         corpus.wordAtRank(120) + QLatin1Char(' ') + corpus.wordAtRank(180)},
    };
    auto *pauseTimer = window->findChild<QTimer *>(QStringLiteral("searchTimer"));
    if (!pauseTimer) {
        for (QTimer *timer : window->findChildren<QTimer *>()) {
            if (timer->interval() == 300 && timer->isSingleShot())
                pauseTimer = timer;
        }
    }
    PauseWatch pause(pauseTimer);
    const double completeTarget = size <= SmallStoreNotes ? CompleteSearchTargetMs : 0;
    for (const auto &query : queries) {
        // Named as variables, not bound: a lambda cannot capture a structured binding in C++17.
        const QString &label = query.first;
        const QString &text = query.second;
        Expected found;
        found.ids = idsOf(notes->searchSummaries(text));
        found.firstScreen = std::min(int(found.ids.size()), all.firstScreen);
        // Typed: the window may search while the user pauses.
        measureRefill(QStringLiteral("search \"%1\"").arg(text), label, running, found,
                      options.repeats, &pause, completeTarget, showAll,
                      [&] { search->setText(text); });
        // The same search started only when the pause is over: what it takes to rank.
        measureRefill(QStringLiteral("  started after the pause"), QString(), running, found,
                      options.repeats, nullptr, completeTarget, showAll, [&] {
                          setSearchText(text);
                          window->refreshNoteList();
                      });
    }
    measureRefill(
        QStringLiteral("search cleared"), QStringLiteral("all notes again"), running, all,
        options.repeats, &pause, 0,
        [&] {
            setSearchText(corpus.wordAtRank(8));
            window->refreshNoteList();
            waitUntil([&] { return running.list()->count() != all.ids.size(); });
        },
        [&] { search->clear(); });
    showAll();

    // A save after a pause in typing: the note written, its row in its new place (by its
    // new update time) with its new text, the counts as they were.
    auto *editor = window->findChild<NoteEditor *>(QStringLiteral("editor"));
    int typed = 0;
    Expected afterSave;
    int savedRow = 0;
    const auto savedRowShown = [&] {
        NoteListWidget *list = running.list();
        return firstListedIds(list, afterSave.firstScreen) == afterSave.firstIds() &&
               savedRow < list->count() && list->noteIdAt(savedRow) == editor->noteId() &&
               list->model()->index(savedRow, 0).data(NoteListWidget::TitleRole).toString() ==
                   notes->getById(editor->noteId())->title();
    };
    const Benchmark::Samples saveTimes = measure(
        options.repeats,
        [&] {
            window->saveCurrentNote();
            waitUntil(savedRowShown);
            running.list()->viewport()->repaint();
        },
        [&] {
            editor->moveCursor(QTextCursor::Start);
            editor->insertPlainText(QStringLiteral("%1 ").arg(++typed));
            // Where the note will go: after the notes dated later than now.
            QList<NoteSummary> rows = notes->summaries();
            const QDateTime now = QDateTime::currentDateTimeUtc();
            rows.removeIf([&](const NoteSummary &row) { return row.id == editor->noteId(); });
            savedRow = int(std::count_if(rows.cbegin(), rows.cend(), [&](const NoteSummary &row) {
                return row.updatedAt > now;
            }));
            afterSave.ids = idsOf(rows);
            afterSave.ids.insert(savedRow, editor->noteId());
            afterSave.firstScreen = all.firstScreen;
        });
    if (!savedRowShown())
        print(QStringLiteral("  the saved note's row was not where a fresh read puts it"));
    report(QStringLiteral("save of the shown note"), saveTimes, SaveTargetMs,
           QStringLiteral("row %1, its place and counts").arg(savedRow));

    // A batch of new notes in one transaction while the window is open, until the window
    // lists them; then the same with the window closed.
    {
        const int before = running.list()->count();
        QElapsedTimer timer;
        timer.start();
        const bool written = writeBatch(notes, corpus, BatchSize);
        const bool shown =
            written && waitUntil([&] { return running.list()->count() == before + BatchSize; });
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        Benchmark::Samples batch;
        batch.add(elapsed, elapsed);
        report(QStringLiteral("%1 notes in a batch, window open").arg(BatchSize), batch, 0,
               shown ? QStringLiteral("listed") : QStringLiteral("NOT LISTED"));
    }
    running.window.reset();
    {
        QElapsedTimer timer;
        timer.start();
        writeBatch(notes, corpus, BatchSize);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        Benchmark::Samples batch;
        batch.add(elapsed, elapsed);
        report(QStringLiteral("  the same, no window"), batch, 0,
               QStringLiteral("%1 notes in a transaction").arg(BatchSize));
    }

    running.reset();
    qunsetenv("NOTES_DATA_DIR");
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
        if (!runSize(size, options))
            return false;
    }
    return true;
}

const Benchmark::Registration
    registration("startup",
                 "start-up, search as you type, saving and batches in the main window, "
                 "10,000 and 100,000 notes",
                 runStartUp);

} // namespace
