// SPDX-License-Identifier: MIT
#include "tarreader.h"

#include "archivelimits.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 BlockSize = 512;
constexpr int NameLength = 100;
constexpr int SizeOffset = 124;
constexpr int SizeLength = 12;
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

/// The member size: octal digits, blanks around them allowed. Nothing for any other text,
/// an empty field included: reading on would take the member's data for headers.
std::optional<qint64> memberSize(const QByteArray &header)
{
    const QByteArray digits = field(header, SizeOffset, SizeLength).trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    qint64 size = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '7')
            return std::nullopt;
        size = size * 8 + (digit - '0');
    }
    return size;
}

} // namespace

TarReader::Status TarReader::read(const QString &path)
{
    m_entries.clear();
    m_offendingName.clear();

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
    while (archive.size() - at >= BlockSize) {
        const QByteArray header = archive.mid(at, BlockSize);
        at += BlockSize;
        if (isZeroBlock(header))
            break;

        TarEntry entry;
        entry.name = QString::fromUtf8(field(header, 0, NameLength)).trimmed();
        const std::optional<qint64> size = memberSize(header);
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

        // A member cut short by the end of the file keeps what there is.
        entry.data = archive.mid(at, std::min(*size, archive.size() - at));
        at += *size + (BlockSize - *size % BlockSize) % BlockSize;
        m_entries.append(entry);
    }
    return m_entries.isEmpty() ? Status::Unreadable : Status::Read;
}
