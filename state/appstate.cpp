// SPDX-License-Identifier: MIT
#include "state/appstate.h"

#include "state/notewindowtable.h"
#include "state/serviceconfig.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/snapshotrepository.h"
#include "storage/stagingfolder.h"
#include "sync/notesharingservice.h"
#include "sync/syncengine.h"
#include "theme/thememanager.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/group.h>
#include <ZentAccount/tokenstore.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcAppState, "notes.app")

const QString LastNotebookIdKey = QStringLiteral("lastNotebookId");
const QString LastNoteIdKey = QStringLiteral("lastNoteId");

} // namespace

AppState::AppState(QObject *parent) : QObject(parent), m_store(new NoteStore(this))
{
    connect(m_store->database(), &Database::migrationProgress, this,
            [this](int, int done, int total) { emit storeUpdateProgress(done, total); });
    // Note windows save when they close, so they must close while the
    // database is still open: at aboutToQuit, not when this object is
    // destroyed with the application object, when closing does nothing.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AppState::shutDown);
}

AppState::~AppState()
{
    // Normally the windows closed at aboutToQuit already. Otherwise (an
    // application state that ends without the event loop quitting) they close
    // here, while every service is still a child alive.
    shutDown();
}

bool AppState::isSignedIn() const
{
    return m_zentAccount && m_zentAccount->isAuthenticated();
}

void AppState::setTokenStore(std::unique_ptr<ZentAccount::TokenStore> store)
{
    m_tokenStore = std::move(store);
}

void AppState::setWelcomeNotesHook(StoreHook hook)
{
    m_welcomeNotesHook = std::move(hook);
}

bool AppState::initialize()
{
    if (m_store->isOpen())
        return true;

    Database *database = m_store->database();
    const QString path = Platform::databasePath();
    qCInfo(lcAppState).noquote() << "Opening database at:" << path;
    // A store that cannot be written now (a read-only file or folder, another program
    // holding it) fails here, where the user is told, rather than at the first save.
    if (!database->open(path) || !database->runMigrations() || !database->isWritable() ||
        !Platform::foldersAreWritable())
        return false;
    // From here on the windows wait on the database: a lock that another program holds
    // makes a write fail at once, and the write is tried again later.
    database->setBusyTimeout(Database::BusyTimeoutMs);

    m_store->createRepositories();
    connectRepositories();
    // Files of attachments whose records never got stored (a kill between the two writes,
    // an import or restore undone): nothing writes attachments yet, so none is in the middle
    // of being stored.
    attachments()->removeFilesWithoutRecord();
    // And the folders of imports, backups and restores that were killed: none runs yet.
    StagingFolder::removeLeftovers();

    m_themeManager = new ThemeManager(preferences(), this);
    // The stored choice, stored back under its own name: "system" on a first start, and
    // for a value this program does not know.
    m_themeManager->applyTheme(
        preferences()->get(PreferenceKeys::ThemeMode, QStringLiteral("system")));

    createAccountClient();
    createSyncServices();

    connect(m_zentAccount, &ZentAccount::Client::authStateChanged, this,
            &AppState::onAuthStateChanged);
    // What a sync changed (the sync states of the notes it pushed, which the repositories
    // do not announce) reaches the windows as if the repositories had said it.
    connect(m_syncEngine, &SyncEngine::dataChanged, this, [this] {
        StoreChange change;
        change.origin = ChangeOrigin::Sync;
        const ChangeAnnouncement announcing(m_store->database());
        emit notesChanged(change);
        emit notebooksChanged(change);
    });

    // Loads the stored tokens and decides the sign-in state; a user who is
    // still signed in gets the sign-in reaction now, during start-up.
    if (!m_accountStartDeferred)
        m_zentAccount->initialize();

    restoreCurrentIds();
    if (m_welcomeNotesHook)
        m_welcomeNotesHook(m_store);

    emit databaseReady();
    return true;
}

void AppState::deferAccountStart()
{
    if (!m_store->isOpen())
        m_accountStartDeferred = true;
}

void AppState::startAccount()
{
    if (!m_accountStartDeferred || !m_zentAccount)
        return;
    m_accountStartDeferred = false;
    m_zentAccount->initialize();
}

void AppState::connectRepositories()
{
    connect(notes(), &NoteRepository::changed, this, &AppState::onNotesChanged);
    connect(notebooks(), &NotebookRepository::changed, this, &AppState::notebooksChanged);
}

void AppState::createAccountClient()
{
    const QString authUrl = ServiceConfig::authBaseUrl();
    const QString accountUrl = ServiceConfig::accountApiUrl();
    const QString syncUrl = ServiceConfig::syncApiUrl();
    qCInfo(lcAppState).noquote() << "Auth:" << authUrl << "Account:" << accountUrl
                                 << "Sync:" << syncUrl;

    const ZentAccount::ClientConfig config = ServiceConfig::accountConfig();
    m_zentAccount = m_tokenStore ? new ZentAccount::Client(config, std::move(m_tokenStore), this)
                                 : new ZentAccount::Client(config, this);

    // The general HTTP client serves sync and sharing, below the sync API.
    m_zentAccount->api()->setBaseUrl(QUrl(syncUrl, QUrl::TolerantMode));
}

