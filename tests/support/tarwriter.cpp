// SPDX-License-Identifier: MIT
#include "tests/support/tarwriter.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace NotesTest {

namespace {

// Serializes the members that addFile and addMember queue into ustar blocks, keeping their order.
// For each member, bytes() writes a 512-byte header, then the data, then NULs up to the next block
// boundary, and it ends with the zero blocks asked for. write() saves that result.
constexpr int BlockSize = 512;

// Copies at most `length` bytes into the zeroed header, so a longer value is cut and a shorter one
// keeps NULs after it.
void put(QByteArray &header, int offset, const QByteArray &value, int length)
{
    std::memcpy(header.data() + offset, value.constData(),
                std::min<qsizetype>(value.size(), length));
}

QByteArray octal(qint64 value, int digits)
{
    // 1000 with 11 digits gives "00000001750"; a value with more digits keeps them all, and put
    // cuts it to the field.
    return QByteArray::number(value, 8).rightJustified(digits, '0');
}

} // namespace

void TarWriter::addFile(const QString &name, const QByteArray &data)
{
    addMember({name.toUtf8(), data, '0', QByteArray()});
}

void TarWriter::addMember(const Member &member)
{
    m_members.append(member);
}

QByteArray TarWriter::bytes(int zeroBlocks) const
{
    QByteArray archive;
    for (const Member &member : m_members) {
        QByteArray header(BlockSize, '\0');
        put(header, 0, member.name, 100);
        put(header, 100, "0000644", 8);
        // A non-empty sizeField is written as given, whatever the size of the data that follows.
        const QByteArray size =
            member.sizeField.isEmpty() ? octal(member.data.size(), 11) : member.sizeField;
        put(header, 124, size, 12);
        put(header, 136, octal(1797238560, 11), 12);
        header[156] = member.typeFlag;
        put(header, 257, "ustar", 6);
        put(header, 263, "00", 2);
        // The checksum: the sum of the header's bytes with its own field as blanks.
        put(header, 148, QByteArray(8, ' '), 8);
        int sum = 0;
        for (const char c : std::as_const(header))
            sum += static_cast<unsigned char>(c);
        put(header, 148, octal(sum, 6) + QByteArray("\0 ", 2), 8);

        archive += header;
        archive += member.data;
        // 1000 bytes of data get 24 NULs to reach 1024; 1024 bytes get none, since the outer
        // modulo turns 512 into 0.
        archive += QByteArray((BlockSize - member.data.size() % BlockSize) % BlockSize, '\0');
    }
    archive += QByteArray(zeroBlocks * BlockSize, '\0');
    return archive;
}

bool TarWriter::write(const QString &path, int zeroBlocks) const
{
    QFile file(path);
    const QByteArray archive = bytes(zeroBlocks);
    return file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size();
}

} // namespace NotesTest
