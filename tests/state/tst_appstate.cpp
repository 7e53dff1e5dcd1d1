// SPDX-License-Identifier: MIT
#include "state/appstate.h"

#include "services/samplenotesloader.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "storage/snapshotrepository.h"
#include "storage/uuidgenerator.h"
#include "sync/notesharingservice.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/state/fakeserviceenvironment.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/support/temporarydatadir.h"
#include "tests/sync/support/fakesyncservice.h"
#include "theme/style.h"
#include "theme/thememanager.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/loginresult.h>
#include <ZentAccount/tokenstore.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using AccountTest::FakeAccountServer;
using AccountTest::MemoryTokenStore;
using AccountTest::RouteBehaviour;

namespace {

Note makeNote(const QString &text)
{
    Note note;
    note.id = UuidGenerator::create();
    note.body = QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return note;
}

Notebook makeNotebook(const QString &name)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = QDateTime::currentDateTimeUtc();
    notebook.updatedAt = notebook.createdAt;
    return notebook;
}

Attachment makeAttachment(const QString &noteId)
{
    Attachment attachment;
    attachment.id = UuidGenerator::create();
    attachment.noteId = noteId;
    attachment.filename = QStringLiteral("photo.png");
    attachment.mimeType = QStringLiteral("image/png");
    attachment.sizeBytes = 4;
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    return attachment;
}

QJsonObject groupOf(int members)
{
    QJsonArray list;
    for (int i = 0; i < members; ++i)
        list.append(
            QJsonObject{{QStringLiteral("account_id"), QStringLiteral("u-%1").arg(i + 1)},
                        {QStringLiteral("display_name"), QStringLiteral("Member %1").arg(i)},
                        {QStringLiteral("role"), i == 0 ? "owner" : "member"}});
    return {{QStringLiteral("id"), QStringLiteral("g-1")},
            {QStringLiteral("name"), QStringLiteral("Family")},
            {QStringLiteral("members"), list}};
}

} // namespace

/**
 * The application state on a temporary data directory, its account client
 * pointed at a fake account server on 127.0.0.1 through the environment, with
 * the tokens in memory.
 */
class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initializeBuildsTheServices();
    void initializeFailsWithoutDatabase_data();
    void initializeFailsWithoutDatabase();
    void relaysStorageSignals();
    void purgeDeletesAttachments();
    void purgeSignalAloneDeletesAttachments();
    void attachmentFilesWithoutRecordGoAtStart();
    void themeAppliedAtStartUp_data();
    void themeAppliedAtStartUp();
    void accountClientUsesConfiguredServices();
    void currentIds_data();
    void currentIds();
    void currentIdsRestored();
    void canShareFollowsGroupSize_data();
    void canShareFollowsGroupSize();
    void canShareTransitions();
    void canShareAfterSignInDuringRun();
    void staleGroupAnswerAfterSignOutIsDropped();
    void welcomeNotesOnFirstRunOnly();
    void servicesStillExistAtAboutToQuit();
    void signInDrivesAutomaticSync();
    void noteChangesAskForASyncWhileSignedIn_data();
    void noteChangesAskForASyncWhileSignedIn();
    void onlyChangesNotMadeBySyncAskForASync_data();
    void onlyChangesNotMadeBySyncAskForASync();
    void syncChangesReachTheLists();

private:
    std::unique_ptr<AppState> makeState();
    /**
     * An initialised state syncing with a fake notes sync service, signed in when
     * asked, without the welcome notes (whose first start would ask for a sync);
     * null when it did not start.
     */
    std::unique_ptr<AppState> startSyncingState(bool signedIn);
    /// Puts a valid token pair for the fake server's user into the token store.
    void storeSignedInTokens();

    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeAccountServer> m_server;
    std::unique_ptr<NotesTest::FakeServiceEnvironment> m_services;
    std::shared_ptr<MemoryTokenStore::Shared> m_tokens;
    std::unique_ptr<NotesTest::FakeSyncEnvironment> m_sync;
};

void TestAppState::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    QVERIFY(m_dataDir->isValid());
    m_server = std::make_unique<FakeAccountServer>();
    QVERIFY(m_server->start());
    m_tokens = std::make_shared<MemoryTokenStore::Shared>();

    m_services = std::make_unique<NotesTest::FakeServiceEnvironment>(*m_server);
}

