// SPDX-License-Identifier: MIT
#include "storage/readconnection.h"

#include "storage/database.h"

#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// A reader waits this long for a writer's recovery of the log before it gives up.
constexpr int ReaderBusyMs = 2000;

} // namespace

ReadConnection::Source ReadConnection::sourceOf(const Database *database)
{
    Source source;
    const QString path = database->db().databaseName();
    if (path.isEmpty() || path == QLatin1String(":memory:") ||
        path.startsWith(QLatin1String("file:")))
        return source;
    source.path = path;
    source.isUtf8 = database->isUtf8();
    QSqlQuery pragma(database->db());
    if (pragma.exec(QStringLiteral("PRAGMA mmap_size")) && pragma.next())
        source.mmapBytes = pragma.value(0).toLongLong();
    return source;
}

ReadConnection::ReadConnection(const Source &source) : m_isUtf8(source.isUtf8)
{
    if (source.path.isEmpty())
        return;
    const QByteArray path = source.path.toUtf8();
    // Opened without SQLite's own mutex, since the connection is used on one thread only. A failed
    // open can still leave a handle, which is closed so that isOpen() gives false.
    if (sqlite3_open_v2(path.constData(), &m_handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_handle, ReaderBusyMs);
    const QByteArray pragmas = QByteArrayLiteral("PRAGMA query_only=1; PRAGMA mmap_size=") +
                               QByteArray::number(source.mmapBytes);
    // Every statement after this one reads the state of the store it finds.
    if (sqlite3_exec(m_handle, pragmas.constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_handle, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
}

ReadConnection::~ReadConnection()
{
    if (!m_handle)
        return;
    // Ends the read transaction begun in the constructor before the handle is closed.
    sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(m_handle);
}
