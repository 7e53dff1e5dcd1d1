// SPDX-License-Identifier: MIT
#include "tests/support/zipwriter.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace NotesTest {

namespace {

// Builds zip archives in memory, with every member stored uncompressed. bytes() writes each member
// in order as a local header followed by its name and data, and gathers the matching central
// directory entry as it goes. It then appends the directory and its end record, and adds zip64
// records only beyond 0xFFFF members. When storedSize or listedSize is not negative, it replaces
// the sizes written in the headers, but the data written stays the same.
quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> values{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[i] = c;
        }
        return values;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

constexpr quint16 Utf8Names = 0x0800;
constexpr quint16 DosTime = 0x6000;
constexpr quint16 DosDate = 0x5A21;

} // namespace

void ZipWriter::addFile(const QString &name, const QByteArray &data)
{
    addMember({name.toUtf8(), data, 0100644, -1});
}

void ZipWriter::addSymlink(const QString &name, const QString &target)
{
    // A link's data is its target path; only the mode in the directory entry marks it as a link.
    addMember({name.toUtf8(), target.toUtf8(), 0120777, -1});
}

void ZipWriter::addMember(const Member &member)
{
    m_members.append(member);
}

QByteArray ZipWriter::bytes() const
{
    QByteArray archive;
    QByteArray directory;
    for (const Member &member : m_members) {
        const quint32 crc = crc32(member.data);
        // A negative storedSize means the data's length; the value fills both size fields of the
        // local header and the compressed size of the directory entry.
        const quint32 size =
            quint32(member.storedSize < 0 ? member.data.size() : member.storedSize);
        const quint64 listed = member.listedSize < 0 ? size : quint64(member.listedSize);
        // For example, a listedSize of 5368709120 reaches 0xFFFFFFFF, so the directory entry's
        // size field says 0xFFFFFFFF, it needs version 45, and it carries the real size in a
        // 12-byte zip64 extra field (tag 1, length 8, the value).
        const bool listedZip64 = listed >= 0xFFFFFFFFu;
        // Taken before the local header is written, so the directory entry points at that header's
        // start.
        const quint32 offset = quint32(archive.size());

        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, Utf8Names);
        put16(archive, 0); // stored
        put16(archive, DosTime);
        put16(archive, DosDate);
        put32(archive, crc);
        put32(archive, size);
        put32(archive, size);
        put16(archive, quint16(member.name.size()));
        put16(archive, 0);
        archive += member.name;
        archive += member.data;

        QByteArray extra;
        if (listedZip64) {
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, listed);
        }
        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 30); // made on Unix
        put16(directory, listedZip64 ? 45 : 20);
        put16(directory, Utf8Names);
        put16(directory, 0);
        put16(directory, DosTime);
        put16(directory, DosDate);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, listedZip64 ? 0xFFFFFFFFu : quint32(listed));
        put16(directory, quint16(member.name.size()));
        put16(directory, quint16(extra.size()));
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // The Unix mode goes into the high 16 bits of the external attributes, which readers use
        // for archives made on Unix.
        put32(directory, member.mode << 16);
        put32(directory, offset);
        directory += member.name;
        directory += extra;
    }

    const quint64 count = quint64(m_members.size());
    const quint64 directoryOffset = quint64(archive.size());
    archive += directory;
    // With 70000 members, the classic end record can only say 0xFFFF. So a zip64 end record comes
    // first, holding the real count (44 is its length after the size field), followed by a locator
    // that gives that record's offset and one disk in all.
    if (count > 0xFFFF) {
        const quint64 recordOffset = quint64(archive.size());
        put32(archive, 0x06064b50);
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, count);
        put64(archive, count);
        put64(archive, quint64(directory.size()));
        put64(archive, directoryOffset);
        put32(archive, 0x07064b50);
        put32(archive, 0);
        put64(archive, recordOffset);
        put32(archive, 1);
    }
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, quint16(std::min<quint64>(count, 0xFFFF)));
    put16(archive, quint16(std::min<quint64>(count, 0xFFFF)));
    put32(archive, quint32(directory.size()));
    put32(archive, quint32(directoryOffset));
    put16(archive, 0);
    return archive;
}

bool ZipWriter::write(const QString &path) const
{
    QFile file(path);
    const QByteArray archive = bytes();
    // False when opening fails or the write is short; WriteOnly truncates an existing file.
    return file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size();
}

} // namespace NotesTest