void TestAppState::cleanup()
{
    m_sync.reset();
    m_services.reset();
    qunsetenv("NOTES_COLOR_SCHEME");
    m_server.reset();
    m_dataDir.reset();
}

std::unique_ptr<AppState> TestAppState::makeState()
{
    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>(m_tokens));
    state->setWelcomeNotesHook(&SampleNotesLoader::insertWelcomeNotesIfFirstRun);
    return state;
}

std::unique_ptr<AppState> TestAppState::startSyncingState(bool signedIn)
{
    m_sync = std::make_unique<NotesTest::FakeSyncEnvironment>();
    if (!m_sync->isReady())
        return nullptr;
    if (signedIn)
        storeSignedInTokens();
    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>(m_tokens));
    return state->initialize() ? std::move(state) : nullptr;
}

void TestAppState::storeSignedInTokens()
{
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_tokens->items.insert(QLatin1String(ZentAccount::TokenStore::AccessTokenKey), tokens.access);
    m_tokens->items.insert(QLatin1String(ZentAccount::TokenStore::RefreshTokenKey), tokens.refresh);
}

void TestAppState::initializeBuildsTheServices()
{
    auto state = makeState();
    QVERIFY(!state->notes());
    QVERIFY(!state->preferences());
    QVERIFY(!state->zentAccount());
    QVERIFY(!state->themeManager());

    QSignalSpy ready(state.get(), &AppState::databaseReady);
    QVERIFY(state->initialize());
    QCOMPARE(ready.count(), 1);

    QVERIFY(state->notes());
    QVERIFY(state->notebooks());
    QVERIFY(state->preferences());
    QVERIFY(state->snapshots());
    QVERIFY(state->attachments());
    QVERIFY(state->themeManager());
    QVERIFY(state->zentAccount());
    QVERIFY(state->syncEngine());
    QVERIFY(state->noteSharingService());
    QVERIFY(state->notebookSharingService());
    // The repositories belong to the store, which the state owns with the other services.
    for (QObject *repository :
         std::initializer_list<QObject *>{state->notes(), state->notebooks(), state->preferences(),
                                          state->snapshots(), state->attachments()})
        QCOMPARE(repository->parent(), state->store());
    for (QObject *service : std::initializer_list<QObject *>{
             state->store(), state->themeManager(), state->zentAccount(), state->syncEngine(),
             state->noteSharingService(), state->notebookSharingService()})
        QCOMPARE(service->parent(), state.get());
    // One sharing service per kind of item.
    auto *noteSharing = qobject_cast<NoteSharingService *>(state->noteSharingService());
    auto *notebookSharing = qobject_cast<NoteSharingService *>(state->notebookSharingService());
    QVERIFY(noteSharing && notebookSharing);
    QCOMPARE(noteSharing->kind(), NoteSharingService::Kind::Note);
    QCOMPARE(notebookSharing->kind(), NoteSharingService::Kind::Notebook);
    // Signed out, nothing syncs by itself.
    QCOMPARE(state->syncEngine()->state(), SyncEngine::Idle);
    QVERIFY(!state->syncEngine()->isRunning());
    QVERIFY(!state->syncEngine()->isAutoSyncActive());

    QVERIFY(QFile::exists(Platform::databasePath()));
    QVERIFY(!state->zentAccount()->isAuthenticated());
    QVERIFY(!state->canShare());
    QVERIFY(state->currentNoteId().isEmpty());
    QVERIFY(state->currentNotebookId().isEmpty());
}

void TestAppState::initializeFailsWithoutDatabase_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("database path is a folder") << "folder";
    QTest::newRow("database file is not SQLite") << "garbage";
    QTest::newRow("client id file holds no identifier") << "client id";
}

