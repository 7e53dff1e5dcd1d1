// SPDX-License-Identifier: MIT
#include "storage/rowcursor.h"

#include "storage/database.h"

#include <QSqlQuery>

#include <sqlite3.h>

// With a native handle, the statement runs on SQLite directly and the file's encoding is noted for
// utf8(). Otherwise a forward-only QSqlQuery runs it. When prepare fails, nothing is bound and
// exec is never tried, so hasFailed() keeps that first failure.
RowCursor::RowCursor(const Database *database, const QString &sql, const QVariantList &values)
{
    if (sqlite3 *native = database->nativeHandle()) {
        m_bytesAreUtf8 = database->isUtf8();
        prepareNative(native, sql, values);
        return;
    }

    m_query = std::make_unique<QSqlQuery>(database->db());
    m_query->setForwardOnly(true);
    m_failed = !m_query->prepare(sql);
    for (int i = 0; i < values.size() && !m_failed; ++i)
        m_query->bindValue(i, values.at(i));
    m_failed = m_failed || !m_query->exec();
}

RowCursor::RowCursor(sqlite3 *connection, bool bytesAreUtf8, const QString &sql,
                     const QVariantList &values)
    : m_bytesAreUtf8(bytesAreUtf8)
{
    prepareNative(connection, sql, values);
}

void RowCursor::prepareNative(sqlite3 *connection, const QString &sql, const QVariantList &values)
{
    const QByteArray text = sql.toUtf8();
    // The byte length is passed, so SQLite looks for no terminator; with no tail asked for, only
    // the first statement in `sql` is prepared.
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &m_statement, nullptr) !=
        SQLITE_OK) {
        m_failed = true;
        return;
    }
    // SQLite numbers parameters from 1, so value i goes to i + 1, and binding stops at the first
    // failure. A null variant binds NULL and a text binds its UTF-8, which SQLite copies
    // (SQLITE_TRANSIENT) because the local array goes at the end of the branch. A double binds a
    // real, and every other value a 64-bit integer, e.g. true as 1.
    for (int i = 0; i < values.size() && !m_failed; ++i) {
        const QVariant &value = values.at(i);
        int result = SQLITE_OK;
        if (value.isNull()) {
            result = sqlite3_bind_null(m_statement, i + 1);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray utf8 = value.toString().toUtf8();
            result =
                sqlite3_bind_text64(m_statement, i + 1, utf8.constData(),
                                    sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (value.typeId() == QMetaType::Double) {
            result = sqlite3_bind_double(m_statement, i + 1, value.toDouble());
        } else {
            result = sqlite3_bind_int64(m_statement, i + 1, value.toLongLong());
        }
        m_failed = result != SQLITE_OK;
    }
}

RowCursor::~RowCursor()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

bool RowCursor::next()
{
    if (m_failed)
        return false;
    if (m_statement) {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        // Any result but a row or the end marks the cursor failed, so each later next() gives
        // false without stepping.
        m_failed = result != SQLITE_DONE;
        return false;
    }
    // Drops the copies that utf8() made for the previous row.
    m_utf8.clear();
    return m_query->next();
}

bool RowCursor::isNull(int column) const
{
    if (m_statement)
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    return m_query->isNull(column);
}

qint64 RowCursor::integer(int column) const
{
    if (m_statement)
        return sqlite3_column_int64(m_statement, column);
    return m_query->value(column).toLongLong();
}

double RowCursor::real(int column) const
{
    if (m_statement)
        return sqlite3_column_double(m_statement, column);
    return m_query->value(column).toDouble();
}

QByteArrayView RowCursor::utf8(int column) const
{
    if (m_statement) {
        // In a UTF-8 file a text's bytes are its UTF-8, read where they lie; asking for text
        // would copy them to add a terminator. The value first, then its length: asking for
        // the value may convert it.
        const void *value = m_bytesAreUtf8 ? sqlite3_column_blob(m_statement, column)
                                           : sqlite3_column_text(m_statement, column);
        // For a NULL the pointer is null and the length 0, which makes an empty view.
        return QByteArrayView(static_cast<const char *>(value),
                              sqlite3_column_bytes(m_statement, column));
    }
    // The QSqlQuery's value is copied into this column's slot, grown on demand, so the view points
    // at bytes the cursor owns. A byte array is taken as it is and anything else through its text,
    // e.g. the integer 42 as "42".
    if (m_utf8.size() <= size_t(column))
        m_utf8.resize(size_t(column) + 1);
    const QVariant value = m_query->value(column);
    m_utf8[size_t(column)] =
        value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    return m_utf8[size_t(column)];
}

QString RowCursor::text(int column) const
{
    // Checked first so that a NULL gives a null QString, told apart from an empty text.
    if (isNull(column))
        return QString();
    return QString::fromUtf8(utf8(column));
}
