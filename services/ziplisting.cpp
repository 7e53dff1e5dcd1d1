// SPDX-License-Identifier: MIT
#include "services/ziplisting.h"

#include "services/archivelimits.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

// The signatures of the four records this reader looks for, each read as a little-endian 32-bit
// value at the record's start; the sizes are the fixed parts of those records, before any name,
// extra field or comment that follows.
constexpr quint32 EndOfDirectorySignature = 0x06054b50;
constexpr quint32 Zip64EndOfDirectorySignature = 0x06064b50;
constexpr quint32 Zip64LocatorSignature = 0x07064b50;
constexpr quint32 DirectoryEntrySignature = 0x02014b50;
constexpr qint64 EndOfDirectorySize = 22;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 Zip64EndOfDirectorySize = 56;
constexpr qint64 DirectoryEntrySize = 46;
// The end record's comment length is a 16-bit field, so the end record always lies within the last
// 22 + 65,535 bytes of the file.
constexpr qint64 MaxCommentSize = 0xFFFF;
constexpr quint16 Zip64ExtraId = 0x0001;

// The Unix file type bits of a member's external attributes (upper 16 bits).
constexpr quint32 UnixTypeMask = 0170000;
constexpr quint32 UnixSymlink = 0120000;

/// Little-endian reads from a byte buffer that the caller has checked is long enough.
quint16 read16(const char *data)
{
    return qFromLittleEndian<quint16>(data);
}
quint32 read32(const char *data)
{
    return qFromLittleEndian<quint32>(data);
}
quint64 read64(const char *data)
{
    return qFromLittleEndian<quint64>(data);
}

QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    // Empty when the range leaves the file or the seek fails; a short read can still return fewer
    // bytes, so every caller compares the size it got.
    if (offset < 0 || length < 0 || offset + length > file.size() || !file.seek(offset))
        return QByteArray();
    return file.read(length);
}

/// Where the directory lies and how many members it lists.
struct DirectoryLocation
{
    quint64 entries = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

bool locateDirectory(QFile &file, DirectoryLocation *location, QString *errorText)
{
    // Only the part of the file that can hold the end record is read, or the whole file when it is
    // shorter: a 1,000-byte file gives a 1,000-byte tail read from offset 0.
    const qint64 tailLength = std::min(file.size(), EndOfDirectorySize + MaxCommentSize);
    const QByteArray tail = readAt(file, file.size() - tailLength, tailLength);
    if (tail.size() != tailLength) {
        *errorText = QStringLiteral("the archive cannot be read");
        return false;
    }
    // The end record is the last one whose comment reaches exactly to the end of the file.
    qint64 end = -1;
    // Scans backwards from the last place a 22-byte record fits; a file under 22 bytes gives a
    // negative start, so no record is found. With a 100-byte tail, a signature at 78 whose comment
    // length is 0 matches (78 + 22 + 0 = 100), while a signature inside a comment that stops short
    // of the end does not.
    for (qint64 at = tail.size() - EndOfDirectorySize; at >= 0; --at) {
        const char *record = tail.constData() + at;
        if (read32(record) == EndOfDirectorySignature &&
            at + EndOfDirectorySize + read16(record + 20) == tail.size()) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        *errorText = QStringLiteral("this is not a ZIP archive");
        return false;
    }
    const char *record = tail.constData() + end;
    // At offsets 10, 12 and 16 the end record holds the directory's member count, byte size and
    // start offset, in 16 and 32 bits.
    location->entries = read16(record + 10);
    location->size = read32(record + 12);
    location->offset = read32(record + 16);

    // A ZIP64 archive keeps the true figures in a record of its own, found through a
    // locator just before the end record.
    const qint64 endInFile = file.size() - tailLength + end;
    // When the end record starts less than 20 bytes into the file, readAt() gives nothing and no
    // locator is looked for.
    const QByteArray locator = readAt(file, endInFile - Zip64LocatorSize, Zip64LocatorSize);
    if (locator.size() == Zip64LocatorSize &&
        read32(locator.constData()) == Zip64LocatorSignature) {
        const quint64 recordOffset = read64(locator.constData() + 8);
        // An offset past the end of the file is refused before it is cast to a signed offset.
        const QByteArray zip64 = recordOffset > quint64(file.size())
                                     ? QByteArray()
                                     : readAt(file, qint64(recordOffset), Zip64EndOfDirectorySize);
        if (zip64.size() != Zip64EndOfDirectorySize ||
            read32(zip64.constData()) != Zip64EndOfDirectorySignature) {
            *errorText = QStringLiteral("the archive's directory is damaged");
            return false;
        }
        // Once a locator is found, the ZIP64 figures at offsets 32, 40 and 48 replace the end
        // record's own.
        location->entries = read64(zip64.constData() + 32);
        location->size = read64(zip64.constData() + 40);
        location->offset = read64(zip64.constData() + 48);
    }
    // Written as a subtraction so that offset plus size cannot overflow: a 1,000-byte file with
    // offset 900 and size 200 fails, since 200 > 100.
    if (location->offset > quint64(file.size()) ||
        location->size > quint64(file.size()) - location->offset) {
        *errorText = QStringLiteral("the archive's directory is damaged");
        return false;
    }
    return true;
}

/// The unpacked size of a member whose directory entry holds 0xFFFFFFFF: the first value
/// of its ZIP64 extra field.
bool zip64UnpackedSize(const char *extra, qint64 length, quint64 *size)
{
    // Each extra record is a 2-byte id and a 2-byte length, then that many bytes; a record that
    // runs past the extra field fails the lookup.
    for (qint64 at = 0; at + 4 <= length;) {
        const quint16 id = read16(extra + at);
        const quint16 fieldLength = read16(extra + at + 2);
        if (at + 4 + fieldLength > length)
            return false;
        if (id == Zip64ExtraId && fieldLength >= 8) {
            *size = read64(extra + at + 4);
            return true;
        }
        at += 4 + fieldLength;
    }
    return false;
}

} // namespace

