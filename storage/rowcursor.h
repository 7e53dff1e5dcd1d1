// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class Database;
class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

/**
 * Steps through the rows of one statement on the storage connection, reading columns by
 * position. The note lists read hundreds of thousands of values at a time, and Qt's driver
 * makes a QVariant, and for every text a copy, of each one; that costs more than SQLite's
 * own work there. So a cursor runs its statement straight on the SQLite library beneath the
 * connection when the database allows it (Database::nativeHandle()), reading each value
 * where SQLite holds it. Otherwise it runs a QSqlQuery and reads the same columns from it:
 * the values are the same either way.
 *
 * Values are bound by position. Read each column of a row once, isNull() first: reading a
 * value may change how SQLite holds it. A text read with utf8() is valid until next().
 */
class RowCursor
{
public:
    RowCursor(const Database *database, const QString &sql, const QVariantList &values = {});
    /// Runs the statement on a SQLite connection of the caller's own (a reader on another
    /// thread); `bytesAreUtf8` tells whether the file keeps its text as UTF-8.
    RowCursor(sqlite3 *connection, bool bytesAreUtf8, const QString &sql,
              const QVariantList &values = {});
    ~RowCursor();

    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    /// Moves to the next row: false after the last one, and when the statement failed.
    bool next();
    /// Whether the statement could not be prepared, or failed while it ran (a full-text query
    /// that the engine refuses fails at its first row).
    bool hasFailed() const { return m_failed; }

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    /// A text column as UTF-8; empty for NULL.
    QByteArrayView utf8(int column) const;
    /// A text column; a null text for NULL.
    QString text(int column) const;

private:
    void prepareNative(sqlite3 *connection, const QString &sql, const QVariantList &values);

    sqlite3_stmt *m_statement = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    mutable std::vector<QByteArray> m_utf8; // the QSqlQuery's texts of the current row
    bool m_bytesAreUtf8 = false;            // the file keeps its text as UTF-8
    bool m_failed = false;
};
