// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * The files of the stores this process has open: each database file, with the files SQLite
 * keeps beside it ("-wal", "-shm", "-journal"). Nothing the program writes for the user (an
 * export, a backup, a PDF, a saved attachment) may go onto one of them: it would replace the
 * store under its open connection. Nor may an import or a restore read one as its archive:
 * opening and closing a file of the store in this process ends the locks SQLite holds on it.
 *
 * Database::open() names each store here and closing it takes it out again; a store opened
 * twice stays named until both have closed.
 */
namespace StoreFiles {

/// A store was opened at `databasePath`.
void opened(const QString &databasePath);
/// One opening of the store at `databasePath` was closed.
void closed(const QString &databasePath);

/**
 * Whether `path` is one of those files, or would be once written. An existing file is
 * compared as the file it is (its device and inode), so no link, hard or symbolic, and no
 * ".." leads past the check; a new one by the real folder it goes into and its name.
 */
bool holds(const QString &path);

/// Why nothing is written onto `path`, one of those files, in words for the user.
QString refusedTarget(const QString &path);
/// Why `path`, one of those files, is not read as an archive, in words for the user.
QString refusedSource(const QString &path);

} // namespace StoreFiles
