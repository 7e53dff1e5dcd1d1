// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class Database;
struct sqlite3;

/**
 * A read-only connection of its own to the database file of a Database, for a reader on
 * another thread: it sees what is committed, all in one state of the store while it lives
 * (it holds a read transaction), so that the statements of one reading agree with each
 * other. Made, used and destroyed on that thread. Where the database is no file of its own
 * (one in memory) there is none: isOpen() is false.
 */
class ReadConnection
{
public:
    /// What a reader needs to open one: taken from the Database on its own thread.
    struct Source
    {
        QString path; ///< empty where no connection can be opened
        bool isUtf8 = true;
        qint64 mmapBytes = 0;
    };
    static Source sourceOf(const Database *database);

    explicit ReadConnection(const Source &source);
    ~ReadConnection();

    ReadConnection(const ReadConnection &) = delete;
    ReadConnection &operator=(const ReadConnection &) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    sqlite3 *handle() const { return m_handle; }
    /// Whether the file keeps its text as UTF-8.
    bool isUtf8() const { return m_isUtf8; }

private:
    sqlite3 *m_handle = nullptr;
    bool m_isUtf8 = true;
};