void TestAppState::initializeFailsWithoutDatabase()
{
    QFETCH(QString, damage);
    if (damage == QLatin1String("client id")) {
        QFile file(Platform::clientIdPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an identifier");
    } else if (damage == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(Platform::databasePath()));
    } else {
        QFile file(Platform::databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }

    auto state = makeState();
    QSignalSpy ready(state.get(), &AppState::databaseReady);
    QVERIFY(!state->initialize());
    QCOMPARE(ready.count(), 0);
    QVERIFY(!state->notes());
    QVERIFY(!state->notebooks());
    QVERIFY(!state->preferences());
    QVERIFY(!state->snapshots());
    QVERIFY(!state->attachments());
    QVERIFY(!state->themeManager());
    QVERIFY(!state->zentAccount());
    QCOMPARE(m_server->requests().size(), 0);
}

void TestAppState::relaysStorageSignals()
{
    auto state = makeState();
    QVERIFY(state->initialize());
    QSignalSpy notesChanged(state.get(), &AppState::notesChanged);
    QSignalSpy notebooksChanged(state.get(), &AppState::notebooksChanged);
    QSignalSpy deleted(state.get(), &AppState::noteDeletedExternally);

    // Relays are direct: the relayed signal has arrived when the write returns.
    const Note note = makeNote(QStringLiteral("Relayed"));
    QVERIFY(state->notes()->insert(note));
    QCOMPARE(notesChanged.count(), 1);

    QVERIFY(state->notebooks()->insert(makeNotebook(QStringLiteral("Work"))));
    QCOMPARE(notebooksChanged.count(), 1);
    QCOMPARE(notesChanged.count(), 1);

    QVERIFY(state->notes()->softDelete(note.id));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), note.id);
    QCOMPARE(notesChanged.count(), 2);

    // The change as the repository announced it, its writer included.
    QObject writer;
    {
        const ChangeScope scope(state->notes()->database(), ChangeOrigin::User, &writer);
        QVERIFY(state->notes()->restore(note.id));
    }
    QCOMPARE(notesChanged.count(), 3);
    const auto change = notesChanged.at(2).at(0).value<StoreChange>();
    QCOMPARE(change.stored, QSet<QString>({note.id}));
    QCOMPARE(change.writer, static_cast<const void *>(&writer));
}

void TestAppState::purgeDeletesAttachments()
{
    auto state = makeState();
    QVERIFY(state->initialize());
    const Note note = makeNote(QStringLiteral("With a file"));
    QVERIFY(state->notes()->insert(note));
    const Attachment attachment = makeAttachment(note.id);
    QVERIFY(state->attachments()->insert(attachment));
    QVERIFY(state->attachments()->saveFile(attachment.id, "data"));
    const QString path = AttachmentRepository::filePath(attachment.id);
    QVERIFY(QFile::exists(path));

    QSignalSpy deleted(state.get(), &AppState::noteDeletedExternally);
    QVERIFY(state->notes()->hardDelete(note.id));
    QVERIFY(!state->attachments()->getById(attachment.id));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(deleted.count(), 0);
}

// A kill between an attachment's file and its record, or a rolled-back import or restore,
// leaves files that nothing names: the next start removes them, and only them.
void TestAppState::attachmentFilesWithoutRecordGoAtStart()
{
    Attachment kept;
    {
        auto first = makeState();
        QVERIFY(first->initialize());
        const Note note = makeNote(QStringLiteral("With a file"));
        QVERIFY(first->notes()->insert(note));
        kept = makeAttachment(note.id);
        QVERIFY(first->attachments()->saveFile(kept.id, "kept"));
        QVERIFY(first->attachments()->insert(kept));
        // Written, its record never stored.
        QVERIFY(first->attachments()->saveFile(UuidGenerator::create(), "orphan"));
    }
    QDir folder(Platform::attachmentsDir());
    // Half written by a file save that never finished.
    QFile partial(folder.filePath(kept.id + QStringLiteral(".Ab12Cd")));
    QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write("part") == 4);
    partial.close();
    QCOMPARE(folder.entryList(QDir::Files).size(), 3);

    auto state = makeState();
    QVERIFY(state->initialize());
    QCOMPARE(folder.entryList(QDir::Files), QStringList{kept.id});
    QCOMPARE(state->attachments()->loadFile(kept.id), QByteArray("kept"));
}

