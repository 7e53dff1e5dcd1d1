// SPDX-License-Identifier: MIT
// Two devices of one user, each with its own data directory and token store, syncing
// through the fake service: they end with the same notebooks, the same notes synced at the
// service's versions, byte-identical attachments and the same shares, and no edit typed on
// either is lost, also when requests fail, are dropped or delayed, answers are lost,
// storage fails, or a sync is cut off between two requests; and all of it whether the
// service keeps the versions pushed to it or numbers them itself.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "sync/notesharingservice.h"
#include "sync/syncengine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

using SyncFake::FakeSyncService;
using SyncFake::SyncRequest;
using SyncTest::SyncClient;

namespace {

/// The text of a body written by SyncClient::bodyOf.
QString textOf(const QString &body)
{
    const QJsonArray ops = QJsonDocument::fromJson(body.toUtf8()).array();
    QString text;
    for (const QJsonValue &op : ops)
        text += op.toObject().value("insert").toString();
    return text.trimmed();
}

QList<Note> everyNote(const SyncClient &client)
{
    QList<Note> notes = client.notes()->getAll() + client.notes()->getDeleted();
    std::sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) { return a.id < b.id; });
    return notes;
}

QList<Notebook> everyNotebook(const SyncClient &client)
{
    QList<Notebook> notebooks = client.notebooks()->getAll();
    QSqlQuery query(client.database()->db());
    query.exec(QStringLiteral("SELECT id FROM notebooks WHERE deleted_at IS NOT NULL"));
    while (query.next())
        notebooks.append(*client.notebooks()->getById(query.value(0).toString()));
    std::sort(notebooks.begin(), notebooks.end(),
              [](const Notebook &a, const Notebook &b) { return a.id < b.id; });
    return notebooks;
}

QList<ZentAccount::ShareMember> listShares(SyncClient &client, const QString &noteId)
{
    NoteSharingService sharing(client.api(), NoteSharingService::Kind::Note);
    bool answered = false;
    QList<ZentAccount::ShareMember> shares;
    sharing.listMembers(noteId, [&](QList<ZentAccount::ShareMember> members) {
        answered = true;
        shares = members;
    });
    if (!QTest::qWaitFor([&answered] { return answered; }, 10000))
        return {};
    return shares;
}

/// A user's device and the words typed on it.
struct Device
{
    SyncClient *client;
    QStringList notebookIds;
};

/// One row for each of the service's two ways of numbering versions and each order in which
/// the three devices sync.
void addSyncOrderRows(std::initializer_list<const char *> orders)
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("order");
    for (bool numbersItself : {false, true}) {
        for (const char *order : orders)
            QTest::newRow(qPrintable(
                QStringLiteral("%1, synced in the order %2")
                    .arg(numbersItself ? "service numbers itself" : "service keeps the version",
                         QLatin1String(order))))
                << numbersItself << QString(order);
    }
}

} // namespace

class TestSyncConvergence : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoDevicesConverge_data() { addNumberings(); }
    void twoDevicesConverge();
    void concurrentEditsKeepBothTexts_data() { addNumberings(); }
    void concurrentEditsKeepBothTexts();
    void fieldChangesMeetConcurrentEdits_data();
    void fieldChangesMeetConcurrentEdits();
    void trashedOnTwoDevicesWhileAThirdEdits_data();
    void trashedOnTwoDevicesWhileAThirdEdits();
    void offlineSavesDoNotOverwriteAnotherDevicesEdit_data() { addNumberings(); }
    void offlineSavesDoNotOverwriteAnotherDevicesEdit();
    void unconfirmedNoteDoesNotOverwriteAnotherDevicesEdit_data();
    void unconfirmedNoteDoesNotOverwriteAnotherDevicesEdit();
    void noEditLostUnderFaults_data();
    void noEditLostUnderFaults();
    void notebookNamedInCapitalsByTheService_data();
    void notebookNamedInCapitalsByTheService();
    void changeElsewhereAfterALostAnswer_data();
    void changeElsewhereAfterALostAnswer();
    void changeHereAfterAnUnansweredPushStays_data();
    void changeHereAfterAnUnansweredPushStays();
    void moveAfterALostAnswerSurvivesEditsOnTwoDevices_data();
    void moveAfterALostAnswerSurvivesEditsOnTwoDevices();
    void restoreHereAgainstAMoveElsewhere_data() { addNumberings(); }
    void restoreHereAgainstAMoveElsewhere();
    void moveAndTrashOnTwoDevicesAgainstAnEditOnAThird_data();
    void moveAndTrashOnTwoDevicesAgainstAnEditOnAThird();
    void deletedNotebookMadeAgainElsewhere();

private:
    /// The column "numbersItself": whether the service gives each accepted change the
    /// version after the stored one instead of the version pushed.
    static void addNumberings();
    /// Sets the service's numbering from the current row.
    void useNumbering();
    /// Every note's text on the device, sorted.
    static QStringList textsOf(const SyncClient &client);
    /// Syncs both devices in turn until neither has anything left to send; false when
    /// they do not settle.
    bool settle();
    /// Syncs A, B and `third` once each in `order` (such as "CAB"), then all three until they
    /// settle; false when a sync fails or they do not settle.
    bool syncInOrderAndSettle(const QString &order, SyncClient &third);
    /// Makes the next push of notes get no answer, as `fault` says: "answer lost" (the
    /// service handles it) or "never read" (the connection closes first).
    void withholdNextPushAnswer(const QString &fault);
    /// A notebook renamed on the device as the main window renames it.
    static void renameNotebook(SyncClient &client, const QString &id, const QString &name);
    /// Moves the note to `notebookId`, trashes or restores it on the device, as `change`
    /// ("move", "trash" or "restore") says; false when the store refuses.
    static bool changeField(SyncClient &client, const QString &change, const QString &noteId,
                            const QString &notebookId);
    void compareDevices();

    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<SyncClient> m_a;
    std::unique_ptr<SyncClient> m_b;
};

