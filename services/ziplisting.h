// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

/**
 * What a ZIP archive says it holds, read from its central directory without
 * unpacking anything: the member names in the directory's order, their
 * unpacked sizes and checksums, and which of them are symbolic links. Used to refuse an archive
 * before `unzip` writes a single file of it. ZIP64 archives (more than 65,535 members, or members
 * over 4 GiB) are read too.
 */
class ZipListing
{
public:
    struct Member
    {
        QString name;
        quint64 unpackedSize = 0;
        /// The CRC-32 of the unpacked bytes, as the directory states it.
        quint32 crc32 = 0;
        bool isSymlink = false;
    };

    /**
     * Reads the listing of the archive at `path`. Fails, with the reason in
     * `errorText`, when the file cannot be read or its central directory cannot be
     * found or read; stops early (also failing) when the listing goes beyond
     * ArchiveLimits.
     */
    bool read(const QString &path, QString *errorText);

    const QList<Member> &members() const { return m_members; }

    /**
     * Whether the archive may be unpacked: within ArchiveLimits, no symbolic links and
     * no member that leaves the folder it is unpacked into. On refusal `errorText` says
     * why, naming the first member at fault.
     */
    bool isSafeToUnpack(QString *errorText) const;

private:
    QList<Member> m_members;
    quint64 m_totalUnpackedSize = 0;
};
