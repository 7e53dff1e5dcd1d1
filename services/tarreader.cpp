// SPDX-License-Identifier: MIT
#include "services/tarreader.h"

#include "services/archivelimits.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 BlockSize = 512;
constexpr int NameLength = 100;
constexpr int SizeOffset = 124;
constexpr int SizeLength = 12;
constexpr int ChecksumOffset = 148;
constexpr int ChecksumLength = 8;
constexpr int TypeFlagOffset = 156;

bool isZeroBlock(const QByteArray &block)
{
    return std::all_of(block.cbegin(), block.cend(), [](char c) { return c == 0; });
}

/// The bytes of a field up to its first NUL.
QByteArray field(const QByteArray &header, int offset, int length)
{
    const QByteArray bytes = header.mid(offset, length);
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

/// An octal number of a header field, blanks and NULs around it allowed; nothing for any
/// other text.
std::optional<qint64> octalField(const QByteArray &header, int offset, int length)
{
    const QByteArray digits = field(header, offset, length).trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '7')
            return std::nullopt;
        value = value * 8 + (digit - '0');
    }
    return value;
}

/**
 * Whether the header's checksum field holds the sum of its bytes, the field itself
 * counted as blanks. Some old writers summed the bytes as signed; both are taken.
 */
bool checksumHolds(const QByteArray &header)
{
    const std::optional<qint64> stored = octalField(header, ChecksumOffset, ChecksumLength);
    if (!stored)
        return false;
    qint64 unsignedSum = 0;
    qint64 signedSum = 0;
    for (int i = 0; i < BlockSize; ++i) {
        const char c =
            i >= ChecksumOffset && i < ChecksumOffset + ChecksumLength ? ' ' : header.at(i);
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return *stored == unsignedSum || *stored == signedSum;
}

/// The members whose headers check out in the blocks from `from` on: what a damaged
/// archive still held when its reading stopped.
int membersFrom(const QByteArray &archive, qint64 from)
{
    int members = 0;
    for (qint64 at = from; archive.size() - at >= BlockSize; at += BlockSize) {
        const QByteArray header = archive.mid(at, BlockSize);
        if (!isZeroBlock(header) && checksumHolds(header))
            ++members;
    }
    return members;
}

} // namespace

TarReader::Status TarReader::read(const QString &path)
{
    m_entries.clear();
    m_offendingName.clear();
    m_skippedMembers = 0;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::Unreadable;
    // Every member is held in memory: an archive larger than what may be unpacked is
    // refused before any of it is read.
    if (file.size() > ArchiveLimits::MaxUnpackedBytes)
        return Status::TooLarge;

    // One read of the whole file; the members are cut from it.
    const QByteArray archive = file.readAll();
    qint64 totalBytes = 0;
    qint64 at = 0;
    const auto damaged = [&](qint64 headerAt) {
        m_skippedMembers = 1 + membersFrom(archive, headerAt + BlockSize);
        return Status::Damaged;
    };
    while (at < archive.size()) {
        const QByteArray header = archive.mid(at, BlockSize);
        const qint64 headerAt = at;
        at += BlockSize;
        if (isZeroBlock(header)) {
            // The end-of-archive marker is two zero blocks: a file that stops inside it was
            // cut there, and a zero block followed by anything but zeros is no marker but
            // damage, with the members after it left unread.
            const QByteArray second = archive.mid(at, BlockSize);
            if (header.size() < BlockSize || second.size() < BlockSize || !isZeroBlock(second)) {
                if (m_entries.isEmpty())
                    return Status::Unreadable;
                if (header.size() < BlockSize || second.size() < BlockSize)
                    return Status::CutShort;
                m_skippedMembers = std::max(1, membersFrom(archive, at));
                return Status::Damaged;
            }
            return m_entries.isEmpty() ? Status::Unreadable : Status::Read;
        }
        if (header.size() < BlockSize) {
            // A header cut short; an archive whose first block is short is no archive.
            return m_entries.isEmpty() ? Status::Unreadable : Status::CutShort;
        }

        TarEntry entry;
        entry.name = QString::fromUtf8(field(header, 0, NameLength)).trimmed();
        if (!checksumHolds(header)) {
            // A first block that is no header is no tar archive at all.
            return m_entries.isEmpty() ? Status::Unreadable : damaged(headerAt);
        }
        // The size: an empty field, or any text but octal digits, is refused rather than
        // guessed at, since reading on would take the member's data for headers.
        const std::optional<qint64> size = octalField(header, SizeOffset, SizeLength);
        if (!size)
            return Status::BadHeader;
        if (!entry.name.isEmpty() && !ArchiveLimits::isInsideFolder(entry.name)) {
            m_offendingName = entry.name;
            return Status::UnsafeName;
        }
        const char type = header.at(TypeFlagOffset);
        if (type == '1' || type == '2') {
            m_offendingName = entry.name;
            return Status::Link;
        }
        totalBytes += *size;
        if (m_entries.size() >= ArchiveLimits::MaxMembers ||
            totalBytes > ArchiveLimits::MaxUnpackedBytes) {
            return Status::TooLarge;
        }

        // A member cut short by the end of the file is not kept: its data is not whole.
        if (*size > archive.size() - at) {
            m_offendingName = entry.name;
            return Status::CutShort;
        }
        entry.data = archive.mid(at, *size);
        at += *size + (BlockSize - *size % BlockSize) % BlockSize;
        m_entries.append(entry);
        // Whole, but the file ends in its padding: cut there.
        if (at > archive.size())
            return Status::CutShort;
    }
    // The file ends after a member, without the end-of-archive marker.
    return m_entries.isEmpty() ? Status::Unreadable : Status::CutShort;
}
