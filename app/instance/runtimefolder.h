// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * The per-user folder that holds the program's local sockets. It is the session's runtime
 * folder ($XDG_RUNTIME_DIR) when that is a private folder of this user, else a folder of
 * our own, "zentrio-notes-runtime" in the user's cache location, made with permissions
 * 0700. A socket whose path in that folder would be too long for a socket address goes to
 * a short folder of our own in the temporary folder ($TMPDIR), or in /tmp when the path is
 * too long there as well, again made 0700. Never straight into a shared temporary folder,
 * where another user could take a socket's name first or listen in on what is sent to it.
 */
class RuntimeFolder
{
public:
    /// Name of our own folder in the cache location, used when $XDG_RUNTIME_DIR is unusable.
    static constexpr const char *FallbackFolderName = "zentrio-notes-runtime";

    /// Name of the short folder in the temporary folder; the user id follows it.
    static constexpr const char *ShortFolderPrefix = "zentrio-notes-";
    /// Where the short folder goes when the temporary folder's path is too long for it.
    static constexpr const char *SystemTemporaryFolder = "/tmp";

    /// The folder, made when needed; empty (and logged) when no private folder can be had.
    static QString path();

    /**
     * The path of the socket named `name`: in path() when the whole path fits in a socket
     * address, else in the short folder of this user in the temporary folder (in /tmp when
     * that is too long too), so that every process of this user finds the same socket. Empty
     * (and logged) when no private folder can be had or none is short enough.
     */
    static QString socketPath(const QString &name);

    /// The longest socket path, in bytes of its file name encoding, that a local server can
    /// listen on.
    static int maximumSocketPathLength();

    /**
     * Whether `path` is a folder of this user that no one else may read, write or enter.
     * With `allowLink` false a symbolic link is refused even when it leads to such a folder.
     */
    static bool isPrivate(const QString &path, bool allowLink = true);

private:
    static QString fallbackPath();
    static QString shortPath(const QString &name);
    /// The folder `name` in `parent`, made 0700 when missing; empty when it is not private.
    static QString privateFolder(const QString &parent, const QString &name);
};
