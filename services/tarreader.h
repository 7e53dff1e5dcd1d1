// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// One member of a tar archive.
struct TarEntry
{
    QString name;
    QByteArray data;
};

/**
 * Reads an uncompressed tar archive (a Joplin .jex export) into memory in one
 * pass. Of each 512-byte header only the name (offset 0, at most 100 bytes)
 * and the octal size (offset 124) are read, and the type flag as far as it
 * marks a link; the archive ends at its first all-zero block or at the end of
 * the file.
 */
class TarReader
{
public:
    enum class Status {
        Read,       ///< the members are in entries()
        Unreadable, ///< cannot be opened, is empty, or a header is short or all zeros
                    ///< before any member was read
        BadHeader,  ///< a member's size field is not an octal number
        UnsafeName, ///< a member's name is absolute or holds a ".." part
        Link,       ///< a member is a hard or symbolic link
        TooLarge,   ///< more members or bytes than ArchiveLimits allows
    };

    Status read(const QString &path);

    const QList<TarEntry> &entries() const { return m_entries; }
    /// The name of the member that stopped the reading, for UnsafeName and Link.
    QString offendingName() const { return m_offendingName; }

private:
    QList<TarEntry> m_entries;
    QString m_offendingName;
};
