// SPDX-License-Identifier: MIT
// Sync: a first sync that brings a whole account (10,000 notes) into an empty store, a push
// of 10,000 notes saved offline, and a sync with nothing to do, all against the fake notes
// sync service running in this process on 127.0.0.1 (its work is counted in the figures).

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
    qunsetenv("NOTES_DATA_DIR");
    return true;
}

const Benchmark::Registration
    sync("sync", "pull into an empty store, push, and a sync with nothing to do", runSync);

} // namespace
