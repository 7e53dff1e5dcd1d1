// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace NotesTest {

/**
 * A small file system of its own (tmpfs) in a new temporary folder, which a
 * test fills to the last byte to see how a write onto a full disk ends.
 * Mounting needs root: when the test does not run as root, or the mount is
 * refused, isMounted() is false and skipReason() says why (QSKIP with it).
 * The file system is unmounted when the object goes.
 */
class FullDisk
{
public:
    explicit FullDisk(qint64 bytes = 256 * 1024);
    ~FullDisk();

    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    /// Takes every free byte with a file of its own; true when nothing more fits.
    bool fill();
    /// Gives back the space fill() took.
    void release();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace NotesTest