void TestSyncConvergence::init()
{
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    m_service->addAccount("ada", "ada@example.com", "Ada");
    m_service->addAccount("carol", "carol@example.com", "Carol");
    m_a = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    m_b = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_a->isReady());
    QVERIFY(m_b->isReady());
    QVERIFY(m_a->syncOnlyWhenAsked());
    QVERIFY(m_b->syncOnlyWhenAsked());
    QVERIFY(m_a->dataDir() != m_b->dataDir());
    QVERIFY(m_a->token() != m_b->token());
}

void TestSyncConvergence::cleanup()
{
    m_a.reset();
    m_b.reset();
    m_service.reset();
}

void TestSyncConvergence::addNumberings()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::newRow("service keeps the pushed version") << false;
    QTest::newRow("service numbers versions itself") << true;
}

void TestSyncConvergence::useNumbering()
{
    QFETCH(bool, numbersItself);
    m_service->setNumbering(numbersItself ? FakeSyncService::Numbering::NextStored
                                          : FakeSyncService::Numbering::Pushed);
}

QStringList TestSyncConvergence::textsOf(const SyncClient &client)
{
    QStringList texts;
    for (const Note &note : everyNote(client))
        texts << textOf(note.body);
    texts.sort();
    return texts;
}

bool TestSyncConvergence::settle()
{
    for (int round = 0; round < 6; ++round) {
        const bool a = m_a->sync();
        const bool b = m_b->sync();
        if (a && b && m_a->notes()->getPending().isEmpty() &&
            m_b->notes()->getPending().isEmpty() && m_a->notebooks()->getPending().isEmpty() &&
            m_b->notebooks()->getPending().isEmpty() &&
            m_a->attachments()->getPending().isEmpty() &&
            m_b->attachments()->getPending().isEmpty()) {
            // One more each, so that both have pulled what the other sent last.
            return m_a->sync() && m_b->sync();
        }
    }
    return false;
}

bool TestSyncConvergence::syncInOrderAndSettle(const QString &order, SyncClient &third)
{
    for (const QChar device : order) {
        SyncClient *client = device == QLatin1Char('A')   ? m_a.get()
                             : device == QLatin1Char('B') ? m_b.get()
                                                          : &third;
        if (!client->sync())
            return false;
    }
    for (int round = 0; round < 3; ++round) {
        if (!settle() || !third.sync())
            return false;
    }
    return true;
}

void TestSyncConvergence::compareDevices()
{
    const QList<Note> a = everyNote(*m_a);
    const QList<Note> b = everyNote(*m_b);
    QCOMPARE(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        QCOMPARE(a.at(i).id, b.at(i).id);
        QCOMPARE(a.at(i).body, b.at(i).body);
        QCOMPARE(a.at(i).notebookId, b.at(i).notebookId);
        QCOMPARE(a.at(i).isDeleted(), b.at(i).isDeleted());
        QCOMPARE(a.at(i).syncStatus, SyncStatus::Synced);
        QCOMPARE(b.at(i).syncStatus, SyncStatus::Synced);
        // Both synced at the version the service holds the note at; each device's own
        // count of saves may be higher.
        const SyncFake::StoredNote remote = *m_service->note("ada", a.at(i).id);
        QCOMPARE(a.at(i).opVersion, remote.version);
        QCOMPARE(b.at(i).opVersion, remote.version);
        QVERIFY(a.at(i).version >= remote.version);
        QVERIFY(b.at(i).version >= remote.version);
        QCOMPARE(remote.body, a.at(i).body);
    }

    const QList<Notebook> notebooksA = everyNotebook(*m_a);
    const QList<Notebook> notebooksB = everyNotebook(*m_b);
    QStringList liveA, liveB;
    for (const Notebook &n : notebooksA)
        if (!n.isDeleted())
            liveA << n.id + ':' + n.name;
    for (const Notebook &n : notebooksB)
        if (!n.isDeleted())
            liveB << n.id + ':' + n.name;
    QCOMPARE(liveA, liveB);

    QList<Attachment> attachmentsA = m_a->attachments()->getAll();
    QList<Attachment> attachmentsB = m_b->attachments()->getAll();
    QCOMPARE(attachmentsA.size(), attachmentsB.size());
    for (const Attachment &attachment : std::as_const(attachmentsA)) {
        const std::optional<Attachment> other = m_b->attachments()->getById(attachment.id);
        QVERIFY(other);
        QCOMPARE(other->noteId, attachment.noteId);
        QCOMPARE(other->filename, attachment.filename);
        const QByteArray bytes = m_a->fileOf(attachment.id);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(m_b->fileOf(attachment.id), bytes);
    }
}

