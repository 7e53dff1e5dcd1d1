// SPDX-License-Identifier: MIT
#include "services/filesaver.h"

#include "storage/filecommit.h"

#include <QFile>
#include <QSaveFile>

// Copies `from` onto `to` through a QSaveFile, so the target changes only at the commit; every
// early return leaves the save file uncommitted, and QSaveFile discards its temporary file when it
// is destroyed that way.
bool FileSaver::copy(const QString &from, const QString &to, QString *errorText)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *errorText = source.errorString();
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *errorText = target.errorString();
        return false;
    }
    // Reading in 1 MiB chunks keeps a large file from being held in memory whole.
    constexpr qint64 ChunkSize = 1024 * 1024;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(ChunkSize);
        // An empty chunk counts as a failure only when the source reports an error.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            *errorText = source.errorString();
            return false;
        }
        if (target.write(chunk) != chunk.size()) {
            *errorText = target.errorString();
            return false;
        }
    }
    return FileCommit::commit(target, errorText);
}
