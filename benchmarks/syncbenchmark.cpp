// SPDX-License-Identifier: MIT
// Sync: a first sync that brings a whole account (10,000 notes) into an empty store, a push
// of 10,000 notes saved offline, and a sync with nothing to do, all against the fake notes
// sync service running in this process on 127.0.0.1 (its work is counted in the figures);
// and the longest stall of the window's thread while a pull of 10,000 and of 100,000 notes
// is read and stored, the fake service then on a thread of its own: with no window, and
// with the real main window (its list showing All Notes) while the user types into a note
// and the window saves it, counting the saves it reports as failed.

#include "benchmarks/benchmark.h"
#include "benchmarks/memorytokens.h"
#include "benchmarks/notecorpus.h"

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "app/application/application.h"
#include "app/mainwindow/mainwindow.h"
#include "editor/noteeditor.h"
#include "services/archivejobs.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"
#include "widgets/notelist/notelistwidget.h"
#include "windows/notewindow/notewindows.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

#include <ctime>
#include <memory>

namespace {

using Benchmark::print;
using Benchmark::report;
using Benchmark::Samples;

double cpuMilliseconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

/// Notes as another device pushed them: realistic bodies, a third in no notebook.
void seedAccount(SyncFake::FakeSyncService &service, const QString &account, int count,
                 NoteCorpus &corpus)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QStringList notebooks;
    for (int i = 0; i < 24; ++i) {
        SyncFake::StoredNotebook notebook;
        notebook.id = UuidGenerator::create();
        notebook.name = corpus.wordAtRank(300 + i * 7);
        notebook.createdAt = notebook.updatedAt = now;
        service.putNotebook(account, notebook);
        notebooks << notebook.id;
    }
    for (int i = 0; i < count; ++i) {
        SyncFake::StoredNote note;
        note.id = UuidGenerator::create();
        note.notebookId = i % 3 == 0 ? QString() : notebooks.at(i % 24);
        note.body = corpus.body();
        note.version = 1 + i % 4;
        note.createdAt = now - qint64(i) * 60000;
        note.updatedAt = note.modifiedAt = note.createdAt + 1000;
        service.putNote(account, note);
    }
}

/// Notes saved on this device while offline, all waiting to be pushed.
void addPendingNotes(SyncTest::SyncClient &client, int count, NoteCorpus &corpus)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    client.database()->db().transaction();
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.body = corpus.body();
        note.createdAt = note.updatedAt = note.modifiedAt = now.addSecs(-i);
        client.notes()->insert(note);
    }
    client.database()->db().commit();
}

/// The three list requests of a sync with nothing to do, sent one after the other.
void sendThreeRequests(SyncTest::SyncClient &client)
{
    const QString notesCursor =
        client.preferences()->get(PreferenceKeys::LastSyncTimestampMs, QString());
    const QString attachmentCursor =
        client.preferences()->get(PreferenceKeys::LastAttachmentSyncMs, QString());
    const auto get = [&](const QString &path, const QString &since) {
        QEventLoop loop;
        QUrlQuery query;
        if (!since.isEmpty())
            query.addQueryItem(QStringLiteral("since"), since);
        client.api()->get(
            path, [&loop](bool, int, const QJsonObject &) { loop.quit(); }, query);
        loop.exec();
    };
    get(QStringLiteral("/sync/pull"), notesCursor);
    get(QStringLiteral("/notebooks"), QString());
    get(QStringLiteral("/attachments"), attachmentCursor);
}

/// The keys typed into one paragraph of the note in the window, the last of them a new one.
constexpr int ParagraphKeys = 400;

/// The longest time the thread it was made on went without handling its events, from its
/// making on: a timer that should fire every 2 ms notes how late it came.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(TickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }

    double longestMs()
    {
        tick();
        return std::max(0.0, m_longestNs / 1e6 - TickMs);
    }
    /// How many stalls were longer than `StallTargetMs`.
    int longStalls() const { return m_longStalls; }

    static constexpr double StallTargetMs = 200;

private:
    static constexpr int TickMs = 2;

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        if ((now - m_lastNs) / 1e6 - TickMs > StallTargetMs)
            ++m_longStalls;
        m_lastNs = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    int m_longStalls = 0;
};