void AppState::createSyncServices()
{
    ZentAccount::ApiClient *api = m_zentAccount->api();
    m_syncEngine = new SyncEngine(api, notes(), notebooks(), attachments(), preferences(), this);
    m_noteSharing = new NoteSharingService(api, NoteSharingService::Kind::Note, this);
    m_notebookSharing = new NoteSharingService(api, NoteSharingService::Kind::Notebook, this);
}

void AppState::restoreCurrentIds()
{
    // Taken as they were stored: neither written back nor announced.
    if (const std::optional<QString> notebookId = preferences()->get(LastNotebookIdKey))
        m_currentNotebookId = *notebookId;
    if (const std::optional<QString> noteId = preferences()->get(LastNoteIdKey))
        m_currentNoteId = *noteId;
}

void AppState::setCurrentNotebookId(const QString &id)
{
    if (id == m_currentNotebookId)
        return;
    m_currentNotebookId = id;
    if (preferences())
        preferences()->set(LastNotebookIdKey, id);
    emit currentNotebookChanged(id);
}

void AppState::setCurrentNoteId(const QString &id)
{
    if (id == m_currentNoteId)
        return;
    m_currentNoteId = id;
    if (preferences())
        preferences()->set(LastNoteIdKey, id);
    emit currentNoteChanged(id);
}

void AppState::setNoteWindowTable(NoteWindowTable *table)
{
    m_noteWindows = table;
}

bool AppState::openNoteInWindow(const QString &noteId)
{
    return m_noteWindows && m_noteWindows->open(noteId);
}

QWidget *AppState::openNewNoteWindow()
{
    return m_noteWindows ? m_noteWindows->openNew() : nullptr;
}

QStringList AppState::openNoteWindowIds() const
{
    return m_noteWindows ? m_noteWindows->openIds() : QStringList();
}

bool AppState::closeAllNoteWindows()
{
    return !m_noteWindows || m_noteWindows->closeAll();
}

void AppState::onNoteWindowClosed(const QString &noteId)
{
    if (m_noteWindows)
        m_noteWindows->forget(noteId);
}

void AppState::emitNoteUpdatedFrom(const QString &noteId, QObject *source)
{
    if (!noteId.isEmpty())
        emit noteUpdatedExternally(noteId, source);
}

void AppState::requestPendingEdits(const QString &noteId)
{
    if (!noteId.isEmpty())
        emit pendingEditsRequested(noteId);
}

void AppState::refreshCanShare()
{
    // Signed out, or in no group: nothing to ask.
    if (!m_zentAccount || !m_zentAccount->isAuthenticated() ||
        !m_zentAccount->claims().isGroupMember()) {
        turnSharingOff();
        return;
    }

    const quint64 request = ++m_groupRequest;
    QPointer<AppState> self(this);
    m_zentAccount->account()->getGroup([self, request](const ZentAccount::Group &group) {
        // Only the latest request counts, and only while the user is signed in.
        if (!self || request != self->m_groupRequest || !self->m_zentAccount->isAuthenticated())
            return;
        // A failed request gives an empty group: sharing is off.
        self->setCanShare(group.members.size() > 1);
    });
}

void AppState::onAuthStateChanged(ZentAccount::AuthState state)
{
    if (state == ZentAccount::AuthState::Authenticated) {
        // The engine keeps its cursors per account: another account than the
        // last one synced starts from the beginning.
        m_syncEngine->setAccountId(m_zentAccount->auth()->userId());
        // Syncs at once, then on the interval the preferences set.
        m_syncEngine->startAutoSync(SyncEngine::DefaultIntervalMinutes * 60 * 1000);
        refreshCanShare();
        return;
    }
    // A sync under way finishes; none starts by itself any more.
    m_syncEngine->stopAutoSync();
    turnSharingOff();
}

void AppState::onNotesChanged(const StoreChange &change)
{
    for (const QString &noteId : change.trashed)
        emit noteDeletedExternally(noteId);
    // A note deleted for good takes its attachment records and files along, once the
    // deletion is over (WriteTurns, rule 6).
    if (!change.purged.isEmpty()) {
        m_store->database()->afterAnnouncements(this, [this, purged = change.purged] {
            for (const QString &noteId : purged)
                attachments()->deleteByNoteId(noteId);
        });
    }
    emit notesChanged(change);

    // One sync follows the last of a burst of changes, once the lists have refreshed.
    // Notebook and attachment changes schedule nothing: they wait for the next sync. What
    // a sync stored itself asks for none; an import or restore is the user's doing.
    // A setting kept on this device only (Include in To-Dos) asks for none either.
    if (change.origin != ChangeOrigin::Sync && change.reachesService() && m_syncEngine &&
        isSignedIn())
        m_syncEngine->scheduleMutationSync();
}

void AppState::shutDown()
{
    m_shuttingDown = true;
    emit shuttingDown();
}

void AppState::turnSharingOff()
{
    // A group answer still under way must not turn it back on.
    ++m_groupRequest;
    setCanShare(false);
}

void AppState::setCanShare(bool canShare)
{
    if (canShare == m_canShare)
        return;
    m_canShare = canShare;
    emit canShareChanged(canShare);
}
