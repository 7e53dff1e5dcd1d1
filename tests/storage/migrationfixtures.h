// SPDX-License-Identifier: MIT
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;
class NoteRepository;

/// Databases as earlier programs left them, and what the migration tests look at in them.
namespace StorageTest::Migrations {

/// Runs the statements in order; false (with a warning) at the first that fails.
bool run(const QSqlDatabase &db, const QStringList &statements);
/// The first column of the first row, or an invalid value.
QVariant scalar(const QSqlDatabase &db, const QString &sql);
/// The titles of the notes a search finds, sorted.
QStringList searchTitles(NoteRepository &notes, const QString &text);
/// Every table, index, trigger and view with the statement that made it.
QStringList schemaOf(const QSqlDatabase &db);
/// The names of the schema's entries of one type ("table", "index", "trigger", "view"),
/// SQLite's own left out, sorted.
QStringList schemaNames(const QSqlDatabase &db, const QString &type);

/**
 * A database as the first released version left it: `notes` refers to `notebooks`, notes
 * live in a default notebook, and the full-text index holds the raw JSON.
 */
extern const QStringList LegacyVersion1;

/**
 * Three notes (one with a table, one in the trash) for the first schema: what the user sees
 * of them must come through every migration.
 */
extern const QStringList SeedNotes;

/// Writes a database at `path` as the first released version left it, then runs the
/// `extra` statements on it, and closes it; false when any step fails.
bool writeLegacyVersion1(const QString &path, const QStringList &extra = {});

/// Opens a new database at `path` and gives it the first schema (migration 1) at version 0;
/// false when any step fails.
bool openWithFirstSchema(Database &database, const QString &path);

/// Checks that the notes of SeedNotes came through whole and are found by what they say.
void verifySeedNotes(Database &database);

} // namespace StorageTest::Migrations
