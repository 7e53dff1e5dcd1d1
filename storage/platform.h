// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * Where the program keeps its data: the data directory, the per-installation client
 * identifier, the database file and the attachments folder. Nothing is cached: every
 * call reads the environment and the file system again.
 */
class Platform
{
public:
    /// $NOTES_DATA_DIR when set and not empty, else the generic data location followed by
    /// "/zentrio/notes"; created with its parents when missing.
    static QString dataDir();

    static QString clientIdPath();

    /**
     * The identifier kept in the "client_id" file; a new one is made and stored when the
     * file is missing or holds only white space. Returns an empty text, and logs why, when
     * the file exists but cannot be read, holds something that is not a UUID, or a new
     * identifier cannot be stored: going on with another identifier would open another,
     * empty database.
     */
    static QString clientId();

    /// The database file named after the client identifier; empty when there is none.
    static QString databasePath();

    /// The folder of attachment files; created with its parents when missing.
    static QString attachmentsDir();

    /**
     * Whether a new file can be made in the data directory and in the attachments folder,
     * tried by making one and removing it; logs which folder refused. A database file that
     * can be written tells nothing of its folder: the attachments, recovered texts and the
     * database's own side files are new files there.
     */
    static bool foldersAreWritable();
};
