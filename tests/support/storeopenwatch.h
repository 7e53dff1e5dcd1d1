// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace NotesTest {

/**
 * Watches a process of the program for openings of the store's files (the database and its
 * -wal, -shm and -journal files) that do not go through SQLite: the preloaded library
 * `library` (notes_storeopenwatch) writes each to a log that openings() reads. Closing such a
 * file would end the locks the process's connections hold on the store.
 */
class StoreOpenWatch
{
public:
    explicit StoreOpenWatch(QString library) : m_library(std::move(library)) {}

    /// Makes a process started with `environment` watched.
    void watch(QProcessEnvironment *environment) const
    {
        environment->insert(QStringLiteral("LD_PRELOAD"), m_library);
        environment->insert(QStringLiteral("STORE_OPEN_WATCH_LOG"), logPath());
    }

    bool isValid() const { return m_folder.isValid() && QFile::exists(m_library); }

    /// One line for each opening seen so far: the function, the file and the caller's object.
    QString openings() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(log.readAll());
    }

private:
    QString logPath() const { return m_folder.filePath(QStringLiteral("openings.log")); }

    QString m_library;
    QTemporaryDir m_folder;
};

} // namespace NotesTest