void TestSyncConvergence::twoDevicesConverge()
{
    useNumbering();
    // Device A: notebooks, notes in and out of them, one in the trash, attachments.
    const Notebook work = m_a->createNotebook("Work");
    const Notebook home = m_a->createNotebook("Home");
    const Note plan = m_a->createNote("plan", work.id);
    const Note list = m_a->createNote("shopping", home.id);
    const Note loose = m_a->createNote("loose thought");
    const Note old = m_a->createNote("old");
    QVERIFY(m_a->notes()->softDelete(old.id));
    QVERIFY(m_a->editNote(plan.id, "plan, revised"));
    QByteArray picture;
    for (int i = 0; i < 200000; ++i)
        picture.append(char(i * 31));
    const Attachment photo = m_a->attachFile(plan.id, picture, "photo.png", "image/png");
    QVERIFY(!photo.id.isEmpty());
    QVERIFY(settle());
    compareDevices();
    QCOMPARE(textOf(m_b->notes()->getById(plan.id)->body), QStringLiteral("plan, revised"));
    QCOMPARE(m_b->fileOf(photo.id), picture);

    // Device B: edits, moves, trashes, restores, renames, attaches.
    QVERIFY(m_b->editNote(list.id, "shopping: milk"));
    QVERIFY(m_b->notes()->moveToNotebook(loose.id, work.id));
    QVERIFY(m_b->notes()->softDelete(plan.id));
    QVERIFY(m_b->notes()->restore(old.id));
    Notebook renamed = *m_b->notebooks()->getById(home.id);
    renamed.name = QStringLiteral("House");
    renamed.syncStatus = SyncStatus::Pending;
    QVERIFY(m_b->notebooks()->update(renamed));
    const Attachment doc = m_b->attachFile(list.id, "receipt", "receipt.txt", "text/plain");
    QVERIFY(settle());
    compareDevices();
    QCOMPARE(textOf(m_a->notes()->getById(list.id)->body), QStringLiteral("shopping: milk"));
    QCOMPARE(m_a->notes()->getById(loose.id)->notebookId, work.id);
    QVERIFY(m_a->notes()->getById(plan.id)->isDeleted());
    QVERIFY(!m_a->notes()->getById(old.id)->isDeleted());
    QCOMPARE(m_a->notebooks()->getById(home.id)->name, QStringLiteral("House"));
    QCOMPARE(m_a->fileOf(doc.id), QByteArray("receipt"));
    QCOMPARE(m_a->notes()->search("milk").size(), 1);

    // Shares made on one device are listed on both.
    NoteSharingService sharing(m_a->api(), NoteSharingService::Kind::Note);
    bool shared = false;
    sharing.shareWith(list.id, QStringLiteral("carol"), QStringLiteral("edit"),
                      [&](bool ok, QString) { shared = ok; });
    QTRY_VERIFY(shared);
    QVERIFY(settle());
    const QList<ZentAccount::ShareMember> onA = listShares(*m_a, list.id);
    const QList<ZentAccount::ShareMember> onB = listShares(*m_b, list.id);
    QCOMPARE(onA.size(), 2);
    QCOMPARE(onB.size(), 2);
    for (qsizetype i = 0; i < onA.size(); ++i) {
        QCOMPARE(onA.at(i).id, onB.at(i).id);
        QCOMPARE(onA.at(i).accountId, onB.at(i).accountId);
        QCOMPARE(onA.at(i).permission, onB.at(i).permission);
    }
    QCOMPARE(onA.at(1).email, QStringLiteral("carol@example.com"));
    QVERIFY(m_a->notes()->getById(list.id)->isShared);
    QVERIFY(m_b->notes()->getById(list.id)->isShared);
}

void TestSyncConvergence::concurrentEditsKeepBothTexts()
{
    useNumbering();
    const Note note = m_a->createNote("base");
    QVERIFY(settle());
    QVERIFY(m_a->editNote(note.id, "base + from A"));
    QVERIFY(m_b->editNote(note.id, "base + from B"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    QCOMPARE(textsOf(*m_a), QStringList({"base + from A", "base + from B"}));
}

void TestSyncConvergence::fieldChangesMeetConcurrentEdits_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("editorSyncsFirst");
    for (bool numbersItself : {false, true}) {
        for (const char *change : {"move", "trash", "restore"}) {
            for (bool editorFirst : {true, false}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2 on A, B's edit synced %3")
                        .arg(numbersItself ? "service numbers itself" : "service keeps the version",
                             QLatin1String(change), editorFirst ? "first" : "second")))
                    << numbersItself << QString(change) << editorFirst;
            }
        }
    }
}

// A only moves, trashes or restores a note while B edits its text: both devices end with
// one note holding B's text and A's change, and no copy of the text nobody changed.
void TestSyncConvergence::fieldChangesMeetConcurrentEdits()
{
    useNumbering();
    QFETCH(QString, change);
    QFETCH(bool, editorSyncsFirst);
    const Notebook target = m_a->createNotebook("Target");
    const Note note = m_a->createNote("shared text");
    if (change == QLatin1String("restore"))
        QVERIFY(m_a->notes()->softDelete(note.id));
    QVERIFY(settle());

    QVERIFY(changeField(*m_a, change, note.id, target.id));
    QVERIFY(m_b->editNote(note.id, "edited on B"));
    SyncClient *first = editorSyncsFirst ? m_b.get() : m_a.get();
    SyncClient *second = editorSyncsFirst ? m_a.get() : m_b.get();
    QVERIFY(first->sync());
    QVERIFY(second->sync());
    QVERIFY(settle());
    compareDevices();

    for (SyncClient *device : {m_a.get(), m_b.get()}) {
        const QList<Note> notes = everyNote(*device);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(textOf(notes.first().body), QStringLiteral("edited on B"));
        QCOMPARE(notes.first().notebookId, change == QLatin1String("move") ? target.id : QString());
        QCOMPARE(notes.first().isDeleted(), change == QLatin1String("trash"));
    }
    QCOMPARE(m_service->notes("ada").size(), 1);
}