void TestAppState::purgeSignalAloneDeletesAttachments()
{
    // Whoever announces a purge, the application state removes the note's files.
    auto state = makeState();
    QVERIFY(state->initialize());
    const Note purgedNote = makeNote(QStringLiteral("Purged"));
    const Note otherNote = makeNote(QStringLiteral("Other"));
    QVERIFY(state->notes()->insert(purgedNote));
    QVERIFY(state->notes()->insert(otherNote));
    const QString noteId = purgedNote.id;
    const Attachment kept = makeAttachment(otherNote.id);
    const Attachment purged = makeAttachment(noteId);
    QVERIFY(state->attachments()->insert(kept));
    QVERIFY(state->attachments()->insert(purged));
    QVERIFY(state->attachments()->saveFile(purged.id, "bytes"));

    StoreChange purge;
    purge.purged.insert(noteId);
    state->notes()->announce(purge);
    QVERIFY(!state->attachments()->getById(purged.id));
    QVERIFY(!QFile::exists(AttachmentRepository::filePath(purged.id)));
    QVERIFY(state->attachments()->getById(kept.id));
}

void TestAppState::themeAppliedAtStartUp_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("systemScheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << "dark"
                          << "light" << true;
    QTest::newRow("light") << "light"
                           << "dark" << false;
    QTest::newRow("nothing stored follows a dark system") << QString() << "dark" << true;
    QTest::newRow("nothing stored follows a light system") << QString() << "light" << false;
}

void TestAppState::themeAppliedAtStartUp()
{
    QFETCH(QString, stored);
    QFETCH(QString, systemScheme);
    QFETCH(bool, dark);
    qputenv("NOTES_COLOR_SCHEME", systemScheme.toUtf8());

    if (!stored.isEmpty()) {
        auto first = makeState();
        QVERIFY(first->initialize());
        first->preferences()->set(QStringLiteral("theme_mode"), stored);
    }

    auto state = makeState();
    QVERIFY(state->initialize());
    QCOMPARE(Style::Color::isDark(), dark);
    // A start writes nothing the user did not choose: a write waits for the disk.
    QCOMPARE(state->preferences()->get(QStringLiteral("theme_mode")),
             stored.isEmpty() ? std::optional<QString>() : std::optional<QString>(stored));
}

void TestAppState::accountClientUsesConfiguredServices()
{
    // Only a refresh token is stored: start-up refreshes it at the configured
    // authentication service and realm.
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_server->setGroup(groupOf(2));
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_tokens->items.insert(QLatin1String(ZentAccount::TokenStore::RefreshTokenKey), tokens.refresh);

    auto state = makeState();
    QVERIFY(state->initialize());
    QCOMPARE(state->zentAccount()->api()->baseUrl(),
             QUrl(m_server->origin() + QStringLiteral("/notes/v1")));
    QTRY_VERIFY(state->zentAccount()->isAuthenticated());
    QCOMPARE(
        m_server->count("POST", FakeAccountServer::authPath(QStringLiteral("/auth/token/refresh"))),
        1);
    // The group is asked for at the configured account API.
    QTRY_COMPARE(m_server->count("GET", FakeAccountServer::accountPath(QStringLiteral("/group"))),
                 1);
    QTRY_VERIFY(state->canShare());
}

void TestAppState::currentIds_data()
{
    QTest::addColumn<bool>("notebook");
    QTest::newRow("note") << false;
    QTest::newRow("notebook") << true;
}

void TestAppState::currentIds()
{
    QFETCH(bool, notebook);
    const QString key = QLatin1String(notebook ? "lastNotebookId" : "lastNoteId");
    auto state = makeState();
    QVERIFY(state->initialize());
    const auto set = [&](const QString &id) {
        if (notebook)
            state->setCurrentNotebookId(id);
        else
            state->setCurrentNoteId(id);
    };
    const auto current = [&] {
        return notebook ? state->currentNotebookId() : state->currentNoteId();
    };
    const QString otherKey = QLatin1String(notebook ? "lastNoteId" : "lastNotebookId");
    QSignalSpy written(state->preferences(), &PreferencesRepository::changed);

    set(QStringLiteral("id-1"));
    QCOMPARE(current(), QStringLiteral("id-1"));
    QCOMPARE(state->preferences()->get(key, QString()), QStringLiteral("id-1"));
    QCOMPARE(written.count(), 1);

    // The current id again: no write.
    set(QStringLiteral("id-1"));
    QCOMPARE(written.count(), 1);

    // Back to none: stored as an empty text.
    set(QString());
    QVERIFY(current().isEmpty());
    QCOMPARE(written.count(), 2);
    QCOMPARE(state->preferences()->get(key), std::optional<QString>(QString()));
    QCOMPARE(state->preferences()->get(otherKey), std::nullopt);
}

