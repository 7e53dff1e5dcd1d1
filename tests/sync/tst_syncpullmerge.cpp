// SPDX-License-Identifier: MIT
// What a pull does with a note this device changed too: a copy only when both sides
// changed the text, otherwise the service's text with this device's own move, trash or
// restore kept and sent; and the notes the service names and numbers as it likes.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "sync/syncengine.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>

using SyncFake::FakeSyncService;
using SyncFake::StoredNote;
using SyncTest::SyncClient;

namespace {

QList<Note> everyNote(const SyncClient &client)
{
    return client.notes()->getAll() + client.notes()->getDeleted();
}

} // namespace

class TestSyncPullMerge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldChangedHereTakesTheServicesText_data();
    void fieldChangedHereTakesTheServicesText();
    void fieldChangedElsewhereIsTakenToo();
    void textChangedHereGoesWhereTheServiceMovedIt();
    void conflictCopyIsPushedWithoutWaiting();
    void upgradedStoreLosesNoEdit_data();
    void upgradedStoreLosesNoEdit();
    void versionsPastThirtyTwoBits();
    void notesAsTheServiceNamesThem();
    void upperCaseCopyOfAUuidIsTheSameNote();

private:
    /// Another device's edit of the note's text, one version up.
    void editElsewhere(const QString &noteId, const QString &text);

    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<SyncClient> m_client;
};

void TestSyncPullMerge::init()
{
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    m_client = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_client->isReady());
}

void TestSyncPullMerge::cleanup()
{
    m_client.reset();
    m_service.reset();
}

void TestSyncPullMerge::editElsewhere(const QString &noteId, const QString &text)
{
    StoredNote other = *m_service->note("ada", noteId);
    other.body = SyncClient::bodyOf(text);
    other.version += 1;
    other.updatedAt = other.modifiedAt = QDateTime::currentMSecsSinceEpoch();
    m_service->putNote("ada", other);
}

void TestSyncPullMerge::fieldChangedHereTakesTheServicesText_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("moved") << "move";
    QTest::newRow("trashed") << "trash";
    QTest::newRow("restored") << "restore";
}

// This device only moved, trashed or restored the note while another edited its text: no
// copy of the unchanged text, the note takes the other text and keeps the move.
void TestSyncPullMerge::fieldChangedHereTakesTheServicesText()
{
    QFETCH(QString, change);
    const Notebook target = m_client->createNotebook("Target");
    const Note note = m_client->createNote("original");
    if (change == QLatin1String("restore"))
        QVERIFY(m_client->notes()->softDelete(note.id));
    QVERIFY(m_client->sync());

    editElsewhere(note.id, "their text");
    if (change == QLatin1String("move"))
        QVERIFY(m_client->notes()->moveToNotebook(note.id, target.id));
    else if (change == QLatin1String("trash"))
        QVERIFY(m_client->notes()->softDelete(note.id));
    else
        QVERIFY(m_client->notes()->restore(note.id));
    const bool trashed = change == QLatin1String("trash");
    const QString notebookId = change == QLatin1String("move") ? target.id : QString();

    // The push of the move meets the other edit; the pull settles it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());
    QCOMPARE(everyNote(*m_client).size(), 1);
    Note local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.body, SyncClient::bodyOf("their text"));
    QCOMPARE(local.notebookId, notebookId);
    QCOMPARE(local.isDeleted(), trashed);
    QCOMPARE(local.syncStatus, SyncStatus::Pending);
    // To be sent as soon as a change of the user's would be.
    QVERIFY(m_client->engine()->isChangeSyncPending());

    QVERIFY(m_client->sync());
    local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    const StoredNote remote = *m_service->note("ada", note.id);
    QCOMPARE(remote.body, SyncClient::bodyOf("their text"));
    QCOMPARE(remote.notebookId, notebookId);
    QCOMPARE(remote.deletedAt.has_value(), trashed);
    QCOMPARE(m_service->notes("ada").size(), 1);
}

