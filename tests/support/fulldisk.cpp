// SPDX-License-Identifier: MIT
#include "tests/support/fulldisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace NotesTest {

namespace {

// The file that fill() grows inside the mounted file system; release() removes it to free the
// space again.
const QString FillerName = QStringLiteral(".filler");

} // namespace

FullDisk::FullDisk(qint64 bytes)
{
    // Every early return leaves m_mounted false, so fill() reports false and m_skipReason tells
    // why.
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder for the file system");
        return;
    }
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting a small file system needs root");
        return;
    }
    // The tmpfs size option caps the file system at `bytes`.
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) != 0) {
        m_skipReason = QStringLiteral("cannot mount a small file system: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    // MNT_DETACH detaches the mount even while files in it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    if (!m_mounted)
        return false;
    const int handle = ::open(QFile::encodeName(filePath(FillerName)).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    // Big pieces first, then single bytes, until the file system takes no more.
    const QByteArray block(4096, 'x');
    // Writes 4096-byte blocks until a write fails or writes nothing, then single bytes to take
    // whatever room a whole block could not.
    for (qsizetype size : {block.size(), qsizetype(1)}) {
        while (true) {
            const ssize_t written = ::write(handle, block.constData(), size_t(size));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
        }
    }
    // errno is left by the last failed write; only ENOSPC counts as full, any other failure gives
    // false.
    const bool full = errno == ENOSPC;
    ::close(handle);
    return full;
}

void FullDisk::release()
{
    // Removing the filler frees its space, so fill() can be called again afterwards.
    QFile::remove(filePath(FillerName));
}

} // namespace NotesTest
