// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>

/**
 * The keys of the preferences that more than one part of the application
 * reads or writes, with the values read while they are not stored, so that
 * writer and readers cannot drift apart.
 */
namespace PreferenceKeys {

/// "light", "dark" or "system".
inline constexpr QLatin1String ThemeMode("theme_mode");
/// Notes listed oldest first when on.
inline constexpr QLatin1String StenoMode("steno_mode");
/// The editor's body text size in points.
inline constexpr QLatin1String EditorBodyPoints("editor_body_pt");
inline constexpr int DefaultEditorBodyPoints = 12;
inline constexpr QLatin1String CloseToTray("close_to_tray");
inline constexpr QLatin1String StartMinimized("start_minimized");
/// The ids of the note windows open at quit, reopened at the next start.
inline constexpr QLatin1String RestoreNoteWindows("restore_note_windows");
/// Whether the to-do window was open at quit; it reopens at the next start.
inline constexpr QLatin1String RestoreTodosWindow("restore_todos_window");
inline constexpr QLatin1String LastWhatsNewVersion("last_whats_new_version");
/// Whether the notes sync in the background while the user is signed in.
inline constexpr QLatin1String AutoSync("auto_sync");
inline constexpr bool DefaultAutoSync = true;
/// Minutes between two background syncs.
inline constexpr QLatin1String SyncIntervalMinutes("sync_interval_minutes");
inline constexpr QLatin1String ShowOfflineNotification("show_offline_notification");
inline constexpr bool DefaultShowOfflineNotification = true;

/// The server time (ms since the epoch) up to which notes were pulled.
inline constexpr QLatin1String LastSyncTimestampMs("lastSyncTimestampMs");
/// The server time (ms since the epoch) up to which attachments were fetched.
inline constexpr QLatin1String LastAttachmentSyncMs("lastAttachmentSyncMs");
/// The account ("sub") the two cursors above belong to.
inline constexpr QLatin1String LastSyncAccountId("lastSyncAccountId");

} // namespace PreferenceKeys
