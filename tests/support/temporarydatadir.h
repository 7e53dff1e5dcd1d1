// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace NotesTest {

/**
 * A fresh, empty data directory for one test case. While the object lives,
 * NOTES_DATA_DIR points at it, or at the one made after it that lives too; the
 * previous value comes back when the last of them goes, and each folder is
 * removed when its object goes.
 */
class TemporaryDataDir
{
public:
    TemporaryDataDir();
    ~TemporaryDataDir();

    TemporaryDataDir(const TemporaryDataDir &) = delete;
    TemporaryDataDir &operator=(const TemporaryDataDir &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace NotesTest
