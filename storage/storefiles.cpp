// SPDX-License-Identifier: MIT
#include "storage/storefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <sys/stat.h>

namespace {

// The suffixes of the files SQLite keeps beside a database file.
const char *const SideFiles[] = {"", "-wal", "-shm", "-journal"};

QMutex mutex;
// Open stores by database path (as opened), with how often each is open.
QHash<QString, int> openStores;

/// The device and inode of the file at `path`, following links; false when there is none.
bool identity(const QString &path, dev_t *device, ino_t *inode)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *device = status.st_dev;
    *inode = status.st_ino;
    return true;
}

/// The real folder of `path` and its name in it; an empty folder when it does not exist.
QString realLocation(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + file.fileName();
}

} // namespace

void StoreFiles::opened(const QString &databasePath)
{
    const QMutexLocker locker(&mutex);
    ++openStores[databasePath];
}

void StoreFiles::closed(const QString &databasePath)
{
    const QMutexLocker locker(&mutex);
    const auto found = openStores.find(databasePath);
    if (found != openStores.end() && --found.value() <= 0)
        openStores.erase(found);
}

bool StoreFiles::holds(const QString &path)
{
    if (path.isEmpty())
        return false;
    QStringList stores;
    {
        const QMutexLocker locker(&mutex);
        stores = openStores.keys();
    }
    dev_t device = 0;
    ino_t inode = 0;
    const bool exists = identity(path, &device, &inode);
    // A link that leads nowhere yet is written through, to where it leads.
    const QFileInfo file(path);
    const QString target = file.isSymLink() ? file.symLinkTarget() : path;
    const QString location = realLocation(target);
    for (const QString &store : std::as_const(stores)) {
        for (const char *suffix : SideFiles) {
            const QString storeFile = store + QLatin1String(suffix);
            dev_t storeDevice = 0;
            ino_t storeInode = 0;
            if (exists && identity(storeFile, &storeDevice, &storeInode) && storeDevice == device &&
                storeInode == inode)
                return true;
            if (!location.isEmpty() && realLocation(storeFile) == location)
                return true;
        }
    }
    return false;
}

QString StoreFiles::refusedTarget(const QString &path)
{
    return QStringLiteral("%1 is a file of the notes store in use; saving over it would destroy "
                          "the notes. Choose another file.")
        .arg(QDir::toNativeSeparators(path));
}

QString StoreFiles::refusedSource(const QString &path)
{
    return QStringLiteral("%1 is a file of the notes store in use, not an archive. Choose "
                          "another file.")
        .arg(QDir::toNativeSeparators(path));
}
