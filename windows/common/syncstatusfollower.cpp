// SPDX-License-Identifier: MIT
#include "windows/common/syncstatusfollower.h"

#include "state/appstate.h"
#include "sync/syncengine.h"
#include "widgets/statusbar/statusbar.h"

#include <ZentAccount/client.h>

// Parented to the status bar, so it is deleted with it. Each connection is made only when its
// source exists, so without an engine the text only ever says "Not signed in" or "Signed in".
SyncStatusFollower::SyncStatusFollower(AppState *state, StatusBar *statusBar)
    : QObject(statusBar), m_state(state), m_statusBar(statusBar)
{
    if (ZentAccount::Client *account = m_state->zentAccount())
        connect(account, &ZentAccount::Client::authStateChanged, this,
                &SyncStatusFollower::onAuthStateChanged);
    if (SyncEngine *engine = m_state->syncEngine()) {
        connect(engine, &SyncEngine::stateChanged, this, &SyncStatusFollower::showState);
        connect(engine, &SyncEngine::syncProgress, this, &SyncStatusFollower::showProgress);
        connect(engine, &SyncEngine::syncFailed, this, &SyncStatusFollower::showFailure);
    }
    // A window made while signed in starts from where sync stands.
    onAuthStateChanged(m_state->isSignedIn() ? ZentAccount::AuthState::Authenticated
                                             : ZentAccount::AuthState::Unauthenticated);
}

void SyncStatusFollower::onAuthStateChanged(ZentAccount::AuthState authState)
{
    // Every state other than Authenticated counts as signed out.
    if (authState != ZentAccount::AuthState::Authenticated) {
        m_statusBar->setSyncStatus(tr("Not signed in"));
        return;
    }
    // Signing in starts a sync, whose state says more than being signed in.
    const SyncEngine *engine = m_state->syncEngine();
    // A non-Idle engine, for example one already syncing, shows its state; an Idle engine leaves
    // the plain "Signed in".
    if (engine && engine->state() != SyncEngine::Idle)
        showState();
    else
        m_statusBar->setSyncStatus(tr("Signed in"));
}

void SyncStatusFollower::showState()
{
    const SyncEngine *engine = m_state->syncEngine();
    // A state change that arrives after sign-out is dropped, so "Not signed in" stays.
    if (!engine || !m_state->isSignedIn())
        return;
    const SyncEngine::SyncState state = engine->state();
    // Only Error and Offline carry the last error as the tool tip; any other state passes an empty
    // one.
    const bool failed = state == SyncEngine::Error || state == SyncEngine::Offline;
    m_statusBar->setSyncStatus(SyncEngine::stateDisplayName(state),
                               failed ? engine->lastError() : QString());
}

void SyncStatusFollower::showProgress(const QString &label, int current, int total)
{
    if (!m_state->isSignedIn())
        return;
    QString text = label;
    // With a total of 0 or less the label is shown alone. Label "Uploading", current 3 and total
    // 1200 give "Uploading 3/1,200" in an English locale, because %L groups digits.
    if (total > 0)
        text += QStringLiteral(" %L1/%L2").arg(current).arg(total);
    m_statusBar->setSyncStatus(text);
}

void SyncStatusFollower::showFailure(const QString &error)
{
    // The state stays, with the reason as its tool tip (an authentication
    // failure sets the state before the reason).
    const SyncEngine *engine = m_state->syncEngine();
    // With no engine, or once signed out, the failure changes nothing.
    if (engine && m_state->isSignedIn())
        m_statusBar->setSyncStatus(SyncEngine::stateDisplayName(engine->state()), error);
}
