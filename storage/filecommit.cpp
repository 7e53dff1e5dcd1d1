// SPDX-License-Identifier: MIT
#include "storage/filecommit.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

/// Syncs the open file to disk. A file system that cannot sync this kind of file (EINVAL)
/// has nothing to lose by it; any other failure means the data may not be there.
bool syncToDisk(int handle, QString *errorText)
{
    if (handle < 0)
        return true;
    int result = 0;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EINVAL)
        return true;
    *errorText = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

namespace FileCommit {

bool commit(QSaveFile &file, QString *errorText)
{
    QString reason;
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
    } else if (!file.flush()) {
        reason = file.errorString();
    } else if (!syncToDisk(file.handle(), &reason)) {
        // reason is set
    } else if (file.commit()) {
        return true;
    } else {
        reason = file.errorString();
    }
    if (file.isOpen())
        file.cancelWriting();
    *errorText = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    return false;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *errorText = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    return commit(file, errorText);
}

bool close(QFile &file, QString *errorText)
{
    const bool flushed = file.error() == QFileDevice::NoError && file.flush();
    QString reason = flushed ? QString() : file.errorString();
    file.close();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    if (reason.isEmpty() && flushed)
        return true;
    *errorText = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    return false;
}

} // namespace FileCommit