// Each field takes the side that changed it: trashed here, moved and edited elsewhere.
void TestSyncPullMerge::fieldChangedElsewhereIsTakenToo()
{
    const Notebook elsewhere = m_client->createNotebook("Elsewhere");
    const Note note = m_client->createNote("original");
    QVERIFY(m_client->sync());

    StoredNote other = *m_service->note("ada", note.id);
    other.body = SyncClient::bodyOf("their text");
    other.notebookId = elsewhere.id;
    other.version += 1;
    m_service->putNote("ada", other);
    QVERIFY(m_client->notes()->softDelete(note.id));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->sync());
    const Note local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.body, other.body);
    QCOMPARE(local.notebookId, elsewhere.id);
    QVERIFY(local.isDeleted());
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    const StoredNote remote = *m_service->note("ada", note.id);
    QCOMPARE(remote.notebookId, elsewhere.id);
    QVERIFY(remote.deletedAt.has_value());
    QCOMPARE(everyNote(*m_client).size(), 1);
}

// The other way round: edited here, trashed elsewhere. The edit is kept, in the trash
// where the other device put the note, and sent; no copy.
void TestSyncPullMerge::textChangedHereGoesWhereTheServiceMovedIt()
{
    const Note note = m_client->createNote("original");
    QVERIFY(m_client->sync());
    StoredNote other = *m_service->note("ada", note.id);
    other.deletedAt = QDateTime::currentMSecsSinceEpoch();
    other.version += 1;
    m_service->putNote("ada", other);
    QVERIFY(m_client->editNote(note.id, "my text"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->sync());
    QCOMPARE(everyNote(*m_client).size(), 1);
    const Note local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.body, SyncClient::bodyOf("my text"));
    QVERIFY(local.isDeleted());
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
    QCOMPARE(m_service->note("ada", note.id)->body, SyncClient::bodyOf("my text"));
    QVERIFY(m_service->note("ada", note.id)->deletedAt.has_value());
}

// A copy the pull makes is this device's own new note: it goes out as a typed change does,
// not at the next periodic sync.
void TestSyncPullMerge::conflictCopyIsPushedWithoutWaiting()
{
    const Note note = m_client->createNote("original");
    QVERIFY(m_client->sync());
    editElsewhere(note.id, "their text");
    QVERIFY(m_client->editNote(note.id, "my text"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getPending().size(), 1);
    const QString copyId = m_client->notes()->getPending().first().id;
    QVERIFY(copyId != note.id);

    QVERIFY(m_client->engine()->isChangeSyncPending());
    QTRY_VERIFY_WITH_TIMEOUT(m_service->note("ada", copyId).has_value(), 20000);
    QVERIFY(m_client->waitUntilIdle());
    QCOMPARE(m_service->note("ada", copyId)->body, SyncClient::bodyOf("my text"));
}

void TestSyncPullMerge::upgradedStoreLosesNoEdit_data()
{
    QTest::addColumn<bool>("editedHere");
    QTest::newRow("only moved before the upgrade") << false;
    QTest::newRow("moved and edited before the upgrade") << true;
}

// A note waiting to be sent when the store was upgraded has no record of what the service
// last held. One only moved takes the other device's text and keeps the move; one whose
// text was saved keeps that text as a copy: nothing is lost, and no copy is made of a text
// nobody changed.
void TestSyncPullMerge::upgradedStoreLosesNoEdit()
{
    QFETCH(bool, editedHere);
    const Notebook target = m_client->createNotebook("Target");
    const Note note = m_client->createNote("original");
    QVERIFY(m_client->sync());
    QVERIFY(m_client->notes()->moveToNotebook(note.id, target.id));
    if (editedHere)
        QVERIFY(m_client->editNote(note.id, "my text"));
    // The store as the program before left it, upgraded again.
    Database *database = m_client->database();
    QSqlQuery query(database->db());
    QVERIFY(query.exec(QStringLiteral("UPDATE notes SET synced_body_hash = NULL, "
                                      "synced_notebook_id = NULL, synced_in_trash = NULL")));
    QVERIFY(database->setVersion(5));
    QVERIFY(database->runMigrations());
    editElsewhere(note.id, "their text");

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    if (editedHere)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(m_client->sync());
    QVERIFY(m_client->sync());
    QStringList texts;
    for (const Note &kept : everyNote(*m_client))
        texts << kept.body;
    texts.sort();
    QStringList expected{SyncClient::bodyOf("their text")};
    if (editedHere)
        expected << SyncClient::bodyOf("my text");
    expected.sort();
    QCOMPARE(texts, expected);
    QCOMPARE(m_client->notes()->getById(note.id)->body, SyncClient::bodyOf("their text"));
    // The move stays with the text of this device's: the note, or its copy.
    for (const Note &kept : everyNote(*m_client)) {
        const bool moved = editedHere ? kept.id != note.id : kept.id == note.id;
        QCOMPARE(kept.notebookId, moved ? target.id : QString());
        QCOMPARE(m_service->note("ada", kept.id)->notebookId, kept.notebookId);
    }
    QVERIFY(m_client->notes()->getPending().isEmpty());
}

// Versions are 64-bit from the service to the store and back: a note numbered past 2^31 - 1
// goes on syncing, and a record past it is taken.
void TestSyncPullMerge::versionsPastThirtyTwoBits()
{
    const QString id = UuidGenerator::create();
    StoredNote seeded;
    seeded.id = id;
    seeded.body = SyncClient::bodyOf("numbered high");
    seeded.version = 2147483646;
    seeded.createdAt = seeded.updatedAt = seeded.modifiedAt = 1000;
    m_service->putNote("ada", seeded);
    const QString beyond = UuidGenerator::create();
    StoredNote far = seeded;
    far.id = beyond;
    far.version = 4294967296;
    m_service->putNote("ada", far);
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getById(beyond)->version, 4294967296);

    for (const char *text : {"one", "two", "three"}) {
        QVERIFY(m_client->editNote(id, QLatin1String(text)));
        QVERIFY(m_client->sync());
        const Note local = *m_client->notes()->getById(id);
        QCOMPARE(local.syncStatus, SyncStatus::Synced);
        QCOMPARE(m_service->note("ada", id)->body, SyncClient::bodyOf(QLatin1String(text)));
        QCOMPARE(local.opVersion, m_service->note("ada", id)->version);
    }
    QCOMPARE(m_service->note("ada", id)->version, 2147483649);
    QVERIFY(m_client->notes()->getById(id)->version >= 2147483649);
}