void TestSyncConvergence::trashedOnTwoDevicesWhileAThirdEdits_data()
{
    addSyncOrderRows({"CAB", "ABC", "ACB"});
}

// The same with a third device: A and B trash the note, C edits it. One note stays, in
// the trash, with C's text, on every device.
void TestSyncConvergence::trashedOnTwoDevicesWhileAThirdEdits()
{
    useNumbering();
    QFETCH(QString, order);
    SyncClient c(*m_service, QStringLiteral("ada"));
    QVERIFY(c.isReady());
    QVERIFY(c.syncOnlyWhenAsked());
    const Note note = m_a->createNote("shared text");
    QVERIFY(settle());
    QVERIFY(c.sync());

    QVERIFY(m_a->notes()->softDelete(note.id));
    QVERIFY(m_b->notes()->softDelete(note.id));
    QVERIFY(c.editNote(note.id, "edited on C"));
    QVERIFY(syncInOrderAndSettle(order, c));
    compareDevices();

    for (SyncClient *device : {m_a.get(), m_b.get(), &c}) {
        const QList<Note> notes = everyNote(*device);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(textOf(notes.first().body), QStringLiteral("edited on C"));
        QVERIFY(notes.first().isDeleted());
        QCOMPARE(notes.first().syncStatus, SyncStatus::Synced);
    }
    QCOMPARE(m_service->notes("ada").size(), 1);
}

void TestSyncConvergence::offlineSavesDoNotOverwriteAnotherDevicesEdit()
{
    useNumbering();
    const Note note = m_a->createNote("draft");
    QVERIFY(settle());
    // B saves once and syncs; A, offline, saves three times: its version passes B's.
    QVERIFY(m_b->editNote(note.id, "draft, B's ending"));
    QVERIFY(m_b->sync());
    for (const char *text : {"draft.", "draft. A", "draft. A's ending"})
        QVERIFY(m_a->editNote(note.id, QLatin1String(text)));
    QCOMPARE(m_a->notes()->getById(note.id)->version, 4);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    QCOMPARE(textsOf(*m_b), QStringList({"draft, B's ending", "draft. A's ending"}));
    // No local version went back: A's note still counts from where A's saves left it.
    QVERIFY(m_a->notes()->getById(note.id)->version >= 4);
}

void TestSyncConvergence::unconfirmedNoteDoesNotOverwriteAnotherDevicesEdit_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("unconfirmed");
    for (bool numbersItself : {false, true}) {
        const QString numbering = numbersItself ? QStringLiteral("service numbers itself")
                                                : QStringLiteral("service keeps the version");
        for (const char *how :
             {"answer lost", "killed during the push", "result left out", "restored from a backup"})
            QTest::newRow(qPrintable(numbering + ", " + how)) << numbersItself << QString(how);
    }
}

void TestSyncConvergence::unconfirmedNoteDoesNotOverwriteAnotherDevicesEdit()
{
    useNumbering();
    QFETCH(QString, unconfirmed);
    QString noteId;
    if (unconfirmed == QLatin1String("restored from a backup")) {
        // A synced note, which A then takes back from a backup written many saves ago:
        // restored, it is pending and the service never confirmed it.
        noteId = m_a->createNote("from A").id;
        QVERIFY(settle());
        Note restored = *m_a->notes()->getById(noteId);
        restored.body = SyncClient::bodyOf("from A, restored");
        restored.version = 9;
        restored.opVersion = 0;
        restored.syncStatus = SyncStatus::Pending;
        QVERIFY(m_a->notes()->update(restored));
    } else {
        // A new note, saved once more, whose push the service takes while A never learns it.
        noteId = m_a->createNote("from A").id;
        QVERIFY(m_a->editNote(noteId, "from A, saved"));
        if (unconfirmed == QLatin1String("answer lost")) {
            // The network's own retries of the request lose their answers too.
            m_service->loseAnswerNext("POST", "/sync/push", 3);
            QVERIFY(!m_a->sync());
        } else if (unconfirmed == QLatin1String("killed during the push")) {
            connect(m_service.get(), &FakeSyncService::requestReceived, this,
                    [this](const SyncRequest &request) {
                        if (request.route == QLatin1String("/sync/push"))
                            m_a->destroyEngine();
                    });
            m_a->sync();
            disconnect(m_service.get(), nullptr, this, nullptr);
            QVERIFY(m_service->pendingAnswers() == 0 ||
                    QTest::qWaitFor([&] { return m_service->pendingAnswers() == 0; }));
            m_a->recreateEngine();
        } else {
            m_service->omitResultFor(noteId);
            m_service->answerNext("GET", "/sync/pull", 200, QJsonObject{{"changes", QJsonArray()}});
            QVERIFY(m_a->sync());
        }
        m_service->clearFaults();
        QVERIFY(m_service->note("ada", noteId));
        QCOMPARE(m_a->notes()->getById(noteId)->syncStatus, SyncStatus::Pending);
    }

    // B takes the note and edits it.
    QVERIFY(m_b->sync());
    QVERIFY(m_b->notes()->getById(noteId));
    QVERIFY(m_b->editNote(noteId, "from B"));
    QVERIFY(m_b->sync());
    QCOMPARE(m_service->note("ada", noteId)->body, SyncClient::bodyOf("from B"));

    // A saves twice more and syncs: B's edit comes back as the note, A's text as a copy.
    if (unconfirmed != QLatin1String("restored from a backup")) {
        QVERIFY(m_a->editNote(noteId, "from A, saved again"));
        QVERIFY(m_a->editNote(noteId, "from A, saved last"));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    QCOMPARE(textOf(m_a->notes()->getById(noteId)->body), QStringLiteral("from B"));
    const QString kept = unconfirmed == QLatin1String("restored from a backup")
                             ? QStringLiteral("from A, restored")
                             : QStringLiteral("from A, saved last");
    QCOMPARE(textsOf(*m_b), QStringList({kept, "from B"}));
}

void TestSyncConvergence::noEditLostUnderFaults_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<quint32>("seed");
    for (bool numbersItself : {false, true}) {
        for (quint32 seed : {11u, 23u, 37u, 59u})
            QTest::newRow(qPrintable(
                QStringLiteral("%1, seed %2")
                    .arg(numbersItself ? "service numbers itself" : "service keeps the version")
                    .arg(seed)))
                << numbersItself << seed;
    }
}

