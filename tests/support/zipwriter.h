// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace NotesTest {

/**
 * Builds ZIP archives (members stored without compression) whose every field a
 * test may set: names that leave their folder, symbolic links, unpacked sizes
 * that the directory overstates, members cut short, and more members than a plain ZIP can count
 * (written as ZIP64 then). `unzip` reads the archives it makes.
 */
class ZipWriter
{
public:
    struct Member
    {
        QByteArray name;
        QByteArray data;
        /// The Unix mode: a regular file by default; 0120777 makes a symbolic link whose
        /// data is its target.
        quint32 mode = 0100644;
        /// The unpacked size the directory states; the stored size when negative.
        qint64 listedSize = -1;
        /// The size the local header and the directory state for the stored bytes, and the
        /// local header for the unpacked ones: above the data's size, the member is cut short
        /// and runs into what follows it. The data's size when negative.
        qint64 storedSize = -1;
    };

    void addFile(const QString &name, const QByteArray &data);
    void addSymlink(const QString &name, const QString &target);
    void addMember(const Member &member);

    QByteArray bytes() const;
    bool write(const QString &path) const;

private:
    QList<Member> m_members;
};

} // namespace NotesTest

Q_DECLARE_METATYPE(NotesTest::ZipWriter::Member)
