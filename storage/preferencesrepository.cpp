// SPDX-License-Identifier: MIT
#include "storage/preferencesrepository.h"

#include "storage/database.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"

#include <QSqlError>
#include <QSqlQuery>

// Keeps preferences as text rows in `preferences`, one per key, reached through m_database->db().
// get() is the single read that the default, integer and boolean getters and set() all build on.
// set() and remove() write first, then emit changed() while a ChangeAnnouncement on the same
// database is alive.
PreferencesRepository::PreferencesRepository(Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{}

std::optional<QString> PreferencesRepository::get(const QString &key) const
{
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT value FROM preferences WHERE key = ?"));
    query.addBindValue(key);
    // A failed query and a missing row both give nullopt, so callers cannot tell them apart, and
    // get(key, default) returns the default in both cases.
    if (!query.exec() || !query.next())
        return std::nullopt;
    const QString value = query.value(0).toString();
    // A NULL column reads as a null QString. It is turned into an empty, non-null text so the key
    // still counts as present.
    return value.isNull() ? QStringLiteral("") : value;
}

QString PreferencesRepository::get(const QString &key, const QString &defaultValue) const
{
    return get(key).value_or(defaultValue);
}

bool PreferencesRepository::set(const QString &key, const QString &value)
{
    const std::optional<QString> stored = get(key);
    // An unchanged value skips both the write and the signal. A key with no row is always written,
    // even when the value is "".
    if (stored && *stored == value)
        return true;
    QSqlQuery query(m_database->db());
    // The upsert keeps exactly one row per key: a second set() replaces the value instead of
    // adding a row.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("INSERT INTO preferences (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            {key, value})) {
        qCWarning(lcStorage).noquote()
            << "PreferencesRepository::set failed:" << key << "-" << query.lastError().text();
        return false;
    }
    // The announcement lives until the function returns, so changed() is emitted while it exists.
    const ChangeAnnouncement announcing(m_database);
    emit changed(key);
    return true;
}

bool PreferencesRepository::remove(const QString &key)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(query, QStringLiteral("DELETE FROM preferences WHERE key = ?"),
                               {key})) {
        qCWarning(lcStorage).noquote()
            << "PreferencesRepository::remove failed:" << key << "-" << query.lastError().text();
        return false;
    }
    const ChangeAnnouncement announcing(m_database);
    emit changed(key);
    return true;
}

int PreferencesRepository::getInt(const QString &key, int defaultValue) const
{
    const std::optional<QString> stored = get(key);
    if (!stored)
        return defaultValue;
    bool ok = false;
    // Parsed in base 10, so text such as "12.5" or "abc" fails and the caller's default is
    // returned.
    const int value = stored->toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool PreferencesRepository::getBool(const QString &key, bool defaultValue) const
{
    const std::optional<QString> stored = get(key);
    if (!stored)
        return defaultValue;
    // The comparison is exact, so any other stored text ("0", "false", "", "True") reads as false,
    // not as the default.
    return *stored == QLatin1String("1") || *stored == QLatin1String("true") ||
           *stored == QLatin1String("yes");
}

bool PreferencesRepository::setInt(const QString &key, int value)
{
    return set(key, QString::number(value));
}

bool PreferencesRepository::setBool(const QString &key, bool value)
{
    return set(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
