// SPDX-License-Identifier: MIT
#include "tests/sync/support/syncclient.h"

#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/sync/support/fakesyncservice.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"

#include <ZentAccount/apiclient.h>
#include <ZentAccount/tokenmanager.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace SyncTest {

// Takes a fresh token for the account from the service, along with the service's address.
SyncClient::SyncClient(SyncFake::FakeSyncService &service, const QString &accountId)
    : SyncClient(service.baseUrl(), service.issueToken(accountId), accountId)
{}

SyncClient::SyncClient(const QUrl &serviceUrl, const QString &token, const QString &accountId)
    : m_accountId(accountId), m_token(token), m_owner(std::make_unique<QObject>())
{
    // m_ready is set only at the end, so any early return here or below leaves the client unready,
    // without repositories or engine.
    if (!m_dir.isValid())
        return;
    // Every store logs its migrations; the tests are about what follows.
    QLoggingCategory::setFilterRules(QStringLiteral("notes.storage.info=false"));
    // activate runs first so that the data directory in effect while the database opens is this
    // client's.
    activate();
    m_database = new Database(m_owner.get());
    if (!m_database->open(Platform::databasePath()) || !m_database->runMigrations())
        return;
    m_notes = new NoteRepository(m_database, m_owner.get());
    m_notebooks = new NotebookRepository(m_database, m_owner.get());
    m_attachments = new AttachmentRepository(m_database, m_owner.get());
    m_preferences = new PreferencesRepository(m_database, m_owner.get());

    // The token is kept in a memory store, with an empty second value.
    m_tokenManager = new ZentAccount::TokenManager(
        std::make_unique<AccountTest::MemoryTokenStore>(), m_owner.get());
    m_tokenManager->store(m_token, QString());
    m_api = new ZentAccount::ApiClient(m_tokenManager, m_owner.get());
    m_api->setBaseUrl(serviceUrl);
    recreateEngine();
    m_ready = true;
}

// Every other object is a child of m_owner and goes when that member is destroyed after this body.
SyncClient::~SyncClient()
{
    // The engine and the client go before the store they write to.
    destroyEngine();
    delete m_api;
    m_api = nullptr;
}

// The environment variable is process-wide, so it is set again before each step that touches data
// files, keeping several clients in one process apart.
void SyncClient::activate() const
{
    qputenv("NOTES_DATA_DIR", m_dir.path().toUtf8());
}

bool SyncClient::syncOnlyWhenAsked()
{
    // Fails when the client has no preferences store.
    return m_preferences && m_preferences->setBool(PreferenceKeys::AutoSync, false);
}

bool SyncClient::waitUntilIdle(int timeoutMs) const
{
    const auto idle = [this] {
        return !m_engine || !m_engine->isRunning();
    };
    if (idle())
        return true;
    // Wait in the event loop for the engine to say it stopped, not in sleeps between polls:
    // the fake service answers from this thread, so every sleep would delay each request.
    QEventLoop loop;
    const auto quitWhenIdle = [&] {
        if (idle())
            loop.quit();
    };
    // Checked once the signal's emitter has returned: a sync that ends by starting the
    // next one is running again by then.
    const QPointer<SyncEngine> engine(m_engine);
    QObject::connect(engine, &SyncEngine::stateChanged, &loop, quitWhenIdle, Qt::QueuedConnection);
    QObject::connect(engine, &SyncEngine::syncCompleted, &loop, quitWhenIdle, Qt::QueuedConnection);
    QObject::connect(engine, &SyncEngine::syncFailed, &loop, quitWhenIdle, Qt::QueuedConnection);
    QObject::connect(engine, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A failure that repeats the engine's state emits nothing: look now and then as well.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, quitWhenIdle);
    check.start(50);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    // Whether the loop ended on idle or on the deadline, the answer is the engine's current state;
    // false means it was still running at the timeout.
    return idle();
}

bool SyncClient::sync(int timeoutMs)
{
    // A client whose setup failed has no engine.
    if (!m_engine)
        return false;
    activate();
    m_engine->syncNow();
    // The engine may be gone by now: a test can destroy it in the middle of a sync.
    return waitUntilIdle(timeoutMs) && m_engine && m_engine->state() == SyncEngine::Idle;
}

void SyncClient::destroyEngine()
{
    // Deleting a null pointer does nothing, so this may run more than once.
    delete m_engine;
    m_engine = nullptr;
}

// Builds a fresh engine over the same repositories and API client; the old one is deleted first.
SyncEngine *SyncClient::recreateEngine()
{
    destroyEngine();
    m_engine =
        new SyncEngine(m_api, m_notes, m_notebooks, m_attachments, m_preferences, m_owner.get());
    m_engine->setAccountId(m_accountId);
    return m_engine;
}

QString SyncClient::bodyOf(const QString &text)
{
    // Example: "hi" becomes [{"insert":"hi\n"}], a single insert op ending in a newline.
    const QJsonArray ops{QJsonObject{{QStringLiteral("insert"), text + QLatin1Char('\n')}}};
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

Note SyncClient::createNote(const QString &text, const QString &notebookId)
{
    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = notebookId;
    note.body = bodyOf(text);
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    // A failed insert gives a default Note instead.
    if (!m_notes->insert(note))
        return Note();
    return note;
}

bool SyncClient::editNote(const QString &noteId, const QString &text)
{
    std::optional<Note> note = m_notes->getById(noteId);
    if (!note)
        return false;
    note->body = bodyOf(text);
    note->updatedAt = note->modifiedAt = QDateTime::currentDateTimeUtc();
    // Bumping the version and marking it Pending makes the note due for the next push.
    note->version += 1;
    note->syncStatus = SyncStatus::Pending;
    return m_notes->update(*note);
}

Notebook SyncClient::createNotebook(const QString &name)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = notebook.updatedAt = QDateTime::currentDateTimeUtc();
    // Same failure convention as createNote.
    if (!m_notebooks->insert(notebook))
        return Notebook();
    return notebook;
}

Attachment SyncClient::attachFile(const QString &noteId, const QByteArray &bytes,
                                  const QString &fileName, const QString &mimeType)
{
    activate();
    Attachment attachment;
    attachment.id = UuidGenerator::create();
    attachment.noteId = noteId;
    attachment.filename = fileName;
    attachment.mimeType = mimeType;
    attachment.sizeBytes = bytes.size();
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    // The row and the file must both be saved; if either fails a default Attachment is returned.
    if (!m_attachments->insert(attachment) || !m_attachments->saveFile(attachment.id, bytes))
        return Attachment();
    return attachment;
}

QByteArray SyncClient::fileOf(const QString &attachmentId) const
{
    // Reads from this client's data directory.
    activate();
    return m_attachments->loadFile(attachmentId);
}

} // namespace SyncTest
