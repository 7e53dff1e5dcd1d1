// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace NotesTest {

/**
 * The ways a test names a file of an open store, as the rows of a table: the database file,
 * its write-ahead log, its shared memory, its journal (not there), a symbolic link to the
 * database file, a way to it through "..", and a hard link to it.
 */
QStringList storeFileWays();

/**
 * The path that `way` names for the store at `databasePath`, its links made in `folder` (on
 * the same file system). Empty when it cannot be made.
 */
QString storeFilePath(const QString &way, const QString &databasePath, const QString &folder);

/// The files of the store at `databasePath` as they are: which are there, which files they
/// are (device and inode), and their sizes. Equal before and after when nothing touched them.
QString storeFilesState(const QString &databasePath);

} // namespace NotesTest