/// The fake service on a thread of its own: the answers it builds hold no thread but its.
class ServiceThread
{
public:
    ServiceThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        call([this] {
            m_service = std::make_unique<SyncFake::FakeSyncService>();
            m_service->start();
        });
    }
    ~ServiceThread()
    {
        call([this] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    /// Runs `work` with the service on its thread, and waits for it.
    void call(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    SyncFake::FakeSyncService &service() { return *m_service; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SyncFake::FakeSyncService> m_service;
};

/// An account of `size` notes seeded on the service's own thread: its token and address.
std::pair<QString, QUrl> seedRemoteAccount(ServiceThread &remote, const QString &user, int size)
{
    QString token;
    QUrl address;
    remote.call([&] {
        NoteCorpus corpus(20240611);
        seedAccount(remote.service(), user, size, corpus);
        token = remote.service().issueToken(user);
        address = remote.service().baseUrl();
    });
    return {token, address};
}

/// The longest stall of the window's thread while a whole account is pulled into an empty
/// store: the reply read, parsed and stored, the window's repositories told of each slice.
void measureStalls(const QList<int> &sizes, int repeats)
{
    for (const int size : sizes) {
        print(QStringLiteral("-- %1 notes, the service on a thread of its own").arg(size));
        ServiceThread remote;
        const auto [token, address] = seedRemoteAccount(remote, QStringLiteral("stalls"), size);
        // How large the answer of such a pull is, against the size a reply may have.
        {
            SyncTest::SyncClient probe(address, token, QStringLiteral("stalls"));
            QEventLoop loop;
            qint64 bytes = 0;
            probe.api()->sendRaw(QStringLiteral("GET"), QStringLiteral("/sync/pull"), QByteArray(),
                                 [&](const ZentAccount::ApiClient::RawReply &reply) {
                                     bytes = reply.body.size();
                                     loop.quit();
                                 });
            loop.exec();
            print(QStringLiteral("  the answer of the pull: %1 MB (a reply may have %2 MB)")
                      .arg(bytes / 1048576.0, 0, 'f', 1)
                      .arg(probe.api()->maxReplyBytes() / 1048576));
        }
        Samples stalls;
        Samples pulls;
        bool pulledAll = true;
        for (int i = 0; i < repeats; ++i) {
            SyncTest::SyncClient client(address, token, QStringLiteral("stalls"));
            StallMeter meter;
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuMilliseconds();
            pulledAll &= client.sync(1800000);
            pulls.add(timer.nsecsElapsed() / 1e6, cpuMilliseconds() - cpu);
            stalls.add(meter.longestMs(), 0);
            pulledAll &= int(client.notes()->summaries().size()) == size;
        }
        report(QStringLiteral("longest stall of the window's thread during a pull"), stalls, 200,
               QStringLiteral("%1 notes").arg(size), Benchmark::Judged::ByWorst);
        report(QStringLiteral("  the whole pull"), pulls, 0,
               QStringLiteral("processor time of the window's thread beside it"));
        if (!pulledAll)
            print(QStringLiteral("  the pull did not store every note"));
    }
}

/// The real main window, its list showing All Notes, with a note open to type into.
struct Window
{
    QTemporaryDir dataDir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<NoteWindows> noteWindows;
    std::unique_ptr<ArchiveJobs> jobs;
    std::unique_ptr<MainWindow> window;
    QString typedNoteId;

    bool open()
    {
        if (!dataDir.isValid())
            return false;
        qputenv("NOTES_DATA_DIR", dataDir.path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dataDir.filePath(QStringLiteral("settings")));
        state = std::make_unique<AppState>();
        state->setTokenStore(std::make_unique<Benchmark::MemoryTokens>());
        Application::prepareState(state.get());
        if (!state->initialize())
            return false;
        Note note;
        note.id = UuidGenerator::create();
        note.body = QStringLiteral("[{\"insert\":\"Typed while the sync runs\\n\"}]");
        note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
        if (!state->notes()->insert(note))
            return false;
        typedNoteId = note.id;
        state->setCurrentNotebookId(QString());
        state->setCurrentNoteId(note.id);
        noteWindows = std::make_unique<NoteWindows>(state.get());
        jobs = std::make_unique<ArchiveJobs>();
        window = std::make_unique<MainWindow>(state.get(), noteWindows.get(), jobs.get());
        window->resize(1400, 900);
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
            if (waited.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        window->loadNoteInEditor(note.id, true);
        return editor() != nullptr;
    }
    NoteEditor *editor() const { return window->findChild<NoteEditor *>(QStringLiteral("editor")); }
    NoteListWidget *list() const { return window->findChild<NoteListWidget *>(); }

    ~Window()
    {
        window.reset();
        jobs.reset();
        noteWindows.reset();
        state.reset();
    }
};

/**
 * A pull of a whole account into the store of the real main window, its list showing All
 * Notes, while the user types into a note and the window saves it: the longest stall of the
 * window's thread, how often it stalled past the target, and the saves it reported as failed.
 */
void measureWindowDuringPull(const QList<int> &sizes, int repeats)
{
    for (const int size : sizes) {
        print(QStringLiteral("-- %1 notes into the main window while typing").arg(size));
        ServiceThread remote;
        const auto [token, address] = seedRemoteAccount(remote, QStringLiteral("window"), size);
        Samples stalls;
        int longStalls = 0;
        int refusedSaves = 0;
        int saves = 0;
        double longestSaveMs = 0;
        bool listedAll = true;
        for (int i = 0; i < repeats; ++i) {
            Window shown;
            if (!shown.open()) {
                print(QStringLiteral("  the main window could not be opened"));
                return;
            }
            ZentAccount::TokenManager tokens(std::make_unique<Benchmark::MemoryTokens>());
            tokens.store(token, QString());
            ZentAccount::ApiClient api(&tokens);
            api.setBaseUrl(address);
            SyncEngine engine(&api, shown.state->notes(), shown.state->notebooks(),
                              shown.state->attachments(), shown.state->preferences());
            engine.setAccountId(QStringLiteral("window"));

            QObject context;
            QObject::connect(shown.window->statusBar(), &QStatusBar::messageChanged, &context,
                             [&](const QString &message) {
                                 if (message.contains(QLatin1String("could not be saved")))
                                     ++refusedSaves;
                             });
            // A key every 40 ms, a fast typist's pace, and every 400 ms the save a pause in
            // typing makes (the editor's own signal for it). The keys write sentences, with a
            // new paragraph every 400 keys: one word typed for minutes would grow a paragraph
            // of thousands of letters that Qt lays out again at every key, which no note has.
            NoteEditor *editor = shown.editor();
            QTimer typing;
            const QString sentence =
                QStringLiteral("The list follows the pull as the note grows. ");
            int keys = 0;
            QObject::connect(&typing, &QTimer::timeout, &context, [editor, &keys, &sentence] {
                editor->moveCursor(QTextCursor::End);
                ++keys;
                editor->insertPlainText(keys % ParagraphKeys == 0
                                            ? QStringLiteral("\n")
                                            : QString(sentence.at(keys % sentence.size())));
            });
            QTimer saving;
            QObject::connect(&saving, &QTimer::timeout, &context, [&] {
                QElapsedTimer took;
                took.start();
                emit editor->noteModified();
                longestSaveMs = std::max(longestSaveMs, took.nsecsElapsed() / 1e6);
                ++saves;
            });
            typing.start(40);
            saving.start(400);

            StallMeter meter;
            engine.syncNow();
            QElapsedTimer timer;
            timer.start();
            // The window's thread sleeps until its next event, as in the program's own loop;
            // the typing wakes it every 40 ms. (With a time limit, processEvents() never
            // sleeps, and a thread that polls without a pause is one the scheduler puts
            // behind the others.)
            while (engine.isRunning() && timer.elapsed() < 1800000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            stalls.add(meter.longestMs(), 0);
            longStalls += meter.longStalls();
            typing.stop();
            saving.stop();
            shown.window->saveCurrentNote();
            // The list follows the store once the pull is over.
            const int stored = int(shown.state->notes()->summaries().size());
            QElapsedTimer settle;
            settle.start();
            while (shown.list()->count() != stored && settle.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            listedAll &= engine.state() == SyncEngine::Idle && stored > size &&
                         shown.list()->count() == stored;
            if (!engine.lastError().isEmpty())
                print(QStringLiteral("  the sync ended in an error: %1").arg(engine.lastError()));
        }
        report(QStringLiteral("longest stall of the main window during a pull"), stalls,
               StallMeter::StallTargetMs, QStringLiteral("%1 notes, typing").arg(size),
               Benchmark::Judged::ByWorst);
        print(QStringLiteral("  stalls over %1 ms: %2%3; saves reported as failed: %4 of %5%6")
                  .arg(StallMeter::StallTargetMs)
                  .arg(longStalls)
                  .arg(longStalls > 0 ? QStringLiteral("  MISSED") : QString())
                  .arg(refusedSaves)
                  .arg(saves)
                  .arg(refusedSaves > 0 ? QStringLiteral("  MISSED") : QString()));
        print(QStringLiteral("  the longest save among them: %1 ms").arg(longestSaveMs, 0, 'f', 1));
        if (!listedAll)
            print(QStringLiteral("  the pull did not end with every note stored and listed"));
    }
}

bool runSync(const Benchmark::Options &options)
{
    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000} : options.sizes;
    const int repeats = options.repeats;
    QLoggingCategory::setFilterRules(QStringLiteral("notes.storage.info=false"));

    for (const int size : sizes) {
        print(QStringLiteral("-- %1 notes").arg(size));
        SyncFake::FakeSyncService service;
        if (!service.start())
            return false;
        NoteCorpus corpus(20240611);
        seedAccount(service, QStringLiteral("pulled"), size, corpus);
        const QString word = corpus.wordAtRank(2500);

        // A first sync into an empty store, searchable when it ends.
        std::unique_ptr<SyncTest::SyncClient> client;
        int found = 0;
        bool pulledAll = true;
        // Where the time goes: the processor time of every thread of the process beside it
        // (the sync's own, the fake service's and the network's).
        Samples everyThread;
        const Samples pull = Benchmark::measure(
            repeats,
            [&] {
                QElapsedTimer timer;
                timer.start();
                const double cpu = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
                pulledAll &= client->sync(600000);
                found = int(client->notes()->searchSummaries(word).size());
                everyThread.add(timer.nsecsElapsed() / 1e6,
                                cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
            },
            [&] {
                client.reset();
                client = std::make_unique<SyncTest::SyncClient>(service, QStringLiteral("pulled"));
            });
        const int stored = int(client->notes()->summaries().size());
        report(
            QStringLiteral("pull into an empty store"), pull, 5000,
            QStringLiteral("%1 notes stored, \"%2\" found in %3").arg(stored).arg(word).arg(found));
        report(QStringLiteral("  processor time of every thread"), everyThread, 0,
               QStringLiteral("the cpu column: the sync's thread, the service's, the network's"));
        if (!pulledAll || stored != size)
            print(QStringLiteral("  the pull did not store every note"));

        // Nothing to do: the three lists and the checks around them.
        Samples noop;
        Samples requests;
        Samples beyond;
        for (int i = 0; i < std::max(repeats, 10); ++i) {
            QElapsedTimer timer;
            double cpu = cpuMilliseconds();
            timer.start();
            client->sync();
            const double syncMs = timer.nsecsElapsed() / 1e6;
            noop.add(syncMs, cpuMilliseconds() - cpu);
            cpu = cpuMilliseconds();
            timer.restart();
            sendThreeRequests(*client);
            const double requestMs = timer.nsecsElapsed() / 1e6;
            requests.add(requestMs, cpuMilliseconds() - cpu);
            beyond.add(syncMs - requestMs, 0);
        }
        report(QStringLiteral("sync with nothing to do"), noop, 0);
        report(QStringLiteral("  its three requests alone"), requests, 0);
        report(QStringLiteral("  beyond its three requests"), beyond, 50);
        client.reset();

        // A push of notes saved offline, in one request.
        Samples push;
        Samples whole;
        int account = 0;
        for (int i = 0; i < repeats; ++i) {
            const QString name = QStringLiteral("pushed-%1").arg(++account);
            SyncTest::SyncClient pusher(service, name);
            addPendingNotes(pusher, size, corpus);
            QElapsedTimer timer;
            const double cpu = cpuMilliseconds();
            double pushMs = 0;
            double pushCpu = 0;
            QObject context;
            QObject::connect(pusher.engine(), &SyncEngine::syncProgress, &context,
                             [&](const QString &label, int, int) {
                                 if (label == QLatin1String("Downloading notes") && pushMs == 0) {
                                     pushMs = timer.nsecsElapsed() / 1e6;
                                     pushCpu = cpuMilliseconds() - cpu;
                                 }
                             });
            timer.start();
            const bool ok = pusher.sync(600000);
            whole.add(timer.nsecsElapsed() / 1e6, cpuMilliseconds() - cpu);
            push.add(pushMs, pushCpu);
            const int left = int(pusher.notes()->getPending().size());
            if (!ok || left != 0 || service.notes(name).size() != size)
                print(QStringLiteral("  the push left %1 notes pending").arg(left));
        }
        report(QStringLiteral("push of pending notes"), push, 3000,
               QStringLiteral("%1 notes in one request").arg(size));
        report(QStringLiteral("  the whole sync around it"), whole, 0,
               QStringLiteral("with the pull of what it sent"));
    }
    // A first pull of a large account, twice as large as the figures above by default.
    measureStalls(options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes,
                  std::min(repeats, 3));
    // The same into the store of the real main window while the user types.
    measureWindowDuringPull(options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes,
                            std::min(repeats, 3));
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

bool runWindowDuringPull(const Benchmark::Options &options)
{
    QLoggingCategory::setFilterRules(
        QStringLiteral("notes.storage.info=false\nnotes.app.info=false\nzentaccount.*=false"));
    measureWindowDuringPull(options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes,
                            std::min(options.repeats, 3));
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration
    syncWindow("sync-window",
               "the main window's longest stall and its failed saves during a pull while typing "
               "(also part of the sync section)",
               runWindowDuringPull);

const Benchmark::Registration
    sync("sync",
         "pull into an empty store, push, a sync with nothing to do, and the window's longest "
         "stall during a pull",
         runSync);

} // namespace