void TestSyncConvergence::noEditLostUnderFaults()
{
    useNumbering();
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QStringList typed; // every word typed on either device
    int word = 0;
    Device devices[] = {{m_a.get(), {}}, {m_b.get(), {}}};

    const auto pickNote = [&](SyncClient *client) -> std::optional<Note> {
        const QList<Note> notes = everyNote(*client);
        if (notes.isEmpty())
            return std::nullopt;
        return notes.at(random.bounded(int(notes.size())));
    };

    for (int round = 0; round < 12; ++round) {
        for (Device &device : devices) {
            SyncClient *client = device.client;
            // A few things a user does between two syncs.
            for (int step = 0, steps = 1 + random.bounded(4); step < steps; ++step) {
                const QString token = QStringLiteral("w%1").arg(++word);
                const int action = random.bounded(10);
                if (action < 3 || everyNote(*client).isEmpty()) {
                    const QString notebook =
                        device.notebookIds.isEmpty() || random.bounded(2)
                            ? QString()
                            : device.notebookIds.at(random.bounded(int(device.notebookIds.size())));
                    QVERIFY(!client->createNote(token, notebook).id.isEmpty());
                    typed << token;
                } else if (action < 7) {
                    const Note note = *pickNote(client);
                    // Every edit keeps the text it was made on: an edit made on top of
                    // another contains it.
                    QVERIFY(client->editNote(note.id, textOf(note.body) + ' ' + token));
                    typed << token;
                } else if (action == 7) {
                    const Notebook notebook = client->createNotebook(token);
                    device.notebookIds << notebook.id;
                } else if (action == 8 && !device.notebookIds.isEmpty()) {
                    const Note note = *pickNote(client);
                    client->notes()->moveToNotebook(note.id, device.notebookIds.at(random.bounded(
                                                                 int(device.notebookIds.size()))));
                } else {
                    const Note note = *pickNote(client);
                    if (note.isDeleted())
                        client->notes()->restore(note.id);
                    else
                        client->notes()->softDelete(note.id);
                }
            }
            if (random.bounded(3) == 0) {
                const Note note = *pickNote(client);
                client->attachFile(note.id, QStringLiteral("file %1").arg(word).toUtf8(),
                                   QStringLiteral("f%1.txt").arg(word), "text/plain");
            }

            // A fault in this sync.
            const char *const routes[] = {"/sync/push",   "/sync/pull",   "/notebooks",
                                          "/notebooks/*", "/attachments", "/attachments/*"};
            const QString route = QLatin1String(routes[random.bounded(6)]);
            QSqlQuery query(client->database()->db());
            bool storageFails = false;
            switch (random.bounded(7)) {
            case 0:
                m_service->answerNext("", route, 500 + random.bounded(4));
                break;
            case 1:
                m_service->dropNext("", route, 3);
                break;
            case 2:
                m_service->delayNext("", route, 20 + random.bounded(80));
                break;
            case 3:
                storageFails = true;
                QVERIFY(query.exec(QStringLiteral(
                    "CREATE TRIGGER refuse BEFORE UPDATE ON notes "
                    "WHEN abs(random()) % 2 = 0 BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
                break;
            case 4: {
                // Cut off between two requests, as by a crash or a quit.
                const QString at = route;
                connect(m_service.get(), &FakeSyncService::requestReceived, this,
                        [this, client, at](const SyncRequest &request) {
                            QStringList pattern = at.split('/', Qt::SkipEmptyParts);
                            if (request.segments.size() != pattern.size())
                                return;
                            for (qsizetype i = 0; i < pattern.size(); ++i)
                                if (pattern.at(i) != QLatin1String("*") &&
                                    pattern.at(i) != request.segments.at(i))
                                    return;
                            disconnect(m_service.get(), nullptr, this, nullptr);
                            client->destroyEngine();
                        });
                break;
            }
            case 5:
                // The service does what was asked; the device never hears of it.
                m_service->loseAnswerNext("", route, 3);
                break;
            default:
                break;
            }
            if (client->engine())
                client->sync();
            disconnect(m_service.get(), nullptr, this, nullptr);
            QVERIFY(m_service->pendingAnswers() == 0 ||
                    QTest::qWaitFor([&] { return m_service->pendingAnswers() == 0; }));
            if (!client->engine())
                client->recreateEngine();
            if (storageFails)
                QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));
            m_service->clearFaults();
        }
    }

    QVERIFY(settle());
    compareDevices();
    // Every word typed on either device is in some note on both.
    for (SyncClient *client : {m_a.get(), m_b.get()}) {
        QString all;
        for (const Note &note : everyNote(*client))
            all += textOf(note.body) + ' ';
        const QStringList present = all.split(' ', Qt::SkipEmptyParts);
        for (const QString &token : std::as_const(typed))
            QVERIFY2(present.contains(token), qPrintable(token));
    }
}

bool TestSyncConvergence::changeField(SyncClient &client, const QString &change,
                                      const QString &noteId, const QString &notebookId)
{
    if (change == QLatin1String("move"))
        return client.notes()->moveToNotebook(noteId, notebookId);
    if (change == QLatin1String("trash"))
        return client.notes()->softDelete(noteId);
    return client.notes()->restore(noteId);
}

void TestSyncConvergence::renameNotebook(SyncClient &client, const QString &id, const QString &name)
{
    Notebook notebook = *client.notebooks()->getById(id);
    notebook.name = name;
    notebook.updatedAt = QDateTime::currentDateTimeUtc();
    ++notebook.version;
    notebook.syncStatus = SyncStatus::Pending;
    QVERIFY(client.notebooks()->update(notebook));
}

void TestSyncConvergence::notebookNamedInCapitalsByTheService_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("change");
    for (bool numbersItself : {false, true}) {
        for (const char *change : {"trash", "edit"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2 on A")
                    .arg(numbersItself ? "service numbers itself" : "service keeps the version",
                         QLatin1String(change))))
                << numbersItself << QString(change);
    }
}

