// SPDX-License-Identifier: MIT
// Sync: a first sync that brings a whole account (10,000 notes) into an empty store, a push
// of 10,000 notes saved offline, and a sync with nothing to do, all against the fake notes
// sync service running in this process on 127.0.0.1 (its work is counted in the figures);
// and the longest stall of the window's thread while a pull of 10,000 and of 100,000 notes
// is read and stored, the fake service then on a thread of its own.

#include "benchmarks/benchmark.h"
#include "benchmarks/notecorpus.h"

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"

#include <ZentAccount/apiclient.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <ctime>
#include <memory>

namespace {

using Benchmark::print;
using Benchmark::report;
using Benchmark::Samples;

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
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

private:
    static constexpr int TickMs = 2;

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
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

/// The longest stall of the window's thread while a whole account is pulled into an empty
/// store: the reply read, parsed and stored, the window's repositories told of each slice.
void measureStalls(const QList<int> &sizes, int repeats)
{
    for (const int size : sizes) {
        print(QStringLiteral("-- %1 notes, the service on a thread of its own").arg(size));
        ServiceThread remote;
        QString token;
        QUrl address;
        remote.call([&] {
            NoteCorpus corpus(20240611);
            seedAccount(remote.service(), QStringLiteral("stalls"), size, corpus);
            token = remote.service().issueToken(QStringLiteral("stalls"));
            address = remote.service().baseUrl();
        });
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
        const Samples pull = Benchmark::measure(
            repeats,
            [&] {
                pulledAll &= client->sync(600000);
                found = int(client->notes()->searchSummaries(word).size());
            },
            [&] {
                client.reset();
                client = std::make_unique<SyncTest::SyncClient>(service, QStringLiteral("pulled"));
            });
        const int stored = int(client->notes()->summaries().size());
        report(
            QStringLiteral("pull into an empty store"), pull, 5000,
            QStringLiteral("%1 notes stored, \"%2\" found in %3").arg(stored).arg(word).arg(found));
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
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration
    sync("sync",
         "pull into an empty store, push, a sync with nothing to do, and the window's longest "
         "stall during a pull",
         runSync);

} // namespace
