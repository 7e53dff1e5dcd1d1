// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/temporarydatadir.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtMessageHandler>

#include <memory>

class Database;

namespace StorageTest {

/**
 * A fresh data directory with a database opened at Platform::databasePath() and
 * migrated, for one test case.
 */
class StorageFixture
{
public:
    StorageFixture();
    ~StorageFixture();

    bool isReady() const { return m_ready; }
    Database *database() const { return m_database.get(); }
    QString dataDir() const { return m_dataDir.path(); }

    /// Runs one statement on the storage connection; false when it fails.
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    /// The first column of the first row of a query, or an invalid value.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

private:
    NotesTest::TemporaryDataDir m_dataDir;
    std::unique_ptr<Database> m_database;
    bool m_ready = false;
};

/// Records every log message while it lives (and still passes them on).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList messages() const { return m_messages; }
    bool contains(const QString &fragment) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace StorageTest
