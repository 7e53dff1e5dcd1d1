// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

/**
 * Unpacks a ZIP archive (a NoteStation export, a backup) into a folder of our
 * own, and reads files back from it. An archive is looked at before it is
 * unpacked and refused when its listing goes beyond ArchiveLimits, names a
 * member outside the folder or holds a symbolic link; after unpacking, a
 * folder that holds anything but plain files and folders counts as refused
 * too. So nothing an archive names can make the importers read a file of the
 * user's elsewhere, which the next sync would upload.
 *
 * `unzip` inflates the members to its output and the files are written here,
 * each with exactly the size the listing declares and checked against the
 * listed CRC-32: a member that unpacks past its declared size is refused where
 * that size ends, so an archive that lies about its sizes cannot fill the
 * disk. A write that fails (a full disk) fails the unpacking, and so does a
 * thread asked to stop (QThread::requestInterruption): unzip is killed.
 */
class ZipUnpacker
{
public:
    struct Outcome
    {
        bool succeeded = false;
        /// `unzip` ran and ended with an exit code other than 0; its error output is in
        /// `reason`.
        bool exitedWithError = false;
        /// Why the archive was not unpacked, in words for the user; empty on success.
        QString reason;
        /// The names the archive lists more than once, with how often: the last copy of
        /// each is the one unpacked.
        QHash<QString, int> repeatedNames;
    };

    /// Unpacks the archive into `folder` (which exists), waiting at most `timeoutMs` for
    /// `unzip`.
    static Outcome unpack(const QString &archivePath, const QString &folder, int timeoutMs);

    /**
     * The bytes of the plain file `name` (relative, "/"-separated) inside `folder`. Empty
     * when the name leaves the folder, the file is missing, is not a plain file (a link, a
     * folder) or cannot be read, and for an empty file.
     */
    static QByteArray readFile(const QString &folder, const QString &name);

    /// The path of the plain file `name` inside `folder`, by the rules of readFile(); empty
    /// when readFile() would give nothing, an empty file included.
    static QString filePath(const QString &folder, const QString &name);

    /// Whether the folder holds nothing but plain files and folders, links excluded.
    static bool holdsOnlyPlainFiles(const QString &folder, QString *offending);
};