// The service names a note's notebook in capitals. A trashes or edits the note while B
// moves it to another notebook: the move stays, on both.
void TestSyncConvergence::notebookNamedInCapitalsByTheService()
{
    useNumbering();
    QFETCH(QString, change);
    const Notebook first = m_a->createNotebook("First");
    const Notebook second = m_a->createNotebook("Second");
    QVERIFY(settle());
    SyncFake::StoredNote written;
    written.id = UuidGenerator::create();
    written.notebookId = first.id.toUpper();
    written.body = SyncClient::bodyOf("written elsewhere");
    written.createdAt = written.updatedAt = written.modifiedAt =
        QDateTime::currentMSecsSinceEpoch();
    m_service->putNote("ada", written);
    QVERIFY(settle());
    QCOMPARE(m_a->notes()->getById(written.id)->notebookId, first.id);

    if (change == QLatin1String("trash"))
        QVERIFY(m_a->notes()->softDelete(written.id));
    else
        QVERIFY(m_a->editNote(written.id, "edited on A"));
    QVERIFY(m_b->notes()->moveToNotebook(written.id, second.id));
    QVERIFY(m_b->sync());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    for (SyncClient *device : {m_a.get(), m_b.get()}) {
        const Note note = *device->notes()->getById(written.id);
        QCOMPARE(note.notebookId, second.id);
        QCOMPARE(note.isDeleted(), change == QLatin1String("trash"));
        QCOMPARE(textOf(note.body), change == QLatin1String("edit")
                                        ? QStringLiteral("edited on A")
                                        : QStringLiteral("written elsewhere"));
    }
}

void TestSyncConvergence::changeElsewhereAfterALostAnswer_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("shown");
    for (bool numbersItself : {false, true}) {
        const auto row = [numbersItself](const char *scenario, bool shown) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                numbersItself ? "service numbers itself" : "service keeps the version",
                QLatin1String(scenario))))
                << numbersItself << QString(scenario) << shown;
        };
        row("A moves, B moves back", true);
        row("A trashes, B restores", true);
        row("A creates, B moves", true);
        row("A moves and trashes, B restores and edits", true);
        // B's text is not the text A sent, and the note is back where A's push found it:
        // nothing of A's push is left to show that the service took it.
        row("A trashes, B restores and edits", false);
    }
}