bool ZipListing::read(const QString &path, QString *errorText)
{
    // Reset on every call; after a failure, the members appended before the fault stay in the
    // listing.
    m_members.clear();
    m_totalUnpackedSize = 0;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = file.errorString();
        return false;
    }
    DirectoryLocation location;
    if (!locateDirectory(file, &location, errorText))
        return false;
    // The claimed count is checked before the directory is read, so an oversized count ends here
    // without walking the entries.
    if (location.entries > quint64(ArchiveLimits::MaxMembers)) {
        *errorText = ArchiveLimits::tooLargeMessage();
        return false;
    }

    const QByteArray directory = readAt(file, qint64(location.offset), qint64(location.size));
    if (directory.size() != qint64(location.size)) {
        *errorText = QStringLiteral("the archive's directory cannot be read");
        return false;
    }
    const char *data = directory.constData();
    const qint64 length = directory.size();
    qint64 at = 0;
    // Each entry is 46 fixed bytes followed by its name, extra field and comment: a 10-byte name
    // with neither of the others puts the next entry at at + 56.
    for (quint64 index = 0; index < location.entries; ++index) {
        if (at + DirectoryEntrySize > length || read32(data + at) != DirectoryEntrySignature) {
            *errorText = QStringLiteral("the archive's directory is damaged");
            return false;
        }
        const char *entry = data + at;
        // Offsets 16, 24, 28, 30, 32 and 38 hold the CRC-32, the unpacked size, the three lengths
        // and the external attributes.
        const quint32 crc32 = read32(entry + 16);
        const quint32 unpacked = read32(entry + 24);
        const qint64 nameLength = read16(entry + 28);
        const qint64 extraLength = read16(entry + 30);
        const qint64 commentLength = read16(entry + 32);
        const quint32 externalAttributes = read32(entry + 38);
        // Summed in 64 bits from 16-bit lengths, so the sum cannot overflow.
        const qint64 next = at + DirectoryEntrySize + nameLength + extraLength + commentLength;
        if (next > length) {
            *errorText = QStringLiteral("the archive's directory is damaged");
            return false;
        }

        Member member;
        member.name = QString::fromUtf8(entry + DirectoryEntrySize, nameLength);
        member.unpackedSize = unpacked;
        member.crc32 = crc32;
        if (unpacked == 0xFFFFFFFFu && !zip64UnpackedSize(entry + DirectoryEntrySize + nameLength,
                                                          extraLength, &member.unpackedSize)) {
            *errorText = QStringLiteral("the archive's directory is damaged");
            return false;
        }
        // Whatever system the archive names as its maker: a member whose Unix mode says
        // link is taken for one.
        member.isSymlink = ((externalAttributes >> 16) & UnixTypeMask) == UnixSymlink;

        // The running total fails at the member that crosses the limit; the per-member test
        // catches a single size too large on its own.
        m_totalUnpackedSize += member.unpackedSize;
        if (m_totalUnpackedSize > quint64(ArchiveLimits::MaxUnpackedBytes) ||
            member.unpackedSize > quint64(ArchiveLimits::MaxUnpackedBytes)) {
            *errorText = ArchiveLimits::tooLargeMessage();
            return false;
        }
        m_members.append(member);
        at = next;
    }
    return true;
}

bool ZipListing::isSafeToUnpack(QString *errorText) const
{
    // The limits are tested again, so the answer depends only on the members the listing holds.
    if (qint64(m_members.size()) > ArchiveLimits::MaxMembers ||
        m_totalUnpackedSize > quint64(ArchiveLimits::MaxUnpackedBytes)) {
        *errorText = ArchiveLimits::tooLargeMessage();
        return false;
    }
    // Members are looked at in directory order, each for a link before the folder rule, so the
    // error names the first member at fault.
    for (const Member &member : m_members) {
        if (member.isSymlink) {
            *errorText = QStringLiteral("the archive holds a link, which is not unpacked: %1")
                             .arg(member.name);
            return false;
        }
        if (!ArchiveLimits::isInsideFolder(member.name)) {
            *errorText =
                QStringLiteral("the archive holds a file outside its folder: %1").arg(member.name);
            return false;
        }
    }
    return true;
}