// The service names its notes and notebooks as it likes; every id that can stand as one
// path segment is taken, and used again when the device sends them back.
void TestSyncPullMerge::notesAsTheServiceNamesThem()
{
    m_service->putNotebook("ada", SyncFake::StoredNotebook{"nb-7", "Seven", 1});
    StoredNote note;
    note.id = QStringLiteral("note 42");
    note.notebookId = QStringLiteral("nb-7");
    note.body = SyncClient::bodyOf("named by the service");
    note.createdAt = note.updatedAt = note.modifiedAt = 1000;
    m_service->putNote("ada", note);
    QVERIFY(m_client->sync());
    QCOMPARE(m_client->notes()->getByNotebook("nb-7").size(), 1);
    QCOMPARE(m_client->notes()->getById("note 42")->notebookId, QStringLiteral("nb-7"));

    QVERIFY(m_client->editNote("note 42", "edited here"));
    Notebook renamed = *m_client->notebooks()->getById("nb-7");
    renamed.name = QStringLiteral("Seven, renamed");
    renamed.syncStatus = SyncStatus::Pending;
    QVERIFY(m_client->notebooks()->update(renamed));
    QVERIFY(m_client->sync());
    QCOMPARE(m_service->note("ada", "note 42")->body, SyncClient::bodyOf("edited here"));
    QCOMPARE(m_service->notebook("ada", "nb-7")->name, QStringLiteral("Seven, renamed"));
    QVERIFY(m_client->notes()->getPending().isEmpty());
}

// A UUID is one id whatever its case: a record naming a stored note in capitals is that
// note, and one naming a stored notebook in capitals files the note in it.
void TestSyncPullMerge::upperCaseCopyOfAUuidIsTheSameNote()
{
    const Notebook notebook = m_client->createNotebook("Home");
    const Note note = m_client->createNote("lower case", notebook.id);
    QVERIFY(m_client->sync());

    StoredNote upper = *m_service->note("ada", note.id);
    upper.id = note.id.toUpper();
    upper.notebookId = notebook.id.toUpper();
    upper.body = SyncClient::bodyOf("upper case");
    upper.version += 1;
    m_service->putNote("ada", upper);
    QVERIFY(m_client->sync());
    QCOMPARE(everyNote(*m_client).size(), 1);
    const Note local = *m_client->notes()->getById(note.id);
    QCOMPARE(local.body, SyncClient::bodyOf("upper case"));
    QCOMPARE(local.notebookId, notebook.id);
    QCOMPARE(local.syncStatus, SyncStatus::Synced);
}

QTEST_GUILESS_MAIN(TestSyncPullMerge)
#include "tst_syncpullmerge.moc"
