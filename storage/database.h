// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

/**
 * The one SQLite connection through which all storage goes, and the schema's
 * migrations. The connection is registered under a name of its own (a fresh UUID), never
 * as Qt's default connection; a transaction around several repository writes takes
 * effect only when it is begun on db().
 */
class Database : public QObject
{
    Q_OBJECT

public:
    /// The schema version that runMigrations() brings every database to.
    static constexpr int SchemaVersion = 4;

    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    /**
     * Opens (creating when needed) the database file with write-ahead logging and
     * foreign keys enforced. Fails, with a critical log line that says why, when the path
     * is empty, the file cannot be opened, or the SQLite library has no FTS5 full-text
     * search, without which notes cannot be found.
     */
    bool open(const QString &path);

    /// Brings the schema to SchemaVersion; true when the database is there afterwards.
    bool runMigrations();

    QSqlDatabase db() const { return m_db; }

    /// Whether the file keeps its text as UTF-8 (as every database this program makes
    /// does), so that text read as bytes is UTF-8.
    bool isUtf8() const { return m_isUtf8; }

    /**
     * The SQLite connection beneath db(), for the reads that step through many rows
     * (RowCursor); null when statements may not be run on it directly. They may only when
     * Qt's driver runs on the very SQLite library this program is linked with, which open()
     * checks, and while setNativeReads() allows it.
     */
    sqlite3 *nativeHandle() const { return m_nativeReads ? m_native : nullptr; }
    /// Lets RowCursor run statements on nativeHandle() (the default) or makes it use Qt's
    /// driver: the results are the same, so this is for tests and for tracking down faults.
    void setNativeReads(bool allowed) { m_nativeReads = allowed; }

    /// Whether a transaction (or savepoint) is open on the connection, so that its writes
    /// are not committed yet; false where that cannot be told (nativeHandle() aside).
    bool isInTransaction() const;

    bool ensureSchemaVersion();
    /// The stored version, 0 for an empty database, -1 when it cannot be read.
    int currentVersion();
    bool setVersion(int version);

    /// Migration 1: every table, index, the full-text index and its triggers.
    bool createSchema();
    /// Migration 2: `notes` without a reference to `notebooks`; legacy default notebooks go.
    bool migrateToV2_DropNotebookFk();
    /// Migration 3: the full-text index holds the plain text of each body, not its JSON.
    bool migrateToV3_IndexPlainText();
    /// Migration 4: the full-text index holds the text of tables too; the note lists read
    /// their columns from one covering index.
    bool migrateToV4_IndexTableText();

signals:
    void migrationApplied(int version, const QString &description);
    void migrationError(int version, const QString &message);

private:
    bool hasFullTextSearch(QString *errorText);
    sqlite3 *sameLibraryHandle() const;

    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_isUtf8 = true;
    sqlite3 *m_native = nullptr;
    bool m_nativeReads = true;
};
