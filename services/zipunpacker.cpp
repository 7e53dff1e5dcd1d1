// SPDX-License-Identifier: MIT
#include "zipunpacker.h"

#include "archivelimits.h"
#include "archiveprogram.h"
#include "ziplisting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

ZipUnpacker::Outcome ZipUnpacker::unpack(const QString &archivePath, const QString &folder,
                                         int timeoutMs)
{
    Outcome outcome;
    ZipListing listing;
    if (!listing.read(archivePath, &outcome.reason) || !listing.isSafeToUnpack(&outcome.reason))
        return outcome;

    const ArchiveProgram::Outcome run = ArchiveProgram::run(
        QStringLiteral("unzip"), {QStringLiteral("-o"), archivePath, QStringLiteral("-d"), folder},
        QString(), timeoutMs);
    if (!run.succeeded) {
        outcome.exitedWithError = run.exitedWithError;
        outcome.reason = run.reason;
        return outcome;
    }

    QString offending;
    if (!holdsOnlyPlainFiles(folder, &offending)) {
        outcome.reason =
            QStringLiteral("the archive holds a link, which is not unpacked: %1").arg(offending);
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

QByteArray ZipUnpacker::readFile(const QString &folder, const QString &name)
{
    const QString path = filePath(folder, name);
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString ZipUnpacker::filePath(const QString &folder, const QString &name)
{
    if (!ArchiveLimits::isInsideFolder(name))
        return QString();
    const QFileInfo info(folder + QLatin1Char('/') + name);
    if (info.isSymLink() || !info.isFile() || info.size() == 0)
        return QString();
    // No part of the way there may be a link either.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !info.canonicalFilePath().startsWith(root + QLatin1Char('/')))
        return QString();
    return info.filePath();
}

bool ZipUnpacker::holdsOnlyPlainFiles(const QString &folder, QString *offending)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || (!info.isFile() && !info.isDir())) {
            *offending = QDir(folder).relativeFilePath(info.filePath());
            return false;
        }
    }
    return true;
}
