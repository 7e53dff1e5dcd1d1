// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/sharemember.h>
#include <ZentAccount/sharingbackend.h>

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

namespace AccountTest {

/**
 * A sharing backend in memory for the share dialog's tests. It keeps the
 * shares of each item, answers from the event loop (or, while held, only when
 * release() is called), can be told to refuse, and logs every call as
 * "list <item>", "share <item> <account> <permission>" or
 * "remove <item> <share>".
 */
class FakeSharingBackend : public ZentAccount::SharingBackend
{
    Q_OBJECT

public:
    explicit FakeSharingBackend(QObject *parent = nullptr);

    void listMembers(const QString &itemId,
                     std::function<void(QList<ZentAccount::ShareMember>)> done) override;
    void shareWith(const QString &itemId, const QString &accountId, const QString &permission,
                   std::function<void(bool, QString)> done) override;
    void removeShare(const QString &itemId, const QString &shareId,
                     std::function<void(bool)> done) override;

    /** Keep every answer back until release(). */
    void setHeld(bool held) { m_held = held; }
    /** Sends the answers kept back, in the order they were asked for. */
    void release();
    int heldAnswers() const { return m_pending.size(); }
    /** Answers not yet given: those held back and those on their way from the event loop. */
    int openAnswers() const { return int(m_pending.size()) + m_scheduled; }

    /** Shares are refused with `message` (may be empty). */
    void refuseShares(const QString &message)
    {
        m_refuseShares = true;
        m_refusal = message;
    }
    void refuseRemovals() { m_refuseRemovals = true; }

    QHash<QString, QList<ZentAccount::ShareMember>> shares;
    QStringList calls;

private:
    void answer(std::function<void()> reply);

    bool m_held = false;
    bool m_refuseShares = false;
    bool m_refuseRemovals = false;
    QString m_refusal;
    int m_nextShare = 1;
    int m_scheduled = 0;
    QList<std::function<void()>> m_pending;
};

} // namespace AccountTest