void TestAppState::currentIdsRestored()
{
    {
        auto first = makeState();
        QVERIFY(first->initialize());
        first->setCurrentNotebookId(QStringLiteral("notebook-7"));
        first->setCurrentNoteId(QStringLiteral("note-9"));
    }
    auto state = makeState();
    QVERIFY(state->initialize());
    QCOMPARE(state->currentNotebookId(), QStringLiteral("notebook-7"));
    QCOMPARE(state->currentNoteId(), QStringLiteral("note-9"));
}

void TestAppState::canShareFollowsGroupSize_data()
{
    QTest::addColumn<QString>("groupClaim");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("groupStatus");
    QTest::addColumn<bool>("asksForGroup");
    QTest::addColumn<bool>("canShare");
    QTest::newRow("group of two") << "g-1" << 2 << 200 << true << true;
    QTest::newRow("group of three") << "g-1" << 3 << 200 << true << true;
    QTest::newRow("group of one") << "g-1" << 1 << 200 << true << false;
    QTest::newRow("group without members") << "g-1" << 0 << 200 << true << false;
    QTest::newRow("group request fails") << "g-1" << 2 << 500 << true << false;
    QTest::newRow("claims name no group") << "" << 2 << 200 << false << false;
}

void TestAppState::canShareFollowsGroupSize()
{
    QFETCH(QString, groupClaim);
    QFETCH(int, members);
    QFETCH(int, groupStatus);
    QFETCH(bool, asksForGroup);
    QFETCH(bool, canShare);

    const QString groupPath = FakeAccountServer::accountPath(QStringLiteral("/group"));
    m_server->setClaims(groupClaim, QStringLiteral("member"));
    m_server->setGroup(groupOf(members));
    if (groupStatus != 200)
        m_server->setBehaviour("GET", groupPath,
                               RouteBehaviour::forced(AccountTest::FakeReply::empty(groupStatus)));
    storeSignedInTokens();

    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    QVERIFY(state->zentAccount()->isAuthenticated());

    if (asksForGroup)
        QTRY_COMPARE(m_server->count("GET", groupPath), 1);
    if (canShare) {
        QTRY_VERIFY(state->canShare());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
    } else {
        QTest::qWait(100);
        QVERIFY(!state->canShare());
        QCOMPARE(changed.count(), 0);
    }
    QCOMPARE(m_server->count("GET", groupPath), asksForGroup ? 1 : 0);
}

void TestAppState::canShareTransitions()
{
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_server->setGroup(groupOf(2));
    storeSignedInTokens();
    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    QTRY_VERIFY(state->canShare());

    // The same answer again changes nothing.
    state->refreshCanShare();
    QTRY_COMPARE(m_server->count("GET", FakeAccountServer::accountPath(QStringLiteral("/group"))),
                 2);
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);

    // A member left: the next answer turns sharing off.
    m_server->setGroup(groupOf(1));
    state->refreshCanShare();
    QTRY_VERIFY(!state->canShare());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    m_server->setGroup(groupOf(2));
    state->refreshCanShare();
    QTRY_VERIFY(state->canShare());
    QCOMPARE(changed.count(), 3);

    // Signing out turns it off once; a further change of state says nothing more.
    state->zentAccount()->auth()->logout();
    QVERIFY(!state->canShare());
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed.at(3).at(0).toBool(), false);
    state->zentAccount()->auth()->logout();
    state->refreshCanShare();
    QTest::qWait(50);
    QCOMPARE(changed.count(), 4);
}

void TestAppState::canShareAfterSignInDuringRun()
{
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
    m_server->setGroup(groupOf(2));
    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    QVERIFY(!state->zentAccount()->isAuthenticated());
    QCOMPARE(changed.count(), 0);

    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(state->canShare());
    QCOMPARE(changed.count(), 1);
}

