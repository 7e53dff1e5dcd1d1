// SPDX-License-Identifier: MIT
// The main window's part in sync and sharing: the sync engine's state, progress
// and failures in the status bar, the offline banner, Sync Now, and the share
// dialogs of notebooks.
#include "app/mainwindow/mainwindow.h"

#include "app/mainwindow/offlinebanner.h"
#include "state/appstate.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/sharedialogs.h"
#include "windows/common/syncstatusfollower.h"

#include <ZentAccount/client.h>
#include <ZentAccount/sharemembersdialog.h>

namespace {

constexpr int SyncFailureMessageMs = 5000;

} // namespace

void MainWindow::connectSyncEngine()
{
    // The sync text of the status bar: sign-in state, sync state, progress.
    new SyncStatusFollower(m_state, m_statusBar);
    if (SyncEngine *engine = m_state->syncEngine()) {
        connect(engine, &SyncEngine::stateChanged, this, [this](SyncEngine::SyncState state) {
            if (state == SyncEngine::Idle)
                m_shownSyncFailure.clear();
            updateOfflineBanner();
        });
        connect(engine, &SyncEngine::syncFailed, this, &MainWindow::onSyncFailed);
    }
    updateOfflineBanner();
}

void MainWindow::onSyncFailed(const QString &error)
{
    // Said once for each new reason: while offline, every pause in typing
    // would say it again.
    if (!m_state->isSignedIn() || error == m_shownSyncFailure)
        return;
    m_shownSyncFailure = error;
    m_statusBar->showMessage(tr("Sync failed: %1").arg(error), SyncFailureMessageMs);
}

void MainWindow::updateOfflineBanner()
{
    const SyncEngine *engine = m_state->syncEngine();
    const bool offline = engine && engine->state() == SyncEngine::Offline;
    const bool wanted = m_state->preferences()->getBool(
        PreferenceKeys::ShowOfflineNotification, PreferenceKeys::DefaultShowOfflineNotification);
    m_offlineBanner->setVisible(offline && wanted && m_state->isSignedIn());
}

void MainWindow::shareNotebook(const QString &notebookId)
{
    // The dialog asks for a sync first; the sidebar then shows what is stored.
    if (ZentAccount::ShareMembersDialog *dialog =
            ShareDialogs::openForNotebook(this, m_state, notebookId)) {
        connect(dialog, &ZentAccount::ShareMembersDialog::sharingChanged, this,
                &MainWindow::refreshNotebookSidebar);
    }
}

void MainWindow::syncNow()
{
    if (!m_state->isSignedIn())
        return;
    if (SyncEngine *engine = m_state->syncEngine())
        engine->syncNow();
}
