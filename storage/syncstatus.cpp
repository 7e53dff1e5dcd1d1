// SPDX-License-Identifier: MIT
#include "storage/syncstatus.h"

QString syncStatusToString(SyncStatus status)
{
    // Pending leaves the switch for the shared return below, which also answers any value outside
    // the three enumerators.
    switch (status) {
    case SyncStatus::Synced:
        return QStringLiteral("synced");
    case SyncStatus::Conflict:
        return QStringLiteral("conflict");
    case SyncStatus::Pending:
        break;
    }
    return QStringLiteral("pending");
}

// The comparison is exact, so "Synced", an empty text or a null one all give Pending.
SyncStatus syncStatusFromString(const QString &text)
{
    if (text == QLatin1String("synced"))
        return SyncStatus::Synced;
    if (text == QLatin1String("conflict"))
        return SyncStatus::Conflict;
    return SyncStatus::Pending;
}
