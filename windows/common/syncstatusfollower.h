// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/authstate.h>

#include <QObject>

class AppState;
class StatusBar;

/**
 * Keeps the sync text of a window's status bar in step with the sign-in state
 * and the sync engine, for the main window and the note windows alike: "Not
 * signed in" while signed out; signed in, the engine's state ("Synced",
 * "Syncing...", "Sync error", "Offline"; "Signed in" until a sync reports), its
 * progress while a sync runs, and why the last sync failed as the text's tool
 * tip. A sync that ends after the user signed out changes nothing: the status
 * bar goes on saying "Not signed in". Lives as long as its status bar.
 */
class SyncStatusFollower : public QObject
{
    Q_OBJECT

public:
    SyncStatusFollower(AppState *state, StatusBar *statusBar);

private:
    void onAuthStateChanged(ZentAccount::AuthState authState);
    void showState();
    void showProgress(const QString &label, int current, int total);
    void showFailure(const QString &error);

    AppState *m_state;
    StatusBar *m_statusBar;
};
