// SPDX-License-Identifier: MIT
// The schema of a new store, its version and the chain of migrations.
#include "storage/database.h"

#include "storage/databaseschemasql.h"
#include "storage/sqlsavepoint.h"
#include "storage/storagelog.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace DatabaseSchemaSql;

// Creates the one-column version table only when it is missing, so it can run on every start. A
// table made here has no rows until currentVersion adds one.
bool Database::ensureSchemaVersion()
{
    QSqlQuery query(m_db);
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                     "  version INTEGER NOT NULL DEFAULT 0)"));
}

// Returns -1 when the version cannot be read, which stops runMigrations. An empty table counts as
// version 0 and gets a row holding 0, so the UPDATE in setVersion has a row to change. The result
// of that insert is not checked.
int Database::currentVersion()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version LIMIT 1")))
        return -1;
    if (query.next())
        return query.value(0).toInt();
    query.finish();
    query.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"));
    return 0;
}

// Has no WHERE clause and sets every row of the table. currentVersion leaves exactly one row
// there.
bool Database::setVersion(int version)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
    query.addBindValue(version);
    return query.exec();
}

// Reports the version it found, not this program's, so a listener can show both.
void Database::refuseNewerVersion(int version)
{
    qCCritical(lcStorage).noquote()
        << "Database schema version" << version << "is newer than this program's" << SchemaVersion
        << "- the database is left unchanged";
    emit migrationError(version, QStringLiteral("Database made by a newer version"));
}

