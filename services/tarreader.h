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
 * pass. Of each 512-byte header the name (offset 0, at most 100 bytes), the
 * octal size (offset 124) and the checksum (offset 148) are read, and the type
 * flag as far as it marks a link. Each member's data is padded to whole blocks,
 * and the archive ends with the end-of-archive marker, two all-zero blocks;
 * what follows the marker is not read.
 *
 * A damaged archive keeps the members read whole before the damage: a header
 * whose checksum does not check out ends the reading there, and nothing of the
 * member at fault is kept. An archive whose file ends before the archive does
 * (inside a header or a member's data, at a member's end, in its padding or in
 * the marker) keeps every member read whole and is CutShort: what followed is
 * lost, and nothing says how much.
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
        Damaged,    ///< damaged after the members in entries()
        CutShort,   ///< the members in entries() are whole, but the file ends before the
                    ///< end-of-archive marker: whatever followed them is missing
    };

    Status read(const QString &path);

    const QList<TarEntry> &entries() const { return m_entries; }
    /// The name of the member that stopped the reading, for UnsafeName and Link, and for
    /// CutShort when the file ends inside that member's data.
    QString offendingName() const { return m_offendingName; }
    /// For Damaged: the members left unread, the one at fault and each whose header checks
    /// out in the rest of the file.
    int skippedMembers() const { return m_skippedMembers; }

private:
    QList<TarEntry> m_entries;
    QString m_offendingName;
    int m_skippedMembers = 0;
};