void TestAppState::staleGroupAnswerAfterSignOutIsDropped()
{
    const QString groupPath = FakeAccountServer::accountPath(QStringLiteral("/group"));
    m_server->setClaims(QStringLiteral("g-1"), QStringLiteral("member"));
    m_server->setGroup(groupOf(2));
    RouteBehaviour heldGroup = RouteBehaviour::held();
    heldGroup.reply = AccountTest::FakeReply::json(200, groupOf(2));
    m_server->setBehaviour("GET", groupPath, heldGroup);
    storeSignedInTokens();
    auto state = makeState();
    QSignalSpy changed(state.get(), &AppState::canShareChanged);
    QVERIFY(state->initialize());
    QTRY_COMPARE(m_server->heldRequests(), 1);

    // The answer of a group of two comes only after the user signed out.
    state->zentAccount()->auth()->logout();
    m_server->releaseHeld();
    QTest::qWait(100);
    QVERIFY(!state->canShare());
    QCOMPARE(changed.count(), 0);

    // Of two answers under way, only the latest one counts.
    storeSignedInTokens();
    m_server->clearBehaviours();
    m_server->setBehaviour("GET", groupPath, heldGroup);
    auto second = makeState();
    QSignalSpy secondChanged(second.get(), &AppState::canShareChanged);
    QVERIFY(second->initialize());
    QTRY_COMPARE(m_server->heldRequests(), 1);
    m_server->clearBehaviours();
    m_server->setGroup(groupOf(1));
    second->refreshCanShare();
    QTRY_COMPARE(m_server->count("GET", groupPath), 3);
    QTest::qWait(50);
    m_server->releaseHeld();
    QTest::qWait(100);
    QVERIFY(!second->canShare());
    QCOMPARE(secondChanged.count(), 0);
}

void TestAppState::welcomeNotesOnFirstRunOnly()
{
    {
        auto first = makeState();
        QSignalSpy notesChanged(first.get(), &AppState::notesChanged);
        QSignalSpy ready(first.get(), &AppState::databaseReady);
        connect(first.get(), &AppState::databaseReady, this, [&] {
            // The welcome notes are in before the store is announced ready.
            QCOMPARE(first->notes()->getAll().size(), 3);
        });
        QVERIFY(first->initialize());
        QCOMPARE(ready.count(), 1);
        // Stored in one transaction, announced once.
        QCOMPARE(notesChanged.count(), 1);
        const QList<Note> notes = first->notes()->getAll();
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes.at(0).title(), QStringLiteral("Welcome to Zentrio Notes"));
        QVERIFY(first->preferences()->getBool(QStringLiteral("has_seen_welcome"), false));
        // The user deletes one of them.
        QVERIFY(first->notes()->hardDelete(notes.at(2).id));
    }
    auto state = makeState();
    QVERIFY(state->initialize());
    QCOMPARE(state->notes()->getAll().size(), 2);
}

void TestAppState::servicesStillExistAtAboutToQuit()
{
    // Note windows save when they close, and they close when the state says the
    // program is ending: at aboutToQuit, while its database still lives.
    auto state = makeState();
    QVERIFY(state->initialize());
    const Note note = makeNote(QStringLiteral("Saved while quitting"));
    bool ran = false;
    const QMetaObject::Connection connection =
        connect(state.get(), &AppState::shuttingDown, this, [&] {
            ran = true;
            QVERIFY(state->isShuttingDown());
            QVERIFY(state->notes());
            QVERIFY(state->notes()->insert(note));
        });
    QVERIFY(!state->isShuttingDown());
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    QCOMPARE(QCoreApplication::exec(), 0);
    disconnect(connection);
    QVERIFY(ran);
    QVERIFY(state->notes()->getById(note.id));
}

void TestAppState::signInDrivesAutomaticSync()
{
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    SyncFake::FakeSyncService *service = m_sync->service();

    // Still signed in at start-up: a sync starts during it, for the token's account,
    // and then every five minutes.
    QVERIFY(engine->isRunning());
    QVERIFY(engine->isAutoSyncActive());
    QCOMPARE(engine->autoSyncIntervalMs(), 300000);
    QCOMPARE(engine->accountId(), QStringLiteral("u-1"));
    QTRY_COMPARE(service->count("GET", QStringLiteral("/sync/pull")), 1);
    QCOMPARE(service->requestsTo("GET", QStringLiteral("/sync/pull")).first().accountId,
             QStringLiteral("u-1"));
    QTRY_VERIFY(!engine->isRunning());
    QCOMPARE(engine->state(), SyncEngine::Idle);

    // Signing out stops the schedule; signing in again starts it with a sync.
    state->zentAccount()->auth()->logout();
    QTRY_VERIFY(!state->zentAccount()->isAuthenticated());
    QVERIFY(!engine->isAutoSyncActive());
    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(state->zentAccount()->isAuthenticated());
    QVERIFY(engine->isAutoSyncActive());
    QTRY_COMPARE(service->count("GET", QStringLiteral("/sync/pull")), 2);
}

