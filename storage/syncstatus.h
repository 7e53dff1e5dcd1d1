// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>

/**
 * Whether a note, notebook or attachment still has to be pushed to the sync
 * service. The numeric values also travel as the note list's sync-state role.
 */
enum class SyncStatus {
    Pending = 0,
    Synced = 1,
    Conflict = 2, ///< for an attachment: refused by the sync service, not uploaded again
};

/// The stored text: "pending", "synced" or "conflict"; any other value gives "pending".
QString syncStatusToString(SyncStatus status);

/// Exactly "synced" or "conflict" give those states; anything else (case matters) is Pending.
SyncStatus syncStatusFromString(const QString &text);

Q_DECLARE_METATYPE(SyncStatus)
