// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace NotesTest {

/**
 * Builds tar archives in memory as Joplin writes them (plain ustar, regular
 * members, uid and gid fields all NUL, two zero blocks at the end), and lets a
 * test spoil any member's header to make a broken or hostile archive.
 */
class TarWriter
{
public:
    struct Member
    {
        QByteArray name;
        QByteArray data;
        char typeFlag = '0';
        /// The size field as written; the data's size in octal when empty.
        QByteArray sizeField;
    };

    void addFile(const QString &name, const QByteArray &data);
    void addMember(const Member &member);

    /// The archive, followed by `zeroBlocks` blocks of zeros.
    QByteArray bytes(int zeroBlocks = 2) const;
    /// Writes bytes() to `path`; false when that fails.
    bool write(const QString &path, int zeroBlocks = 2) const;

private:
    QList<Member> m_members;
};

} // namespace NotesTest

Q_DECLARE_METATYPE(NotesTest::TarWriter::Member)
