// SPDX-License-Identifier: MIT
#include "editor/attachmenttempfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <unistd.h>

namespace {

const QLatin1String FolderName("zentrio-notes");
// Qt has separate owner and user flags, so both sets are listed; together they are mode 0700.
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// Rejects names that would point at the folder itself or its parent.
bool isPlainComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

QString AttachmentTempFolder::root()
{
    // The runtime location is preferred; the cache location is used only where there is none.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty() || !QDir().mkpath(base))
        return QString();
    const QString path = QDir(base).filePath(FolderName);
    return ensurePrivateFolder(path) ? path : QString();
}

QString AttachmentTempFolder::filePath(const QString &id, const QString &fileName)
{
    const QString folderName = baseName(id);
    const QString name = baseName(fileName);
    // Names are checked before root() runs, so a bad name makes no folders.
    if (!isPlainComponent(folderName) || !isPlainComponent(name))
        return QString();
    const QString base = root();
    if (base.isEmpty())
        return QString();
    const QString folder = QDir(base).filePath(folderName);
    if (!ensurePrivateFolder(folder))
        return QString();
    return QDir(folder).filePath(name);
}

QString AttachmentTempFolder::baseName(const QString &name)
{
    // With no slash lastIndexOf gives -1 and the whole name is kept; "a/b.txt" gives "b.txt",
    // "dir/" gives an empty name.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

bool AttachmentTempFolder::ensurePrivateFolder(const QString &path)
{
    QFileInfo info(path);
    // exists() follows links, so a dangling link reads as missing; the isSymLink test keeps it
    // from being treated as absent, and it is refused below.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkdir(path, OwnerOnly))
            return false;
        // QFileInfo caches what it read, so it must be refreshed after mkdir.
        info.refresh();
    }
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::geteuid()) {
        qWarning().noquote() << "AttachmentTempFolder: refusing folder" << path;
        return false;
    }
    // Only extra bits are removed: a folder with more than 0700 is narrowed, one with fewer is
    // left as it is.
    if ((info.permissions() & ~OwnerOnly).toInt() != 0)
        return QFile::setPermissions(path, OwnerOnly);
    return true;
}
