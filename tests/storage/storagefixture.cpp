// SPDX-License-Identifier: MIT
#include "tests/storage/storagefixture.h"

#include "storage/database.h"
#include "storage/platform.h"
#include "storage/sqlstatement.h"

#include <QSqlQuery>

namespace StorageTest {

// Each step runs only if the previous one succeeded. m_dataDir is declared before m_database, so
// the directory exists before the database opens and is removed only after the database is
// destroyed.
StorageFixture::StorageFixture() : m_database(std::make_unique<Database>())
{
    m_ready = m_dataDir.isValid() && m_database->open(Platform::databasePath()) &&
              m_database->runMigrations();
}

StorageFixture::~StorageFixture() = default;

// Each call runs on a new query over the store's own connection, so temp triggers created here
// apply to the repositories under test.
bool StorageFixture::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(m_database->db());
    return SqlStatement::execute(query, sql, values);
}

// This does the same as Migrations::scalar, but with bound values. A failed statement and an empty
// result both give an invalid QVariant.
QVariant StorageFixture::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(query, sql, values) || !query.next())
        return QVariant();
    return query.value(0);
}

namespace {
// The message handler is a plain function pointer with no context, so it reaches the current
// capture through this pointer.
LogCapture *activeCapture = nullptr;
}

// activeCapture is set before the handler is installed, so a message arriving right after
// installation already has somewhere to go.
LogCapture::LogCapture()
{
    activeCapture = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

// The previous handler is restored before the pointer is cleared, the reverse of the constructor's
// order.
LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    activeCapture = nullptr;
}

bool LogCapture::contains(const QString &fragment) const
{
    for (const QString &message : m_messages) {
        if (message.contains(fragment))
            return true;
    }
    return false;
}

// Each message is recorded and then passed to the handler that was installed before, so output and
// QTest's message checks behave as they would without the capture.
void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (activeCapture) {
        activeCapture->m_messages.append(text);
        if (activeCapture->m_previous)
            activeCapture->m_previous(type, context, text);
    }
}

} // namespace StorageTest
