// SPDX-License-Identifier: MIT
#include "notestore.h"

#include "notecorpus.h"

#include "database.h"
#include "notebook.h"
#include "notebookrepository.h"
#include "noterepository.h"
#include "uuidgenerator.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStringList>

namespace Benchmark {

FilledStore fillStore(Database &database, int count, NoteCorpus &corpus, const StoreShape &shape)
{
    NotebookRepository notebooks(&database);
    NoteRepository notes(&database);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FilledStore filled;
    QStringList notebookIds;
    for (int i = 0; i < 24; ++i) {
        Notebook notebook;
        notebook.id = UuidGenerator::create();
        notebook.name = corpus.wordAtRank(300 + i * 7);
        notebook.createdAt = notebook.updatedAt = now.addDays(-1200);
        notebooks.insert(notebook);
        notebookIds << notebook.id;
        filled.notebookNames.insert(notebook.id, notebook.name);
    }

    QRandomGenerator random(shape.seed);
    QDateTime lastUpdate;
    database.db().transaction();
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.notebookId =
            random.bounded(3) == 0 ? QStringLiteral("") : notebookIds.at(random.bounded(24));
        note.body = corpus.body();
        note.createdAt = now.addSecs(-qint64(random.bounded(3 * 365 * 86400)));
        note.updatedAt = note.createdAt.addSecs(random.bounded(86400 * 30));
        note.modifiedAt = note.updatedAt;
        note.syncStatus = random.bounded(10) == 0 ? SyncStatus::Pending : SyncStatus::Synced;
        if (shape.sharedOneIn > 0)
            note.isShared = random.bounded(shape.sharedOneIn) == 0;
        if (shape.trashOneIn > 0 && random.bounded(shape.trashOneIn) == 0)
            note.deletedAt = note.updatedAt.addDays(1);
        notes.insert(note);
        if (!note.deletedAt && (lastUpdate.isNull() || note.updatedAt > lastUpdate)) {
            lastUpdate = note.updatedAt;
            filled.lastNoteId = note.id;
        }
    }
    database.db().commit();
    return filled;
}

} // namespace Benchmark
