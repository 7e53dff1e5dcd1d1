// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * The per-user folder that holds the program's local sockets. It is the session's runtime
 * folder ($XDG_RUNTIME_DIR) when that is a private folder of this user, else a folder of
 * our own, "zentrio-notes-runtime" in the user's cache location, made with permissions
 * 0700. Never the shared temporary folder, where another user could take a socket's name
 * first or listen in on what is sent to it.
 */
class RuntimeFolder
{
public:
    /// Name of our own folder in the cache location, used when $XDG_RUNTIME_DIR is unusable.
    static constexpr const char *FallbackFolderName = "zentrio-notes-runtime";

    /// The folder, made when needed; empty (and logged) when no private folder can be had.
    static QString path();

    /**
     * Whether `path` is a folder of this user that no one else may read, write or enter.
     * With `allowLink` false a symbolic link is refused even when it leads to such a folder.
     */
    static bool isPrivate(const QString &path, bool allowLink = true);

private:
    static QString fallbackPath();
};
