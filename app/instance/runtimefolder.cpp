// SPDX-License-Identifier: MIT
#include "app/instance/runtimefolder.h"

#include "app/log/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

QString RuntimeFolder::path()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (QFileInfo(runtime).isAbsolute() && isPrivate(runtime))
            return QDir::cleanPath(runtime);
        qCWarning(lcApp,
                  "RuntimeFolder: XDG_RUNTIME_DIR %s is not a private folder of this "
                  "user; using a folder of our own",
                  qPrintable(runtime));
    }
    return fallbackPath();
}

bool RuntimeFolder::isPrivate(const QString &path, bool allowLink)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    const int result =
        allowLink ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (result != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString RuntimeFolder::socketPath(const QString &name)
{
    const QString folder = path();
    if (folder.isEmpty())
        return QString();
    const QString socket = QDir(folder).filePath(name);
    if (QFile::encodeName(socket).size() <= maximumSocketPathLength())
        return socket;
    // A socket address holds little more than a hundred bytes: a longer path could neither
    // be listened on nor connected to, and every process would run as if it were alone.
    return shortPath(name);
}

int RuntimeFolder::maximumSocketPathLength()
{
    // The address holds the path and its terminating zero byte, and Qt's local server (6.4)
    // refuses a path that fills the address to its last byte.
    return int(sizeof(sockaddr_un::sun_path)) - 2;
}

QString RuntimeFolder::shortPath(const QString &name)
{
    const QString folderName =
        QString::fromLatin1(ShortFolderPrefix) + QString::number(::geteuid());
    // The first parent that makes the path short enough, whether or not its folder can be
    // used: every process of this user with the same environment picks the same one.
    for (const QString &parent : {QDir::tempPath(), QString::fromLatin1(SystemTemporaryFolder)}) {
        const QString socket = QDir(QDir(parent).filePath(folderName)).filePath(name);
        if (!QFileInfo(parent).isAbsolute() ||
            QFile::encodeName(socket).size() > maximumSocketPathLength())
            continue;
        const QString folder = privateFolder(parent, folderName);
        return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    }
    qCWarning(lcApp, "RuntimeFolder: no private folder with a path short enough for socket %s",
              qPrintable(name));
    return QString();
}

QString RuntimeFolder::fallbackPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) {
        qCWarning(lcApp, "RuntimeFolder: no cache location to hold a private folder");
        return QString();
    }
    return privateFolder(cache, QString::fromLatin1(FallbackFolderName));
}

QString RuntimeFolder::privateFolder(const QString &parent, const QString &name)
{
    const QString folder = QDir(parent).filePath(name);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

    // A folder made now is private from the start. One that was there already must be a
    // real folder of ours (never a link someone left to lead us elsewhere); only then are
    // wider permissions narrowed.
    if (!QDir().mkdir(folder, ownerOnly)) {
        struct stat info = {};
        const bool ours = ::lstat(QFile::encodeName(folder).constData(), &info) == 0 &&
                          S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
        if (ours && !isPrivate(folder, false))
            QFile::setPermissions(folder, ownerOnly);
    }
    if (!isPrivate(folder, false)) {
        qCWarning(lcApp, "RuntimeFolder: %s is not a private folder of this user",
                  qPrintable(folder));
        return QString();
    }
    return folder;
}