void TestAppState::noteChangesAskForASyncWhileSignedIn_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in: a sync after the pause") << true;
    QTest::newRow("signed out: none") << false;
}

void TestAppState::noteChangesAskForASyncWhileSignedIn()
{
    QFETCH(bool, signedIn);
    auto state = startSyncingState(signedIn);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());

    // Notebook changes wait for the next sync.
    QVERIFY(state->notebooks()->insert(makeNotebook(QStringLiteral("Work"))));
    QVERIFY(!engine->isChangeSyncPending());

    QVERIFY(state->notes()->insert(makeNote(QStringLiteral("Groceries"))));
    QCOMPARE(engine->isChangeSyncPending(), signedIn);
    QVERIFY(!engine->isRunning());
    if (signedIn) {
        // The note and the notebook go with it.
        QTRY_COMPARE(m_sync->service()->notes(QStringLiteral("u-1")).size(), 1);
        QCOMPARE(m_sync->service()->notebooks(QStringLiteral("u-1")).size(), 1);
    }
}

void TestAppState::onlyChangesNotMadeBySyncAskForASync_data()
{
    QTest::addColumn<ChangeOrigin>("origin");
    QTest::addColumn<bool>("asksForSync");
    QTest::newRow("the user's save") << ChangeOrigin::User << true;
    QTest::newRow("a pulled note: no further sync") << ChangeOrigin::Sync << false;
    QTest::newRow("an imported note") << ChangeOrigin::Import << true;
    QTest::newRow("a restored note") << ChangeOrigin::Restore << true;
}

// Whatever the sync engine is doing at the time: the change says who made it.
void TestAppState::onlyChangesNotMadeBySyncAskForASync()
{
    QFETCH(ChangeOrigin, origin);
    QFETCH(bool, asksForSync);
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());
    QSignalSpy relayed(state.get(), &AppState::notesChanged);

    Database *database = state->notes()->database();
    const Note note = makeNote(QStringLiteral("Written"));
    QVERIFY(database->transaction());
    {
        const ChangeScope scope(database, origin);
        QVERIFY(state->notes()->insert(note));
    }
    // Nothing is announced, or asks for a sync, before the commit.
    QCOMPARE(relayed.count(), 0);
    QVERIFY(!engine->isChangeSyncPending());
    QVERIFY(database->commit());

    QCOMPARE(relayed.count(), 1);
    const auto change = relayed.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.origin, origin);
    QCOMPARE(change.stored, QSet<QString>({note.id}));
    QCOMPARE(engine->isChangeSyncPending(), asksForSync);
}

void TestAppState::syncChangesReachTheLists()
{
    auto state = startSyncingState(true);
    QVERIFY(state);
    SyncEngine *engine = state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());

    // A note another device wrote; no notebook changes.
    SyncFake::StoredNote note;
    note.id = UuidGenerator::create();
    note.body = QStringLiteral("[{\"insert\":\"From elsewhere\\n\"}]");
    m_sync->service()->putNote(QStringLiteral("u-1"), note);

    QStringList heard;
    QObject listening;
    connect(state.get(), &AppState::notesChanged, &listening, [&] { heard << "notes"; });
    connect(state.get(), &AppState::notebooksChanged, &listening, [&] { heard << "notebooks"; });
    QSignalSpy completed(engine, &SyncEngine::syncCompleted);
    engine->syncNow();
    QVERIFY(completed.wait(10000));
    QVERIFY(state->notes()->getById(note.id).has_value());
    // What the sync stored was no change of the user's: it asks for no further sync.
    QVERIFY(!engine->isChangeSyncPending());
    // The pull's own announcement, then what the engine says at the end of the sync:
    // the notes, then the notebooks.
    QCOMPARE(heard, (QStringList{"notes", "notes", "notebooks"}));
}

QTEST_MAIN(TestAppState)
#include "tst_appstate.moc"