// A's push is taken, its answer lost; B sees A's change and changes the note again. Where
// the service's record shows that it took A's push (it holds the text A sent, or the
// notebook A moved the note to), A's next sync takes B's change instead of pushing its own
// again. Where it shows nothing, A's change is kept and sent again, on top of B's text:
// A cannot tell this from a push the service refused.
void TestSyncConvergence::changeElsewhereAfterALostAnswer()
{
    useNumbering();
    QFETCH(QString, scenario);
    QFETCH(bool, shown);
    const Notebook first = m_a->createNotebook("First");
    const Notebook second = m_a->createNotebook("Second");
    QString noteId;
    if (!scenario.startsWith(QLatin1String("A creates"))) {
        noteId = m_a->createNote("shared text", first.id).id;
        QVERIFY(settle());
    } else {
        QVERIFY(settle());
    }

    if (scenario.startsWith(QLatin1String("A moves")))
        QVERIFY(m_a->notes()->moveToNotebook(noteId, second.id));
    if (scenario.startsWith(QLatin1String("A trashes")) || scenario.contains(" trashes,"))
        QVERIFY(m_a->notes()->softDelete(noteId));
    if (scenario.startsWith(QLatin1String("A creates")))
        noteId = m_a->createNote("shared text", first.id).id;
    // The service takes the push; the answer, and the network's own retries of it, are lost.
    m_service->loseAnswerNext("POST", "/sync/push", 3);
    QVERIFY(!m_a->sync());
    m_service->clearFaults();
    QVERIFY(m_service->note("ada", noteId));

    QVERIFY(m_b->sync());
    const Note seen = *m_b->notes()->getById(noteId);
    if (scenario == QLatin1String("A moves, B moves back")) {
        QCOMPARE(seen.notebookId, second.id);
        QVERIFY(m_b->notes()->moveToNotebook(noteId, first.id));
    } else if (scenario.contains(QLatin1String("B restores"))) {
        QVERIFY(seen.isDeleted());
        QVERIFY(m_b->notes()->restore(noteId));
        if (scenario.endsWith(QLatin1String("edits")))
            QVERIFY(m_b->editNote(noteId, "shared text, edited on B"));
    } else {
        QVERIFY(m_b->notes()->moveToNotebook(noteId, second.id));
    }
    QVERIFY(m_b->sync());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    // B's notebook and trash state where A's push shows as taken, else A's; B's text.
    const QString notebookId = scenario.startsWith(QLatin1String("A creates")) ||
                                       scenario.startsWith(QLatin1String("A moves and"))
                                   ? second.id
                                   : first.id;
    const QString text = scenario.endsWith(QLatin1String("edits"))
                             ? QStringLiteral("shared text, edited on B")
                             : QStringLiteral("shared text");
    for (SyncClient *device : {m_a.get(), m_b.get()}) {
        const QList<Note> notes = everyNote(*device);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().id, noteId);
        QCOMPARE(notes.first().notebookId, notebookId);
        QCOMPARE(notes.first().isDeleted(), !shown);
        QCOMPARE(textOf(notes.first().body), text);
    }
}

void TestSyncConvergence::withholdNextPushAnswer(const QString &fault)
{
    // The network's own retries of the request fare the same.
    if (fault == QLatin1String("answer lost"))
        m_service->loseAnswerNext("POST", "/sync/push", 3);
    else
        m_service->dropNext("POST", "/sync/push", 3);
}

void TestSyncConvergence::changeHereAfterAnUnansweredPushStays_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("editsElsewhere");
    for (bool numbersItself : {false, true}) {
        for (const char *fault : {"answer lost", "never read"}) {
            for (const char *change : {"move", "trash", "restore"}) {
                for (int edits : {1, 2})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3 on A, service %4 on")
                                                 .arg(numbersItself ? "service numbers itself"
                                                                    : "service keeps the version",
                                                      QLatin1String(fault), QLatin1String(change),
                                                      edits == 1 ? QStringLiteral("one version")
                                                                 : QStringLiteral("two versions"))))
                        << numbersItself << QString(fault) << QString(change) << edits;
            }
        }
    }
}

// B edits the note's text and syncs, once or twice; A, which has not seen that, moves,
// trashes or restores the note, and its push gets no answer: the service refused it as
// stale and the answer was lost, or the connection closed before the service read it.
// Nothing shows that the service took A's change, so A keeps it and sends it again: every
// device ends with B's text and A's change.
void TestSyncConvergence::changeHereAfterAnUnansweredPushStays()
{
    useNumbering();
    QFETCH(QString, fault);
    QFETCH(QString, change);
    QFETCH(int, editsElsewhere);
    const Notebook first = m_a->createNotebook("First");
    const Notebook target = m_a->createNotebook("Target");
    const Note note = m_a->createNote("shared text", first.id);
    if (change == QLatin1String("restore"))
        QVERIFY(m_a->notes()->softDelete(note.id));
    QVERIFY(settle());

    QString text = QStringLiteral("shared text");
    for (int edit = 1; edit <= editsElsewhere; ++edit) {
        text += QStringLiteral(", edit %1 on B").arg(edit);
        QVERIFY(m_b->editNote(note.id, text));
        QVERIFY(m_b->sync());
    }

    QVERIFY(changeField(*m_a, change, note.id, target.id));
    withholdNextPushAnswer(fault);
    QVERIFY(!m_a->sync());
    m_service->clearFaults();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    for (SyncClient *device : {m_a.get(), m_b.get()}) {
        const QList<Note> notes = everyNote(*device);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(textOf(notes.first().body), text);
        QCOMPARE(notes.first().notebookId, change == QLatin1String("move") ? target.id : first.id);
        QCOMPARE(notes.first().isDeleted(), change == QLatin1String("trash"));
    }
}

void TestSyncConvergence::moveAfterALostAnswerSurvivesEditsOnTwoDevices_data()
{
    QTest::addColumn<bool>("numbersItself");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("order");
    for (bool numbersItself : {false, true}) {
        for (const char *fault : {"answer lost", "never read"}) {
            for (const char *order : {"ABC", "CBA"})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2, synced in the order %3")
                        .arg(numbersItself ? "service numbers itself" : "service keeps the version",
                             QLatin1String(fault), QLatin1String(order))))
                    << numbersItself << QString(fault) << QString(order);
        }
    }
}

