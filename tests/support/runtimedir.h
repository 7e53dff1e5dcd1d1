// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace NotesTest {

/**
 * A private folder (0700, as QTemporaryDir makes it) to be the XDG_RUNTIME_DIR of the
 * program under test, which keeps its single-instance socket there. Its name is short and it
 * lies straight in the temporary folder: the socket's whole path must fit in a socket address
 * of about a hundred bytes, and where it does not, as in a folder nested deeper under a long
 * TMPDIR, the program moves the socket to a folder that all processes of the user share, and
 * tests running side by side reach each other's programs.
 */
class RuntimeDir
{
public:
    RuntimeDir() : m_dir(QDir(QDir::tempPath()).filePath(QStringLiteral("rt-XXXXXX"))) {}

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace NotesTest