// Brings the store up to SchemaVersion one migration at a time. Each migration commits together
// with its version number, so a failure stops the chain at the last committed version.
bool Database::runMigrations()
{
    if (!ensureSchemaVersion()) {
        qCCritical(lcStorage) << "Failed to create schema_version table";
        return false;
    }
    const int version = currentVersion();
    if (version < 0)
        return false;
    // Made by a newer program: its tables may mean what this one does not know, and any
    // write of ours could spoil them. Left exactly as it is.
    if (version > SchemaVersion) {
        // Closing would merge the write-ahead log into the file.
        if (m_native)
            sqlite3_db_config(m_native, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // Reached only after checkpoint-on-close is turned off, so closing the connection leaves
        // the newer program's files as they were.
        refuseNewerVersion(version);
        return false;
    }

    // One entry per schema version. `run` is the member that does the work inside the transaction
    // opened below.
    struct Migration
    {
        int version;
        const char *logText;
        bool (Database::*run)();
        const char *description;
        const char *failure;
        bool withoutForeignKeys; ///< rebuilds a table that other tables refer to
    };
    // Listed in ascending version order, which is also the order they run. Each commit stores its
    // own version, so a later entry relies on the tables the earlier ones left.
    const Migration migrations[] = {
        {1, "Running migration 1: initial schema", &Database::createSchema, "initial schema",
         "Failed to create initial schema", false},
        {2, "Running migration 2: drop default notebook + FK on notes.notebook_id",
         &Database::migrateToV2_DropNotebookFk, "drop default notebook + FK",
         "Failed to drop notebook FK", true},
        {3, "Running migration 3: full-text index of the plain text of note bodies",
         &Database::migrateToV3_IndexPlainText, "plain-text search index",
         "Failed to index the plain text of note bodies", false},
        {4, "Running migration 4: full-text index of the text in tables, index of the note lists",
         &Database::migrateToV4_IndexTableText, "table text in the search index, note list index",
         "Failed to index the text in tables", false},
        {5, "Running migration 5: index of three-letter prefixes in the full-text index",
         &Database::migrateToV5_IndexThreeLetterPrefixes, "three-letter prefix index",
         "Failed to index three-letter prefixes", false},
        {6, "Running migration 6: what the sync service last confirmed of each note",
         &Database::migrateToV6_RecordSyncedState, "synced state of notes",
         "Failed to record the synced state of notes", false},
        {7, "Running migration 7: the to-dos of note bodies kept for the to-do list",
         &Database::migrateToV7_KeepTodos, "to-do store",
         "Failed to keep the to-dos of note bodies", false},
    };
    for (const Migration &migration : migrations) {
        // Skips every migration already applied. For example, a stored version of 4 skips entries
        // 1 to 4 and runs 5, 6 and 7.
        if (version >= migration.version)
            continue;
        qCInfo(lcStorage) << migration.logText;

        // The migration and the version it reaches are one transaction: a process killed
        // half-way leaves the database as it was before, and the migration runs again on
        // the next start. (Each migration's own unit of work joins this transaction.)
        // Foreign keys can only be switched off outside a transaction.
        QSqlQuery pragma(m_db);
        if (migration.withoutForeignKeys)
            pragma.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        const auto restoreForeignKeys = [&] {
            if (migration.withoutForeignKeys)
                pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        };
        if (!m_db.transaction()) {
            qCCritical(lcStorage).noquote() << "Migration" << migration.version
                                            << "could not begin:" << m_db.lastError().text();
            restoreForeignKeys();
            emit migrationError(migration.version, QString::fromLatin1(migration.failure));
            return false;
        }
        // Rolling back the whole transaction also undoes the migration's own savepoint work,
        // whatever state that savepoint is in.
        if (!(this->*migration.run)()) {
            m_db.rollback();
            restoreForeignKeys();
            emit migrationError(migration.version, QString::fromLatin1(migration.failure));
            return false;
        }
        // The migration's work and its version go or stay together, so the next start runs this
        // migration again from the old version.
        if (!setVersion(migration.version)) {
            qCCritical(lcStorage).noquote()
                << "Migration" << migration.version << "could not store its version";
            m_db.rollback();
            restoreForeignKeys();
            return false;
        }
        // After a failed commit the explicit rollback returns the connection to a state with no
        // open transaction before the next start.
        if (!m_db.commit()) {
            qCCritical(lcStorage).noquote()
                << "Migration" << migration.version << "commit failed:" << m_db.lastError().text();
            m_db.rollback();
            restoreForeignKeys();
            emit migrationError(migration.version, QString::fromLatin1(migration.failure));
            return false;
        }
        restoreForeignKeys();
        emit migrationApplied(migration.version, QString::fromLatin1(migration.description));
    }

    qCInfo(lcStorage) << "Database at version" << SchemaVersion;
    return true;
}

// Builds the first schema. The one null entry in SchemaStatements marks where `notes` and
// everything tied to it are inserted, so the tables that refer to notes(id) are created after it.
// Its full-text table reads `notes` as external content through the JSON triggers, which migration
// 3 later replaces.
bool Database::createSchema()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_1"));
    if (!unit.isActive())
        return false;

    std::vector<QString> statements;
    for (const char *statement : SchemaStatements) {
        if (statement) {
            statements.push_back(QString::fromLatin1(statement));
            continue;
        }
        // The placeholder becomes "IF NOT EXISTS notes", so the shared template yields CREATE
        // TABLE IF NOT EXISTS notes (...).
        statements.push_back(
            QString::fromLatin1(NotesTableSql).arg(QStringLiteral("IF NOT EXISTS notes")));
        for (const auto &index : NotesIndexes)
            statements.push_back(QString::fromLatin1(index.second));
        statements.push_back(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING "
                                            "fts5(body, content='notes', content_rowid='rowid')"));
        for (const auto &trigger : JsonIndexTriggers)
            statements.push_back(QString::fromLatin1(trigger.second));
    }

    QSqlQuery query(m_db);
    for (const QString &statement : statements) {
        // Stops at the first failing statement. runMigrations then rolls back its transaction,
        // which takes every statement run here with it.
        if (!query.exec(statement)) {
            qCCritical(lcStorage).noquote()
                << "Schema creation failed:" << query.lastError().text();
            return false;
        }
    }
    // Releasing the savepoint only folds its work into the outer transaction. Nothing is stored
    // until runMigrations commits.
    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "Schema creation failed:" << unit.lastError().text();
        return false;
    }
    return true;
}
