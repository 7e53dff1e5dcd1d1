// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

QT_BEGIN_NAMESPACE
class QFile;
class QSaveFile;
QT_END_NAMESPACE

/**
 * Finishes file writes so that a failure never passes for success. A file
 * that replaces another is written beside it and takes its place only once
 * every write, the flush and the sync to disk have worked; otherwise the old
 * file stays as it was. QSaveFile::commit() alone is not enough: it reports
 * success after a flush that failed (a full disk), and the empty or cut file
 * then replaces the good one.
 */
namespace FileCommit {

/**
 * Flushes `file`, syncs it to disk and commits it, checking each step. On failure the
 * new file is dropped, the target is left as it was and `errorText` says why.
 */
bool commit(QSaveFile &file, QString *errorText);

/// Writes `bytes` to `path` in one piece: the whole new file, or the old one untouched.
bool writeFile(const QString &path, const QByteArray &bytes, QString *errorText);

/**
 * Flushes and closes a file written in place (in a folder of the program's own, where no
 * older file needs keeping). False, with the reason in `errorText`, when any of its data
 * did not reach the file.
 */
bool close(QFile &file, QString *errorText);

} // namespace FileCommit