// B and C edit the note's text in turn while A moves it, and A's push gets no answer; B
// and C edit it again. The note ends in A's notebook on every device, and no text typed
// on B or C is lost.
void TestSyncConvergence::moveAfterALostAnswerSurvivesEditsOnTwoDevices()
{
    useNumbering();
    QFETCH(QString, fault);
    QFETCH(QString, order);
    SyncClient c(*m_service, QStringLiteral("ada"));
    QVERIFY(c.isReady());
    const Notebook first = m_a->createNotebook("First");
    const Notebook target = m_a->createNotebook("Target");
    const Note note = m_a->createNote("shared", first.id);
    QVERIFY(settle());
    QVERIFY(c.sync());

    QVERIFY(m_b->editNote(note.id, "shared b1"));
    QVERIFY(m_b->sync());
    QVERIFY(c.sync());
    QVERIFY(c.editNote(note.id, "shared b1 c1"));
    QVERIFY(c.sync());

    QVERIFY(m_a->notes()->moveToNotebook(note.id, target.id));
    withholdNextPushAnswer(fault);
    QVERIFY(!m_a->sync());
    m_service->clearFaults();

    QVERIFY(m_b->sync());
    QVERIFY(m_b->editNote(note.id, "shared b1 c1 b2"));
    QVERIFY(c.editNote(note.id, "shared b1 c1 c2"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(syncInOrderAndSettle(order, c));
    compareDevices();

    QStringList words;
    for (SyncClient *device : {m_a.get(), m_b.get(), &c}) {
        const Note moved = *device->notes()->getById(note.id);
        QCOMPARE(moved.notebookId, target.id);
        QVERIFY(!moved.isDeleted());
        QString all;
        for (const Note &each : everyNote(*device))
            all += textOf(each.body) + ' ';
        words = all.split(' ', Qt::SkipEmptyParts);
        for (const char *typed : {"b1", "c1", "b2", "c2"})
            QVERIFY2(words.contains(QLatin1String(typed)), typed);
    }
    QCOMPARE(everyNote(c).size(), everyNote(*m_a).size());
}

// A restores a note from the trash while B moves it: the note leaves the trash and keeps
// B's notebook.
void TestSyncConvergence::restoreHereAgainstAMoveElsewhere()
{
    useNumbering();
    const Notebook target = m_a->createNotebook("Target");
    const Note note = m_a->createNote("shared text");
    QVERIFY(m_a->notes()->softDelete(note.id));
    QVERIFY(settle());

    QVERIFY(m_a->notes()->restore(note.id));
    QVERIFY(m_b->notes()->moveToNotebook(note.id, target.id));
    QVERIFY(m_b->sync());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(settle());
    compareDevices();
    for (SyncClient *device : {m_a.get(), m_b.get()}) {
        const Note stored = *device->notes()->getById(note.id);
        QCOMPARE(stored.notebookId, target.id);
        QVERIFY(!stored.isDeleted());
    }
}

void TestSyncConvergence::moveAndTrashOnTwoDevicesAgainstAnEditOnAThird_data()
{
    addSyncOrderRows({"ABC", "CAB", "BCA", "ACB"});
}

// A moves the note, B trashes it, C edits it: every device ends with the note in A's
// notebook, in the trash, with C's text.
void TestSyncConvergence::moveAndTrashOnTwoDevicesAgainstAnEditOnAThird()
{
    useNumbering();
    QFETCH(QString, order);
    SyncClient c(*m_service, QStringLiteral("ada"));
    QVERIFY(c.isReady());
    QVERIFY(c.syncOnlyWhenAsked());
    const Notebook target = m_a->createNotebook("Target");
    const Note note = m_a->createNote("shared text");
    QVERIFY(settle());
    QVERIFY(c.sync());

    QVERIFY(m_a->notes()->moveToNotebook(note.id, target.id));
    QVERIFY(m_b->notes()->softDelete(note.id));
    QVERIFY(c.editNote(note.id, "edited on C"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("note conflict"));
    QVERIFY(syncInOrderAndSettle(order, c));
    compareDevices();
    for (SyncClient *device : {m_a.get(), m_b.get(), &c}) {
        const QList<Note> notes = everyNote(*device);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(textOf(notes.first().body), QStringLiteral("edited on C"));
        QCOMPARE(notes.first().notebookId, target.id);
        QVERIFY(notes.first().isDeleted());
        QCOMPARE(notes.first().syncStatus, SyncStatus::Synced);
    }
}

// A renames a notebook several times, deletes it and syncs; B, which never saw the
// deletion, renames it, which makes it again on the service. Every device ends with it.
void TestSyncConvergence::deletedNotebookMadeAgainElsewhere()
{
    const Notebook notebook = m_a->createNotebook("Plans");
    QVERIFY(settle());
    for (const char *name : {"Plans 2", "Plans 3", "Plans 4"})
        renameNotebook(*m_a, notebook.id, QLatin1String(name));
    QVERIFY(m_a->notebooks()->softDelete(notebook.id));
    QVERIFY(m_a->sync());
    QVERIFY(m_service->notebook("ada", notebook.id)->deleted);

    renameNotebook(*m_b, notebook.id, QStringLiteral("Plans, kept"));
    QVERIFY(m_b->sync());
    QVERIFY(!m_service->notebook("ada", notebook.id)->deleted);
    QVERIFY(settle());
    compareDevices();
    for (SyncClient *device : {m_a.get(), m_b.get()}) {
        const Notebook stored = *device->notebooks()->getById(notebook.id);
        QVERIFY(!stored.isDeleted());
        QCOMPARE(stored.name, QStringLiteral("Plans, kept"));
    }
}

QTEST_GUILESS_MAIN(TestSyncConvergence)
#include "tst_syncconvergence.moc"
