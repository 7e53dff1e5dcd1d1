// SPDX-License-Identifier: MIT
#include "runtimefolder.h"

#include "applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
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

QString RuntimeFolder::fallbackPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) {
        qCWarning(lcApp, "RuntimeFolder: no cache location to hold a private folder");
        return QString();
    }
    const QString folder = QDir(cache).filePath(QString::fromLatin1(FallbackFolderName));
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
