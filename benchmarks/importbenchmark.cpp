// SPDX-License-Identifier: MIT
// Import, backup and restore: a Joplin archive of 10,000 notes of about 300 words each
// (bench-10000.jex, written by Joplin itself) imported into an empty store, with the
// progress reported to a callback that lets events run as the import wizard's does; and a
// backup of a store of 10,000 realistic notes (NoteCorpus, 2% in the trash, one in fifty
// with an attachment of 20 KB) restored into an empty store. Each run starts from a new
// data directory. After each import and restore the section checks that every note is
// there and in the full-text index, so the figures count only complete work.

#include "benchmarks/benchmark.h"
#include "benchmarks/memorytokens.h"
#include "benchmarks/notecorpus.h"
#include "benchmarks/notestore.h"

#include "services/backupservice.h"
#include "services/joplinimportservice.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

constexpr double JoplinImportTargetMs = 3000;
constexpr double BackupTargetMs = 5000;
constexpr double RestoreTargetMs = 5000;
constexpr int StoreSize = 10000;

/// An application state over a new, empty data directory, without the welcome notes.
class EmptyStore
{
public:
    EmptyStore()
    {
        qputenv("NOTES_DATA_DIR", m_dataDir.path().toUtf8());
        m_state = std::make_unique<AppState>();
        m_state->setTokenStore(std::make_unique<Benchmark::MemoryTokens>());
        if (!m_state->initialize()) {
            m_state.reset();
            return;
        }
        for (const Note &note : m_state->notes()->getAll())
            m_state->notes()->hardDelete(note.id);
    }
    ~EmptyStore()
    {
        m_state.reset();
        qunsetenv("NOTES_DATA_DIR");
    }

    AppState *state() const { return m_state.get(); }

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<AppState> m_state;
};

/// Rows of a table of the store, read straight from the database.
int rowCount(AppState *state, const char *table)
{
    QSqlQuery query(state->notes()->database()->db());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) ||
        !query.next()) {
        return -1;
    }
    return query.value(0).toInt();
}

/// Every note is in the full-text index, and a search finds a note by its title.
bool everyNoteSearchable(AppState *state, int expected)
{
    if (rowCount(state, "notes") != expected || rowCount(state, "notes_fts") != expected)
        return false;
    const QList<Note> notes = state->notes()->getAll();
    return !notes.isEmpty() && !state->notes()->search(notes.first().title()).isEmpty();
}

/// The figure of a run that filled a store, marked when a note was missing or unsearchable.
void reportFilled(const QString &label, const Benchmark::Samples &runs, double target,
                  const QString &counts, bool complete)
{
    report(label, runs, target,
           counts +
               (complete ? QStringLiteral(", all searchable") : QStringLiteral(", INCOMPLETE")));
}

/// What the import wizard's progress function does: let the pending events run.
void progressAsTheWizard(int, int, const QString &)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool runJoplinImport(const Benchmark::Options &options)
{
    const QString archive = QStringLiteral(NOTES_BENCHMARK_JEX);
    if (!QFileInfo::exists(archive)) {
        print(QStringLiteral("  %1 is missing: configure with NOTES_JEX_FIXTURES pointing at the "
                             "folder of bench-10000.jex.xz")
                  .arg(archive));
        return false;
    }
    print(QStringLiteral("  %1 cores").arg(QThread::idealThreadCount()));

    std::unique_ptr<EmptyStore> store;
    ImportResult result;
    bool complete = true;
    const auto runs = measure(
        options.repeats,
        [&] {
            result =
                JoplinImportService::import(archive, store->state()->store(), progressAsTheWizard);
        },
        [&] {
            if (store)
                complete = complete && everyNoteSearchable(store->state(), 10000);
            store.reset();
            store = std::make_unique<EmptyStore>();
        });
    complete = complete && everyNoteSearchable(store->state(), 10000);
    reportFilled(QStringLiteral("import bench-10000.jex"), runs, JoplinImportTargetMs,
                 QStringLiteral("%1 notes, %2 errors").arg(result.imported).arg(result.errors),
                 complete);
    store.reset();
    return complete && result.imported == 10000;
}

/// A store of StoreSize notes with an attachment in one note of fifty.
void fillBackupStore(AppState *state)
{
    NoteCorpus corpus(99);
    Benchmark::StoreShape shape;
    shape.trashOneIn = 50;
    Benchmark::fillStore(*state->notes()->database(), StoreSize, corpus, shape);
    const QList<Note> notes = state->notes()->getAll();
    const QByteArray bytes(20 * 1024, 'a');
    for (int i = 0; i < notes.size(); i += 50) {
        Attachment attachment;
        attachment.id = UuidGenerator::create();
        attachment.noteId = notes.at(i).id;
        attachment.filename = QStringLiteral("scan-%1.png").arg(i);
        attachment.mimeType = QStringLiteral("image/png");
        attachment.sizeBytes = bytes.size();
        attachment.createdAt = notes.at(i).createdAt;
        state->attachments()->insert(attachment);
        state->attachments()->saveFile(attachment.id, bytes);
    }
}

bool runBackupAndRestore(const Benchmark::Options &options)
{
    QTemporaryDir archives;
    const QString archive = archives.filePath(QStringLiteral("backup.zip"));
    ImportResult backup;
    {
        EmptyStore source;
        fillBackupStore(source.state());
        const auto runs = measure(options.repeats, [&] {
            backup = BackupService::exportBackup(archive, source.state()->store());
        });
        report(QStringLiteral("backup of 10,000 notes"), runs, BackupTargetMs,
               QStringLiteral("%1 notes, %2 MB, %3")
                   .arg(backup.imported)
                   .arg(QFileInfo(archive).size() / 1e6, 0, 'f', 1)
                   .arg(backup.error.isEmpty() ? QStringLiteral("ok") : backup.error));
    }
    if (!backup.error.isEmpty())
        return false;

    std::unique_ptr<EmptyStore> store;
    ImportResult restored;
    bool complete = true;
    const auto runs = measure(
        options.repeats,
        [&] {
            restored = BackupService::importBackup(archive, store->state()->store(),
                                                   ImportMode::SkipExisting);
        },
        [&] {
            if (store)
                complete = complete && everyNoteSearchable(store->state(), StoreSize);
            store.reset();
            store = std::make_unique<EmptyStore>();
        });
    complete = complete && everyNoteSearchable(store->state(), StoreSize);
    reportFilled(QStringLiteral("restore into an empty store"), runs, RestoreTargetMs,
                 QStringLiteral("%1 notebooks and notes, %2 errors")
                     .arg(restored.imported)
                     .arg(restored.errors),
                 complete);
    store.reset();
    return complete && restored.errors == 0;
}

bool runImport(const Benchmark::Options &options)
{
    QLoggingCategory::setFilterRules(
        QStringLiteral("notes.storage.info=false\nnotes.app.info=false\nzentaccount.*=false"));
    const bool joplin = runJoplinImport(options);
    const bool backup = runBackupAndRestore(options);
    return joplin && backup;
}

const Benchmark::Registration
    registration("import", "Joplin import of 10,000 notes; backup and restore of 10,000 notes",
                 runImport);

} // namespace
