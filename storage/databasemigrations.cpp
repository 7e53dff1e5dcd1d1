// SPDX-License-Identifier: MIT
// The migrations that bring a store made by an older program up to the current schema.
#include "storage/database.h"

#include "storage/bodytext.h"
#include "storage/databaseschemasql.h"
#include "storage/note.h"
#include "storage/sqlsavepoint.h"
#include "storage/storagelog.h"
#include "storage/todowriter.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

using namespace DatabaseSchemaSql;

bool Database::migrateToV2_DropNotebookFk()
{
    // Inside runMigrations' transaction the two pragmas change nothing: it switches the
    // foreign keys off around it.
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    SqlSavepoint unit(m_db, QStringLiteral("migration_2"));
    if (!unit.isActive()) {
        query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        return false;
    }

    std::vector<Step> steps;
    steps.push_back({"create notes_new", QString::fromLatin1(NotesTableSql).arg("notes_new")});
    // A notebook id of NULL (older schemas allowed it while the column referred to
    // `notebooks`) means no notebook, like the legacy default notebooks.
    steps.push_back(
        {"copy notes", QStringLiteral("INSERT INTO notes_new (%1) SELECT id, "
                                      "CASE WHEN notebook_id IS NULL OR notebook_id IN "
                                      "(SELECT id FROM notebooks WHERE is_default = 1) "
                                      "THEN '' ELSE notebook_id END, "
                                      "body, created_at, updated_at, modified_at, deleted_at, "
                                      "version, op_version, sync_status, is_sample, owner_id, "
                                      "is_shared, permission FROM notes")
                           .arg(QLatin1String(NotesColumns))});
    steps.push_back({"drop trigger ai", QStringLiteral("DROP TRIGGER IF EXISTS notes_ai")});
    steps.push_back({"drop trigger ad", QStringLiteral("DROP TRIGGER IF EXISTS notes_ad")});
    steps.push_back({"drop trigger au", QStringLiteral("DROP TRIGGER IF EXISTS notes_au")});
    steps.push_back({"drop notes", QStringLiteral("DROP TABLE notes")});
    steps.push_back({"rename notes_new", QStringLiteral("ALTER TABLE notes_new RENAME TO notes")});
    for (const auto &index : NotesIndexes)
        steps.push_back({index.first, QString::fromLatin1(index.second)});
    for (const auto &trigger : JsonIndexTriggers)
        steps.push_back({trigger.first, QString::fromLatin1(trigger.second)});
    steps.push_back(
        {"fts rebuild", QStringLiteral("INSERT INTO notes_fts(notes_fts) VALUES('rebuild')")});
    steps.push_back(
        {"delete default", QStringLiteral("DELETE FROM notebooks WHERE is_default = 1")});

    for (const Step &step : steps) {
        if (!query.exec(step.sql)) {
            qCCritical(lcStorage).noquote()
                << "migrateToV2" << step.label << query.lastError().text();
            query.finish();
            unit.rollback();
            query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
            return false;
        }
    }
    query.finish();
    const bool committed = unit.release();
    query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return committed;
}

