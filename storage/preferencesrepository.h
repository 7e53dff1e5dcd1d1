// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class Database;

/**
 * Every setting and small piece of remembered state, as text in the key/value table
 * `preferences`. Booleans are written "1" or "0" and read as true for "1", "true" or
 * "yes"; integers as decimal text.
 */
class PreferencesRepository : public QObject
{
    Q_OBJECT

public:
    explicit PreferencesRepository(Database *database, QObject *parent = nullptr);

    /// The stored value (a NULL value is an empty text); empty when the key has no row.
    std::optional<QString> get(const QString &key) const;
    QString get(const QString &key, const QString &defaultValue) const;

    /**
     * Writes, and emits changed(), only when the stored text differs. True when the key
     * holds `value` afterwards; false, logged and without a signal, when the write failed.
     */
    bool set(const QString &key, const QString &value);
    /**
     * Deletes the key; emits changed() even when it had no row. True when the key has no
     * row afterwards; false, logged and without a signal, when the delete failed.
     */
    bool remove(const QString &key);

    int getInt(const QString &key, int defaultValue) const;
    bool getBool(const QString &key, bool defaultValue) const;
    /// set() with the decimal text.
    bool setInt(const QString &key, int value);
    /// set() with "1" or "0".
    bool setBool(const QString &key, bool value);

signals:
    void changed(const QString &key);

private:
    Database *m_database;
};
