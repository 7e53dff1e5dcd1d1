// SPDX-License-Identifier: MIT
#include "fakesharingbackend.h"

#include <QTimer>

#include <utility>

using ZentAccount::ShareMember;

namespace AccountTest {

FakeSharingBackend::FakeSharingBackend(QObject *parent) : ZentAccount::SharingBackend(parent) {}

void FakeSharingBackend::answer(std::function<void()> reply)
{
    // While held, answers queue in the order they were asked for and are not counted as scheduled.
    if (m_held) {
        m_pending.append(std::move(reply));
        return;
    }
    // m_scheduled is decremented before the reply runs, so openAnswers() no longer counts an
    // answer once its callback is under way.
    ++m_scheduled;
    QTimer::singleShot(0, this, [this, reply = std::move(reply)] {
        --m_scheduled;
        reply();
    });
}

void FakeSharingBackend::release()
{
    // The queue is swapped out first, so answers added while these run wait for the next
    // release(); release() does not end holding.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &reply : pending)
        reply();
}

void FakeSharingBackend::listMembers(const QString &itemId,
                                     std::function<void(QList<ShareMember>)> done)
{
    calls << QStringLiteral("list %1").arg(itemId);
    // The shares are read when the answer runs, not at call time; an unknown item gives an empty
    // list.
    answer([this, itemId, done] { done(shares.value(itemId)); });
}

void FakeSharingBackend::shareWith(const QString &itemId, const QString &accountId,
                                   const QString &permission,
                                   std::function<void(bool, QString)> done)
{
    calls << QStringLiteral("share %1 %2 %3").arg(itemId, accountId, permission);
    answer([this, itemId, accountId, permission, done] {
        // Refusal is checked when the answer runs, not when the call is made.
        if (m_refuseShares) {
            done(false, m_refusal);
            return;
        }
        // Like the sync service, the share names the account only; the
        // dialog finds the person's name among the group's members.
        ShareMember share;
        // Only accepted shares take a number, so the first one is share-1.
        share.id = QStringLiteral("share-%1").arg(m_nextShare++);
        share.accountId = accountId;
        share.permission = permission;
        shares[itemId].append(share);
        done(true, QString());
    });
}

void FakeSharingBackend::removeShare(const QString &itemId, const QString &shareId,
                                     std::function<void(bool)> done)
{
    calls << QStringLiteral("remove %1 %2").arg(itemId, shareId);
    answer([this, itemId, shareId, done] {
        if (m_refuseRemovals) {
            done(false);
            return;
        }
        // operator[] creates an empty entry for an unknown item; done(true) is reported only when
        // a share was actually removed.
        QList<ShareMember> &list = shares[itemId];
        const qsizetype before = list.size();
        list.removeIf([&shareId](const ShareMember &share) { return share.id == shareId; });
        done(list.size() != before);
    });
}

} // namespace AccountTest
