// SPDX-License-Identifier: MIT
#include "sync/syncengine.h"

#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/synclog.h"
#include "sync/syncworker.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const char Unreachable[] = "Cannot reach the sync service";
const char AuthenticationRequired[] = "Authentication required";

QString timeText(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

SyncEngine::SyncEngine(ZentAccount::ApiClient *api, NoteRepository *notes,
                       NotebookRepository *notebooks, AttachmentRepository *attachments,
                       PreferencesRepository *preferences, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_notes(notes)
    , m_notebooks(notebooks)
    , m_attachments(attachments)
    , m_preferences(preferences)
    , m_autoSyncTimer(new QTimer(this))
    , m_mutationTimer(new QTimer(this))
    , m_worker(new SyncWorker(notes, notebooks, attachments, this))
{
    // Being single-shot, each start() restarts the pause, so a burst of note changes leads to one
    // sync, 2000 ms after the last of them.
    m_mutationTimer->setSingleShot(true);
    m_mutationTimer->setInterval(MutationDelayMs);
    connect(m_autoSyncTimer, &QTimer::timeout, this, &SyncEngine::syncNow);
    connect(m_mutationTimer, &QTimer::timeout, this, &SyncEngine::syncNow);
    // A missing client or missing preferences is allowed here; syncNow() then fails with "Sync is
    // not set up".
    if (m_api)
        connect(m_api, &ZentAccount::ApiClient::authenticationRequired, this,
                &SyncEngine::onAuthenticationRequired);
    if (m_preferences)
        connect(m_preferences, &PreferencesRepository::changed, this,
                &SyncEngine::onPreferenceChanged);
}

SyncEngine::~SyncEngine() = default;

QString SyncEngine::stateDisplayName(SyncEngine::SyncState state)
{
    // Any value outside the four listed falls through to "Unknown" after the switch.
    switch (state) {
    case Idle:
        return QStringLiteral("Synced");
    case Syncing:
        return QStringLiteral("Syncing...");
    case Error:
        return QStringLiteral("Sync error");
    case Offline:
        return QStringLiteral("Offline");
    }
    return QStringLiteral("Unknown");
}

// --- scheduling ---------------------------------------------------------------------------

bool SyncEngine::isAutoSyncEnabled() const
{
    // Without preferences, automatic sync counts as enabled.
    return !m_preferences ||
           m_preferences->getBool(PreferenceKeys::AutoSync, PreferenceKeys::DefaultAutoSync);
}

bool SyncEngine::isAutoSyncActive() const
{
    return m_autoSyncArmed && isAutoSyncEnabled();
}

int SyncEngine::autoSyncIntervalMs() const
{
    // An interval that is not stored uses the one given to startAutoSync(). A stored value is
    // clamped to 1 to 120 minutes: 500 becomes 120, that is 7,200,000 ms, and 0 becomes 1, that is
    // 60,000 ms.
    if (!m_preferences || !m_preferences->get(PreferenceKeys::SyncIntervalMinutes))
        return m_fallbackIntervalMs;
    const int minutes = std::clamp(
        m_preferences->getInt(PreferenceKeys::SyncIntervalMinutes, DefaultIntervalMinutes),
        MinIntervalMinutes, MaxIntervalMinutes);
    return minutes * 60 * 1000;
}

bool SyncEngine::isChangeSyncPending() const
{
    return m_mutationTimer->isActive();
}

void SyncEngine::applyAutoSyncSettings()
{
    if (!isAutoSyncActive()) {
        m_autoSyncTimer->stop();
        return;
    }
    const int interval = autoSyncIntervalMs();
    // The timer restarts only when it is stopped or its interval differs. Setting the same value
    // again therefore does not push back the next tick.
    if (!m_autoSyncTimer->isActive() || m_autoSyncTimer->interval() != interval)
        m_autoSyncTimer->start(interval);
}

void SyncEngine::startAutoSync(int intervalMs)
{
    m_autoSyncArmed = true;
    if (intervalMs > 0)
        m_fallbackIntervalMs = intervalMs;
    // Stopping the timer first makes applyAutoSyncSettings() start a full interval from now, even
    // when the interval has not changed.
    m_autoSyncTimer->stop();
    applyAutoSyncSettings();
    if (isAutoSyncEnabled())
        syncNow();
}

void SyncEngine::stopAutoSync()
{
    m_autoSyncArmed = false;
    m_autoSyncTimer->stop();
}

void SyncEngine::scheduleMutationSync()
{
    if (!isAutoSyncEnabled())
        return;
    m_mutationTimer->start();
}

void SyncEngine::onPreferenceChanged(const QString &key)
{
    if (key == PreferenceKeys::AutoSync) {
        // This is read before applyAutoSyncSettings() starts the timer, so it tells whether
        // automatic sync has just been switched on.
        const bool wasRunning = m_autoSyncTimer->isActive();
        applyAutoSyncSettings();
        // Switching off drops a change sync that is waiting, but a sync already running goes on.
        if (!isAutoSyncEnabled())
            m_mutationTimer->stop();
        else if (!wasRunning && isAutoSyncActive())
            syncNow(); // switched on while signed in: catch up at once
    } else if (key == PreferenceKeys::SyncIntervalMinutes) {
        applyAutoSyncSettings();
    }
}

void SyncEngine::setAccountId(const QString &accountId)
{
    m_accountId = accountId;
}

QString SyncEngine::cursor(QLatin1String key) const
{
    // This needs preferences; it is reached only from a sync, which syncNow() starts only after
    // checking them. A stored value that is not a number is returned as it stands.
    const QString stored = m_preferences->get(key, QString());
    bool number = false;
    const qint64 millis = stored.toLongLong(&number);
    // Stored by an earlier program that took any time: asking from there would bring no
    // later change at all. Everything comes again instead, and the next cursor replaces it.
    if (number && !untrustedCursor(millis).isEmpty()) {
        qCWarning(lcSync) << "sync cursor ignored, it lies in the future:" << key << stored;
        return QString();
    }
    return stored;
}

QString SyncEngine::untrustedCursor(qint64 millis)
{
    // Only a time ahead of now by more than a day is refused. Now plus 25 hours is 90,000,000 ms
    // ahead, which is over 86,400,000, so it is refused. Any past time is taken.
    if (millis - QDateTime::currentMSecsSinceEpoch() <= MaxServiceClockAheadMs)
        return QString();
    return QStringLiteral("the service's time (%1) is more than a day ahead of this device's "
                          "clock")
        .arg(timeText(millis));
}

bool SyncEngine::forgetCursorsOfOtherAccount()
{
    // With no preferences or no account to compare, there is nothing to forget.
    if (!m_preferences || m_accountId.isEmpty())
        return true;
    if (m_preferences->get(PreferenceKeys::LastSyncAccountId, QString()) == m_accountId)
        return true;
    // The account is taken as this one's only once the other's cursors are gone: until then
    // every sync tries again.
    return m_preferences->remove(PreferenceKeys::LastSyncTimestampMs) &&
           m_preferences->remove(PreferenceKeys::LastAttachmentSyncMs) &&
           m_preferences->set(PreferenceKeys::LastSyncAccountId, m_accountId);
}

// --- the chain ----------------------------------------------------------------------------

void SyncEngine::syncNow()
{
    if (m_running) {
        // This is a flag, not a count, so any number of requests during a run collapse into one
        // more sync.
        m_resyncRequested = true;
        return;
    }
    m_running = true;
    // These per-run records start empty in each sync, so nothing from the run before carries over.
    m_changedInRun = false;
    m_authFailedInRun = false;
    m_runError.clear();
    m_pushConflicts.clear();
    // The state becomes Syncing before the setup checks, so a failure below still emits a state
    // change to Error.
    setState(Syncing);
    if (!m_api || !m_notes || !m_notebooks || !m_attachments || !m_preferences) {
        failSync(Error, QStringLiteral("Sync is not set up"));
        return;
    }
    if (!forgetCursorsOfOtherAccount()) {
        // Pulling from another account's cursors would never bring this one's older notes.
        failSync(Error, QStringLiteral("Sync could not start: the sync state of the account "
                                       "signed in before could not be cleared"));
        return;
    }
    // This starts the chain; each phase's completion starts the next phase.
    pushPendingNotebooks();
}

void SyncEngine::setState(SyncEngine::SyncState state)
{
    // The state change is emitted only when the state actually changes.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SyncEngine::finishSync(bool changed)
{
    if (m_authFailedInRun) {
        // The sign-in failed while this sync ran: it did not reach everything.
        failSync(Error, QLatin1String(AuthenticationRequired));
        return;
    }
    m_running = false;
    setState(Idle);
    emit syncCompleted();
    if (changed)
        emit dataChanged();
    // Only a sync that reached its end starts the one asked for in the meantime; failSync() starts
    // none.
    if (m_resyncRequested) {
        m_resyncRequested = false;
        syncNow();
    }
}

void SyncEngine::failSync(SyncEngine::SyncState state, const QString &error)
{
    // When the sign-in failed during this run, onAuthenticationRequired() has already emitted
    // syncFailed with this message, so it is not emitted twice.
    const bool reported = m_authFailedInRun && error == QLatin1String(AuthenticationRequired);
    m_running = false;
    // The phase queues are emptied so that a later sync builds its own.
    m_notebookQueue.clear();
    m_uploadQueue.clear();
    m_downloadQueue.clear();
    m_lastError = error;
    setState(state);
    if (!reported)
        emit syncFailed(error);
    // What was stored before the failure (notes marked synced, a pulled batch) still
    // changed the lists.
    if (m_changedInRun)
        emit dataChanged();
}

void SyncEngine::endSync()
{
    if (!m_runError.isEmpty()) {
        failSync(Error, m_runError);
        return;
    }
    finishSync(m_changedInRun);
}

bool SyncEngine::endsSync(const RawReply &reply)
{
    switch (reply.failure) {
    case RawReply::Failure::None:
        break;
    case RawReply::Failure::Network:
        failSync(Offline, QLatin1String(Unreachable));
        return true;
    case RawReply::Failure::Deadline:
        // Unreachable in effect; the next sync on the schedule tries again.
        failSync(Offline,
                 QStringLiteral("The sync service did not answer in time: %1").arg(reply.error));
        return true;
    case RawReply::Failure::TooLarge:
        failSync(Error,
                 QStringLiteral("The sync service sent too much at once: %1").arg(reply.error));
        return true;
    }
    // A 401 ends the sync like an authentication failure; any other status is left to the phase
    // that sent the request.
    if (reply.status == 401) {
        failSync(Error, QLatin1String(AuthenticationRequired));
        return true;
    }
    return false;
}

void SyncEngine::onAuthenticationRequired()
{
    // Outside a sync this only shows the error; m_running stays as it is.
    if (m_running)
        m_authFailedInRun = true;
    setState(Error);
    m_lastError = QLatin1String(AuthenticationRequired);
    emit syncFailed(m_lastError);
}

SyncEngine::RawDone SyncEngine::guarded(RawDone done)
{
    // The QPointer becomes null when the engine is destroyed, so a reply that arrives later is
    // dropped unread.
    QPointer<SyncEngine> self(this);
    return [self, done = std::move(done)](const RawReply &reply) {
        if (self)
            done(reply);
    };
}

void SyncEngine::send(const QString &method, const QString &path, const QJsonObject &body,
                      RawDone done)
{
    // An empty object sends no body at all; any other body is sent as compact JSON.
    const QByteArray bytes =
        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    m_api->sendRaw(method, path, bytes, guarded(std::move(done)));
}
