// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace NotesTest {

/**
 * A fresh, empty data directory for one test case. While the object lives,
 * NOTES_DATA_DIR points at it; the previous value comes back and the folder is
 * removed when it goes.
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
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace NotesTest
