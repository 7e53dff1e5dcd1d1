// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * Where copies of attachments go when they are opened with another program or
 * put on the clipboard as files: a folder of this user only (mode 0700) in the
 * runtime location, or the cache location without one, never the shared
 * temporary folder. Each attachment gets its own subfolder named by its id.
 *
 * A folder on the way that is a symbolic link, not a folder, or owned by
 * someone else is refused. Names from attachment records are reduced to their
 * last path component, so a copy never lands outside its folder.
 */
class AttachmentTempFolder
{
public:
    /// The folder that holds the attachments' subfolders; made when missing.
    /// Empty when it cannot be made safely.
    static QString root();

    /**
     * The path for the copy of an attachment: <root>/<id>/<name>, with id
     * and name each reduced to their last path component. The folders are
     * made when missing. Empty when the id or name is empty (or "." or
     * ".."), or a folder cannot be made safely.
     */
    static QString filePath(const QString &id, const QString &fileName);

    /// The last path component of a name (what follows the last slash).
    static QString baseName(const QString &name);

    /// Makes the folder (mode 0700) or accepts an existing one that is a real
    /// folder owned by this user, and takes its access away from others.
    static bool ensurePrivateFolder(const QString &path);
};
