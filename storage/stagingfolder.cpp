// SPDX-License-Identifier: MIT
#include "storage/stagingfolder.h"

#include "storage/platform.h"
#include "storage/storagelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// QTemporaryDir replaces the trailing XXXXXX with random characters and makes the folder; root()
// runs first so that the staging folder exists to hold it.
StagingFolder::StagingFolder(const QString &purpose)
    : m_dir(root() + QLatin1Char('/') + purpose + QStringLiteral("-XXXXXX"))
{}

QString StagingFolder::root()
{
    const QString path = Platform::dataDir() + QStringLiteral("/staging");
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

int StagingFolder::removeLeftovers()
{
    const QDir staging(Platform::dataDir() + QStringLiteral("/staging"));
    int removed = 0;
    // Hidden and system entries are listed too, so that none is left behind; the dot entries are
    // not, so the loop never touches the folder itself or its parent.
    const QFileInfoList entries = staging.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed as the link: what it points to is not ours.
        const bool gone = entry.isDir() && !entry.isSymLink()
                              ? QDir(entry.filePath()).removeRecursively()
                              : QFile::remove(entry.filePath());
        // An entry that could not be removed is not counted but logged, and the loop goes on to
        // the next one.
        if (gone)
            ++removed;
        else
            qCWarning(lcStorage).noquote()
                << "StagingFolder: cannot remove what a run left:" << entry.filePath();
    }
    return removed;
}