bool Database::migrateToV3_IndexPlainText()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_3"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV3" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    std::vector<Step> steps;
    steps.push_back({"drop trigger ai", QStringLiteral("DROP TRIGGER IF EXISTS notes_ai")});
    steps.push_back({"drop trigger ad", QStringLiteral("DROP TRIGGER IF EXISTS notes_ad")});
    steps.push_back({"drop trigger au", QStringLiteral("DROP TRIGGER IF EXISTS notes_au")});
    steps.push_back({"drop fts", QStringLiteral("DROP TABLE IF EXISTS notes_fts")});
    // Left by an earlier run whose version was never stored: built again from the notes.
    steps.push_back({"drop summaries", QStringLiteral("DROP TABLE IF EXISTS note_summaries")});
    for (const auto &statement : PlainTextIndex)
        steps.push_back({statement.first, QString::fromLatin1(statement.second)});
    for (const Step &step : steps) {
        if (!query.exec(step.sql))
            return fail(step.label, query);
    }

    // Index every note again, in the trash too, from the plain text of its body.
    QSqlQuery text(m_db);
    QSqlQuery summary(m_db);
    if (!text.prepare(QStringLiteral("INSERT INTO notes_fts(rowid, body) VALUES (?, ?)")))
        return fail("fill fts", text);
    if (!summary.prepare(QStringLiteral("INSERT INTO note_summaries (note_rowid, title, preview) "
                                        "VALUES (?, ?, ?)")))
        return fail("fill summaries", summary);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, body FROM notes")))
        return fail("fill fts", query);
    while (query.next()) {
        const BodyText::Summary views = BodyText::summarize(query.value(1).toString());
        text.bindValue(0, query.value(0));
        text.bindValue(1, views.plainText);
        if (!text.exec())
            return fail("fill fts", text);
        summary.bindValue(0, query.value(0));
        summary.bindValue(1, views.title);
        summary.bindValue(2, views.preview);
        if (!summary.exec())
            return fail("fill summaries", summary);
    }
    if (query.lastError().isValid())
        return fail("fill fts", query);
    query.finish();
    text.finish();
    summary.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV3 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV4_IndexTableText()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_4"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV4" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    for (const auto &statement : SummaryListIndexes) {
        if (!query.exec(QString::fromLatin1(statement.second)))
            return fail(statement.first, query);
    }

    // Only a body that may hold a table (BodyText::mayHoldTable(), here in SQL) has other
    // search text than the plain text indexed so far. Notes whose views went missing,
    // because something else wrote their body, are indexed again on the way.
    std::vector<qint64> rowIds;
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT notes.rowid FROM notes LEFT JOIN note_summaries "
                           "ON note_summaries.note_rowid = notes.rowid "
                           "WHERE note_summaries.note_rowid IS NULL "
                           "OR instr(notes.body, 'table') > 0 OR instr(notes.body, '\\u') > 0")))
        return fail("find tables", query);
    while (query.next())
        rowIds.push_back(query.value(0).toLongLong());
    if (query.lastError().isValid())
        return fail("find tables", query);
    query.finish();

    QSqlQuery body(m_db);
    QSqlQuery text(m_db);
    QSqlQuery summary(m_db);
    body.setForwardOnly(true);
    if (!body.prepare(QStringLiteral("SELECT body FROM notes WHERE rowid = ?")))
        return fail("read body", body);
    if (!text.prepare(QStringLiteral("INSERT OR REPLACE INTO notes_fts(rowid, body) "
                                     "VALUES (?, ?)")))
        return fail("index text", text);
    if (!summary.prepare(QStringLiteral("INSERT OR REPLACE INTO note_summaries "
                                        "(note_rowid, title, preview) VALUES (?, ?, ?)")))
        return fail("index summary", summary);
    for (const qint64 rowId : rowIds) {
        body.bindValue(0, rowId);
        if (!body.exec())
            return fail("read body", body);
        if (!body.next())
            continue;
        const BodyText::Summary views = BodyText::summarize(body.value(0).toString());
        body.finish();
        text.bindValue(0, rowId);
        text.bindValue(1, views.searchText);
        if (!text.exec())
            return fail("index text", text);
        summary.bindValue(0, rowId);
        summary.bindValue(1, views.title);
        summary.bindValue(2, views.preview);
        if (!summary.exec())
            return fail("index summary", summary);
    }
    body.finish();
    text.finish();
    summary.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV4 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV5_IndexThreeLetterPrefixes()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_5"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV5" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    // The index options are fixed when the index is made: a new one takes the text of the
    // old one, which goes. The triggers that name the index are made again after it.
    const std::vector<Step> before = {
        {"drop trigger ad", QStringLiteral("DROP TRIGGER IF EXISTS notes_ad")},
        {"drop trigger au", QStringLiteral("DROP TRIGGER IF EXISTS notes_au")},
        {"drop old fts", QStringLiteral("DROP TABLE IF EXISTS notes_fts_old")},
        {"rename fts", QStringLiteral("ALTER TABLE notes_fts RENAME TO notes_fts_old")},
        {"create fts", QString::fromLatin1(ThreeLetterPrefixIndex)},
    };
    for (const Step &step : before) {
        if (!query.exec(step.sql))
            return fail(step.label, query);
    }

    // Copied in slices of row ids, with the progress after each.
    qint64 first = 0;
    qint64 last = -1;
    if (!query.exec(QStringLiteral("SELECT min(rowid), max(rowid) FROM notes_fts_old")))
        return fail("range", query);
    if (query.next() && !query.isNull(0)) {
        first = query.value(0).toLongLong();
        last = query.value(1).toLongLong();
    }
    query.finish();
    QSqlQuery copy(m_db);
    if (!copy.prepare(QStringLiteral("INSERT INTO notes_fts(rowid, body) SELECT rowid, body "
                                     "FROM notes_fts_old WHERE rowid BETWEEN ? AND ?")))
        return fail("copy", copy);
    constexpr qint64 RowIdsPerSlice = 2000;
    const qint64 slices = last < first ? 0 : (last - first) / RowIdsPerSlice + 1;
    for (qint64 slice = 0; slice < slices; ++slice) {
        copy.bindValue(0, first + slice * RowIdsPerSlice);
        copy.bindValue(1, first + (slice + 1) * RowIdsPerSlice - 1);
        if (!copy.exec())
            return fail("copy", copy);
        emit migrationProgress(5, int(slice + 1), int(slices));
    }
    copy.finish();

    const auto plainTextStep = [](const char *label) {
        for (const auto &step : PlainTextIndex) {
            if (qstrcmp(step.first, label) == 0)
                return Step{label, QString::fromLatin1(step.second)};
        }
        return Step{label, QString()};
    };
    const std::vector<Step> after = {
        {"drop old fts", QStringLiteral("DROP TABLE notes_fts_old")},
        plainTextStep("trigger ad"),
        plainTextStep("trigger au"),
    };
    for (const Step &step : after) {
        if (!query.exec(step.sql))
            return fail(step.label, query);
    }
    query.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV5 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV6_RecordSyncedState()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_6"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV6" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    // Added only where missing: a run of this migration on its own may have added them.
    QStringList present;
    if (!query.exec(QStringLiteral("PRAGMA table_info(notes)")))
        return fail("columns", query);
    while (query.next())
        present << query.value(1).toString();
    query.finish();
    const std::vector<Step> columns = {
        {"add synced_body_hash", QStringLiteral("synced_body_hash TEXT")},
        {"add synced_notebook_id", QStringLiteral("synced_notebook_id TEXT")},
        {"add synced_in_trash", QStringLiteral("synced_in_trash INTEGER")},
    };
    for (const Step &column : columns) {
        if (present.contains(column.sql.section(QLatin1Char(' '), 0, 0)))
            continue;
        if (!query.exec(QStringLiteral("ALTER TABLE notes ADD COLUMN ") + column.sql))
            return fail(column.label, query);
    }

    // A synced note holds what the sync service confirmed: its own text, notebook and
    // trash state. A pending note still at the version the service confirmed (every save
    // of its text raises the version) has only been moved, trashed or restored since: its
    // text is the confirmed one, while its notebook and trash state count as changed here,
    // since which of them changed is not known. Any other pending note may have a changed
    // text: it stays without, and a pull meets it as it always did (a text that differs
    // from the service's is kept as a note of its own).
    std::vector<qint64> rowIds;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid FROM notes WHERE sync_status = 'synced' OR "
                                   "(op_version > 0 AND version = op_version)")))
        return fail("find synced", query);
    while (query.next())
        rowIds.push_back(query.value(0).toLongLong());
    if (query.lastError().isValid())
        return fail("find synced", query);
    query.finish();

    QSqlQuery read(m_db);
    QSqlQuery write(m_db);
    read.setForwardOnly(true);
    if (!read.prepare(QStringLiteral("SELECT body, notebook_id, deleted_at IS NOT NULL, "
                                     "sync_status = 'synced' FROM notes WHERE rowid = ?")))
        return fail("read state", read);
    if (!write.prepare(QStringLiteral("UPDATE notes SET synced_body_hash = ?, "
                                      "synced_notebook_id = ?, synced_in_trash = ? "
                                      "WHERE rowid = ?")))
        return fail("record state", write);
    constexpr size_t RowsPerStep = 2000;
    const int steps = int((rowIds.size() + RowsPerStep - 1) / RowsPerStep);
    for (size_t i = 0; i < rowIds.size(); ++i) {
        read.bindValue(0, rowIds[i]);
        if (!read.exec())
            return fail("read state", read);
        if (!read.next())
            continue;
        const QString body = read.value(0).toString();
        const QString notebookId = read.value(1).isNull() ? QString() : read.value(1).toString();
        const int inTrash = read.value(2).toInt() != 0 ? 1 : 0;
        const bool synced = read.value(3).toInt() != 0;
        read.finish();
        write.bindValue(0, Note::bodyHash(body));
        if (synced) {
            write.bindValue(1, notebookId.isNull() ? QStringLiteral("") : notebookId);
            write.bindValue(2, inTrash);
        } else {
            // No notebook has the id "..": the note's own counts as changed here, and so
            // does its trash state.
            write.bindValue(1, QStringLiteral(".."));
            write.bindValue(2, 1 - inTrash);
        }
        write.bindValue(3, rowIds[i]);
        if (!write.exec())
            return fail("record state", write);
        if ((i + 1) % RowsPerStep == 0 || i + 1 == rowIds.size())
            emit migrationProgress(6, int(i / RowsPerStep) + 1, steps);
    }
    read.finish();
    write.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV6 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV7_KeepTodos()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_7"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QString &errorText) {
        qCCritical(lcStorage).noquote() << "migrateToV7" << label << errorText;
        query.finish();
        unit.rollback();
        return false;
    };

    for (const auto &statement : TodoStoreSchema) {
        if (!query.exec(QString::fromLatin1(statement.second)))
            return fail(statement.first, query.lastError().text());
    }
    // Left by an earlier run whose version was never stored: written again from the notes.
    for (const char *table : {"note_todos", "note_todo_scans"}) {
        if (!query.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            return fail("clear", query.lastError().text());
    }

    int total = 0;
    if (!query.exec(QStringLiteral("SELECT count(*) FROM notes")))
        return fail("count", query.lastError().text());
    if (query.next())
        total = query.value(0).toInt();
    query.finish();

    // Every note, the trash too: a note restored from the trash keeps its body.
    constexpr int NotesPerStep = 1000;
    const int steps = (total + NotesPerStep - 1) / NotesPerStep;
    TodoWriter todos(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, body FROM notes")))
        return fail("read bodies", query.lastError().text());
    int done = 0;
    while (query.next()) {
        QString errorText;
        if (!todos.write(query.value(0).toLongLong(), query.value(1).toString(), &errorText))
            return fail("write todos", errorText);
        if (++done % NotesPerStep == 0)
            emit migrationProgress(7, done / NotesPerStep, steps);
    }
    if (query.lastError().isValid())
        return fail("read bodies", query.lastError().text());
    query.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV7 commit" << unit.lastError().text();
        return false;
    }
    return true;
}
