// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

/**
 * A folder of one import, backup or restore run for its work (an archive unpacked, a
 * backup put together), in the data directory's "staging" folder, and removed with
 * everything in it when the object goes. A run that was killed leaves its folder behind,
 * where the next start finds it: removeLeftovers() clears the staging folder then, as the
 * attachment files that no record names are removed.
 */
class StagingFolder
{
public:
    /// Makes a new, empty folder named after `purpose` ("backup", "restore", "import").
    explicit StagingFolder(const QString &purpose);

    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    /// Whether the folder was made.
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    /// The data directory's "staging" folder that holds the runs' folders.
    static QString root();

    /**
     * Removes everything in root(): what runs that were killed left. Only while no run can
     * be going, at start-up. Returns how many entries it removed; a failure is logged.
     */
    static int removeLeftovers();

private:
    QTemporaryDir m_dir;
};
