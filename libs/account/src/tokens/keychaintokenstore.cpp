// SPDX-License-Identifier: MIT
#include <ZentAccount/keychaintokenstore.h>

#include "common/logging.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace ZentAccount {

KeychainTokenStore::KeychainTokenStore(const QString &name)
    : m_service(QLatin1String(ServicePrefix) + QLatin1Char('.') + name)
{}

KeychainTokenStore::~KeychainTokenStore() = default;

std::optional<QString> KeychainTokenStore::read(const QString &key)
{
    if (m_inMemory) {
        const auto found = m_memory.constFind(key);
        return found == m_memory.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QString text;
    if (runJob(job, &text) != JobOutcome::Succeeded)
        return std::nullopt;
    return text;
}

bool KeychainTokenStore::write(const QString &key, const QString &value)
{
    if (!m_inMemory) {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        if (runJob(job) == JobOutcome::Succeeded)
            return true;
    }
    // Not persisted: the value lives only as long as this run.
    if (m_inMemory)
        m_memory.insert(key, value);
    return false;
}

bool KeychainTokenStore::remove(const QString &key)
{
    if (m_inMemory) {
        m_memory.remove(key);
        return true;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = runJob(job);
    if (m_inMemory) {
        // The keychain went away during this call; nothing of ours is left in memory.
        m_memory.remove(key);
        return true;
    }
    return outcome != JobOutcome::Failed;
}

void KeychainTokenStore::clear()
{
    remove(QLatin1String(AccessTokenKey));
    remove(QLatin1String(RefreshTokenKey));
}

KeychainTokenStore::JobOutcome KeychainTokenStore::runJob(QKeychain::Job *job, QString *readText)
{
    // Never a plain-text fallback: the tokens must not end up in a file.
    job->setInsecureFallback(false);
    job->setAutoDelete(false);

    // Wait for the job in a local loop. User input stays queued meanwhile, so
    // no command can start while a token is half written.
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(m_jobTimeoutMs);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        // The job may still finish later; let it delete itself then.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        fallBackToMemory(QStringLiteral("no answer within %1 ms").arg(m_jobTimeoutMs));
        return JobOutcome::Failed;
    }

    const QKeychain::Error error = job->error();
    const QString errorText = job->errorString();
    if (error == QKeychain::NoError && readText) {
        if (auto *readJob = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            *readText = readJob->textData();
    }
    job->deleteLater();

    switch (error) {
    case QKeychain::NoError:
        return JobOutcome::Succeeded;
    case QKeychain::EntryNotFound:
        return JobOutcome::NotFound;
    default:
        fallBackToMemory(errorText);
        return JobOutcome::Failed;
    }
}

void KeychainTokenStore::fallBackToMemory(const QString &reason)
{
    if (m_inMemory)
        return;
    m_inMemory = true;
    // The reason comes from the keychain service; it names no stored value.
    qCWarning(lcAccount).noquote() << "KeychainTokenStore: the Secret Service is not usable (" +
                                          reason +
                                          "); sign-in tokens are kept in memory for this run only";
}

} // namespace ZentAccount
