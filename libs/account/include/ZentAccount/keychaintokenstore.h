// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/tokenstore.h>
#include <ZentAccount/zentaccount_export.h>

#include <QHash>
#include <QString>

namespace QKeychain {
class Job;
}

namespace ZentAccount {

/**
 * Keeps each token as a password item of the system keychain: on Linux the
 * Secret Service (gnome-keyring, KWallet) through QtKeychain. Each operation
 * waits for its keychain job, without blocking the event loop, up to the job
 * time-out. A write counts only when its job finished without error.
 *
 * Never falls back to a plain-text store. When the Secret Service cannot be
 * reached (no service, a locked keyring that stays locked, a job that does not
 * finish) the store logs one line and keeps the tokens in memory for the rest
 * of the run; writes then report false, since nothing is persisted.
 */
class ZENTACCOUNT_EXPORT KeychainTokenStore : public TokenStore
{
public:
    /** Reverse-domain prefix of every service name; never change it, or stored tokens are lost. */
    static constexpr const char ServicePrefix[] = "com.zentrio";
    static constexpr int DefaultJobTimeoutMs = 30000;

    /** A store whose keychain service is ServicePrefix, a dot and `name`. */
    explicit KeychainTokenStore(const QString &name);
    ~KeychainTokenStore() override;

    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    void clear() override;

    QString service() const { return m_service; }
    /** False once the store has fallen back to memory for this run. */
    bool isPersistent() const { return !m_inMemory; }
    void setJobTimeout(int milliseconds) { m_jobTimeoutMs = milliseconds; }

private:
    enum class JobOutcome { Succeeded, NotFound, Failed };
    /** Runs the job to its end or its time-out; takes ownership of it. */
    JobOutcome runJob(QKeychain::Job *job, QString *readText = nullptr);
    void fallBackToMemory(const QString &reason);

    QString m_service;
    int m_jobTimeoutMs = DefaultJobTimeoutMs;
    // Set when the Secret Service failed; from then on m_memory holds the tokens.
    bool m_inMemory = false;
    QHash<QString, QString> m_memory;
};

} // namespace ZentAccount
