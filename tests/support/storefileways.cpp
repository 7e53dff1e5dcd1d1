// SPDX-License-Identifier: MIT
#include "tests/support/storefileways.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace NotesTest {

// Turns the name of a way to reach an open store's files into a path, and records the state of
// those files. storeFileWays gives the names as data rows. storeFilePath builds one path, making
// the link or the "through" folder it needs. storeFilesState reads the database and its three side
// files so that a test can compare the text from before and after it acts on that path. Both link
// ways use one link path in `folder`, so each call replaces the link that the call before it made.
QStringList storeFileWays()
{
    return {QStringLiteral("database file"), QStringLiteral("write-ahead log"),
            QStringLiteral("shared memory"), QStringLiteral("journal, not there"),
            QStringLiteral("symbolic link"), QStringLiteral("through .."),
            QStringLiteral("hard link")};
}

QString storeFilePath(const QString &way, const QString &databasePath, const QString &folder)
{
    const QFileInfo database(databasePath);
    if (way == QLatin1String("database file"))
        return databasePath;
    if (way == QLatin1String("write-ahead log"))
        return databasePath + QStringLiteral("-wal");
    if (way == QLatin1String("shared memory"))
        return databasePath + QStringLiteral("-shm");
    if (way == QLatin1String("journal, not there"))
        return databasePath + QStringLiteral("-journal");
    if (way == QLatin1String("through ..")) {
        // The path goes down into a subfolder made beside the database and back out, so it names
        // the database file without spelling its usual path; it is empty when the subfolder cannot
        // be made.
        const QString through = database.absolutePath() + QStringLiteral("/through");
        return QDir().mkpath(through) ? through + QStringLiteral("/../") + database.fileName()
                                      : QString();
    }
    const QString link = folder + QStringLiteral("/store-link.db");
    // Removed first because both link calls fail when the link path already exists; this runs for
    // unknown ways too.
    QFile::remove(link);
    if (way == QLatin1String("symbolic link"))
        return QFile::link(database.absoluteFilePath(), link) ? link : QString();
    if (way == QLatin1String("hard link")) {
        // link(2) makes the hard link and returns 0 on success; it works only within one file
        // system.
        return ::link(QFile::encodeName(database.absoluteFilePath()).constData(),
                      QFile::encodeName(link).constData()) == 0
                   ? link
                   : QString();
    }
    return QString();
}

QString storeFilesState(const QString &databasePath)
{
    QStringList files;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = databasePath + QLatin1String(suffix);
        struct stat status = {};
        // lstat describes a symbolic link itself, not its target; a file that is not there is
        // written as "<path>: none".
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
            files << path + QStringLiteral(": none");
            continue;
        }
        // Device and inode show whether a file was replaced, not just changed, e.g. "/d/n.db-wal:
        // 2049:1234, 4152 bytes".
        files << QStringLiteral("%1: %2:%3, %4 bytes")
                     .arg(path)
                     .arg(quint64(status.st_dev))
                     .arg(quint64(status.st_ino))
                     .arg(qint64(status.st_size));
    }
    return files.join(QLatin1Char('\n'));
}

} // namespace NotesTest
