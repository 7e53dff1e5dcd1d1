// SPDX-License-Identifier: MIT
// The application state: what a start builds and keeps, the storage changes it relays, the
// attachments of purged notes, the theme, the current note and notebook, and the quit.
#include "state/appstate.h"

#include "state/notebodywriter.h"
#include "state/notewindowtable.h"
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
#include "tests/state/appstatetestcase.h"
#include "theme/style.h"
#include "theme/thememanager.h"

#include <ZentAccount/client.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

using NotesTest::makeNote;
using NotesTest::makeNotebook;

namespace {

// Only the record is built here; no file is written, and sizeBytes is a fixed 4 whatever bytes a
// test saves later.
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

/// A table of note windows that records what it was asked.
class RecordingTable : public NoteWindowTable
{
public:
    // Logs the call and keeps the id, and always reports success, so openNoteInWindow is true
    // whenever this table is set.
    bool open(const QString &noteId) override
    {
        calls << QStringLiteral("open ") + noteId;
        ids << noteId;
        return true;
    }
    // Always hands back its own member widget, so a test can compare the pointer that
    // openNewNoteWindow returns.
    QWidget *openNew() override
    {
        calls << QStringLiteral("openNew");
        return &window;
    }
    QStringList openIds() const override { return ids; }
    // Empties ids in every case but reports failure while keepsAWindow is set, standing in for a
    // window that stays open.
    bool closeAll() override
    {
        calls << QStringLiteral("closeAll");
        ids.clear();
        return keepsAWindow ? false : true;
    }
    // removeOne drops only the first matching id.
    void forget(const QString &noteId) override
    {
        calls << QStringLiteral("forget ") + noteId;
        ids.removeOne(noteId);
    }

    // An ordered log of every call, with the note id appended to open and forget; tests compare it
    // whole.
    QStringList calls;
    QStringList ids;
    QWidget window;
    bool keepsAWindow = false;
};

} // namespace

// Inherits init and cleanup, so each test function starts with an empty data directory, a fake
// account server and the service variables set.
class TestAppState : public NotesTest::AppStateTestCase
{
    Q_OBJECT

private slots:
    void initializeBuildsTheServices();
    void initializeFailsWithoutDatabase_data();
    void initializeFailsWithoutDatabase();
    void relaysStorageSignals();
    void purgeDeletesAttachments();
    void attachmentFilesWithoutRecordGoAtStart();
    void purgeSignalAloneDeletesAttachments();
    void themeAppliedAtStartUp_data();
    void themeAppliedAtStartUp();
    void currentIds_data();
    void currentIds();
    void currentIdsRestored();
    void welcomeNotesOnFirstRunOnly();
    void servicesStillExistAtAboutToQuit();
    void noteWindowEntriesHandOverToTheTable();
    void noteWindowEntriesWithoutATable();
    void bodyWritesNameTheirWriter_data();
    void bodyWritesNameTheirWriter();
};

void TestAppState::initializeBuildsTheServices()
{
    // Before initialize, every service accessor is null.
    auto state = makeState();
    QVERIFY(!state->notes());
    QVERIFY(!state->preferences());
    QVERIFY(!state->zentAccount());
    QVERIFY(!state->themeManager());

    // The spy is made before initialize because databaseReady is emitted during that call.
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
    // The state parents the store, and the store parents the repositories, so deleting the state
    // deletes all of them through QObject ownership.
    for (QObject *service : std::initializer_list<QObject *>{
             state->store(), state->themeManager(), state->zentAccount(), state->syncEngine(),
             state->noteSharingService(), state->notebookSharingService()})
        QCOMPARE(service->parent(), state.get());
    // One sharing service per kind of item.
    auto *noteSharing = qobject_cast<NoteSharingService *>(state->noteSharingService());
    // Both accessors give the same class, told apart only by kind(); qobject_cast gives null for
    // any other class and fails the check.
    auto *notebookSharing = qobject_cast<NoteSharingService *>(state->notebookSharingService());
    QVERIFY(noteSharing && notebookSharing);
    QCOMPARE(noteSharing->kind(), NoteSharingService::Kind::Note);
    QCOMPARE(notebookSharing->kind(), NoteSharingService::Kind::Notebook);
    // Signed out, nothing syncs by itself.
    QCOMPARE(state->syncEngine()->state(), SyncEngine::Idle);
    QVERIFY(!state->syncEngine()->isRunning());
    QVERIFY(!state->syncEngine()->isAutoSyncActive());

    QVERIFY(QFile::exists(Platform::databasePath()));
    // No tokens were stored in this test, so the account is signed out and sharing is off.
    QVERIFY(!state->zentAccount()->isAuthenticated());
    QVERIFY(!state->canShare());
    QVERIFY(state->currentNoteId().isEmpty());
    QVERIFY(state->currentNotebookId().isEmpty());
}

void TestAppState::initializeFailsWithoutDatabase_data()
{
    // Each damage has to make initialize fail.
    QTest::addColumn<QString>("damage");
    QTest::newRow("database path is a folder") << "folder";
    QTest::newRow("database file is not SQLite") << "garbage";
    QTest::newRow("client id file holds no identifier") << "client id";
}

void TestAppState::initializeFailsWithoutDatabase()
{
    QFETCH(QString, damage);
    // Here the database path is untouched; only the client id file is bad, and that alone must
    // stop the start.
    if (damage == QLatin1String("client id")) {
        QFile file(Platform::clientIdPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an identifier");
    } else if (damage == QLatin1String("folder")) {
        // A directory at the database path, so no file can be opened there.
        QVERIFY(QDir().mkpath(Platform::databasePath()));
    } else {
        QFile file(Platform::databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' cannot pass as an SQLite file.
        file.write(QByteArray(8192, 'x'));
    }

    auto state = makeState();
    QSignalSpy ready(state.get(), &AppState::databaseReady);
    // A failed start emits no databaseReady and leaves every accessor null.
    QVERIFY(!state->initialize());
    QCOMPARE(ready.count(), 0);
    QVERIFY(!state->notes());
    QVERIFY(!state->notebooks());
    QVERIFY(!state->preferences());
    QVERIFY(!state->snapshots());
    QVERIFY(!state->attachments());
    QVERIFY(!state->themeManager());
    QVERIFY(!state->zentAccount());
    // The fake server saw no request, so a start that fails never reaches the account service.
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
    // The count is checked right after insert returns, which only passes when the relay is a
    // direct connection.
    QCOMPARE(notesChanged.count(), 1);

    QVERIFY(state->notebooks()->insert(makeNotebook(QStringLiteral("Work"))));
    QCOMPARE(notebooksChanged.count(), 1);
    // A notebook write leaves notesChanged at one.
    QCOMPARE(notesChanged.count(), 1);

    // A soft delete gives both signals: noteDeletedExternally with the id, and a second
    // notesChanged.
    QVERIFY(state->notes()->softDelete(note.id));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), note.id);
    QCOMPARE(notesChanged.count(), 2);

    // The change as the repository announced it, its writer included.
    QObject writer;
    {
        // Inside this block, writes carry the User origin and the writer's address; the block ends
        // the scope before the counts are checked.
        const ChangeScope scope(state->notes()->database(), ChangeOrigin::User, &writer);
        QVERIFY(state->notes()->restore(note.id));
    }
    QCOMPARE(notesChanged.count(), 3);
    // The first argument is the StoreChange; its writer is a const void pointer, so only the
    // address is compared.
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
    // A hard delete also takes the attachment record and its file away.
    QVERIFY(state->notes()->hardDelete(note.id));
    QVERIFY(!state->attachments()->getById(attachment.id));
    QVERIFY(!QFile::exists(path));
    // Unlike the soft delete above, the hard delete emits no noteDeletedExternally.
    QCOMPARE(deleted.count(), 0);
}

// A kill between an attachment's file and its record, or a rolled-back import or restore,
// leaves files that nothing names: the next start removes them, and only them.
void TestAppState::attachmentFilesWithoutRecordGoAtStart()
{
    // Declared outside the block so its id is still known after the first state is destroyed.
    Attachment kept;
    {
        auto first = makeState();
        QVERIFY(first->initialize());
        const Note note = makeNote(QStringLiteral("With a file"));
        QVERIFY(first->notes()->insert(note));
        kept = makeAttachment(note.id);
        // The file is saved before its record, the order in which a kill leaves a file that
        // nothing names.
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
    // Three files: the kept one, the orphan and the partial.
    QCOMPARE(folder.entryList(QDir::Files).size(), 3);

    auto state = makeState();
    QVERIFY(state->initialize());
    // Only the kept file remains, and its bytes load back unchanged.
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
    // The kept attachment gets a record but no file; only its record is checked later.
    const Attachment kept = makeAttachment(otherNote.id);
    const Attachment purged = makeAttachment(noteId);
    QVERIFY(state->attachments()->insert(kept));
    QVERIFY(state->attachments()->insert(purged));
    QVERIFY(state->attachments()->saveFile(purged.id, "bytes"));

    StoreChange purge;
    purge.purged.insert(noteId);
    // Read before the announcement, so the equal count afterwards shows the cleanup made no writes
    // while the announcement was still running.
    const int nestedWritesBefore = state->notes()->database()->writesWhileAnnouncing();
    // Only the purged set is filled, and no repository delete runs: the signal alone has to
    // trigger the cleanup.
    state->notes()->announce(purge);
    // Once the announcement is over, not inside it.
    QTRY_VERIFY(!state->attachments()->getById(purged.id));
    QCOMPARE(state->notes()->database()->writesWhileAnnouncing(), nestedWritesBefore);
    QVERIFY(!QFile::exists(AttachmentRepository::filePath(purged.id)));
    QVERIFY(state->attachments()->getById(kept.id));
}

void TestAppState::themeAppliedAtStartUp_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("systemScheme");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("applied");
    // dark is what Style reports after the start, and applied is the theme name that ends up
    // stored.
    QTest::newRow("dark") << "dark"
                          << "light" << true << "dark";
    QTest::newRow("light") << "light"
                           << "dark" << false << "light";
    QTest::newRow("nothing stored follows a dark system")
        << QString() << "dark" << true << "system";
    QTest::newRow("nothing stored follows a light system")
        << QString() << "light" << false << "system";
    // Names are matched exactly, so "Dark" is not the dark theme and falls back to the system
    // theme.
    QTest::newRow("an unknown name is the system theme") << "Dark"
                                                         << "light" << false << "system";
}

void TestAppState::themeAppliedAtStartUp()
{
    QFETCH(QString, stored);
    QFETCH(QString, systemScheme);
    QFETCH(bool, dark);
    QFETCH(QString, applied);
    // Sets the system scheme the second state sees; cleanup unsets it.
    qputenv("NOTES_COLOR_SCHEME", systemScheme.toUtf8());

    // With no stored value, no first state runs, so the second state is the first start in this
    // data directory.
    if (!stored.isEmpty()) {
        auto first = makeState();
        QVERIFY(first->initialize());
        first->preferences()->set(QStringLiteral("theme_mode"), stored);
    }

    auto state = makeState();
    QVERIFY(state->initialize());
    // Style::Color is global, so it shows what the start applied, not what a state holds.
    QCOMPARE(Style::Color::isDark(), dark);
    // The theme applied is stored under its name: "system" when nothing was stored.
    QCOMPARE(state->themeManager()->currentThemeName(), applied);
    // The start writes the applied name back, so an unknown "Dark" is replaced by "system".
    QCOMPARE(state->preferences()->get(QStringLiteral("theme_mode")),
             std::optional<QString>(applied));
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
    // One row covers the note and the other the notebook: the row's key must be written, and
    // otherKey never.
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
    // Counts preference writes, so a repeated id can be shown to write nothing.
    QSignalSpy written(state->preferences(), &PreferencesRepository::changed);

    // The spies are picked by row: announced must fire, and other must stay silent throughout.
    QSignalSpy announced(state.get(), notebook ? &AppState::currentNotebookChanged
                                               : &AppState::currentNoteChanged);
    QSignalSpy other(state.get(),
                     notebook ? &AppState::currentNoteChanged : &AppState::currentNotebookChanged);

    set(QStringLiteral("id-1"));
    QCOMPARE(current(), QStringLiteral("id-1"));
    QCOMPARE(state->preferences()->get(key, QString()), QStringLiteral("id-1"));
    QCOMPARE(written.count(), 1);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), QStringLiteral("id-1"));

    // The current id again: no write, nothing announced.
    set(QStringLiteral("id-1"));
    QCOMPARE(written.count(), 1);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(other.count(), 0);

    // Back to none: stored as an empty text.
    set(QString());
    QVERIFY(current().isEmpty());
    QCOMPARE(written.count(), 2);
    // None is stored as an empty text, so get returns an optional holding an empty string, while
    // the key never set returns nullopt.
    QCOMPARE(state->preferences()->get(key), std::optional<QString>(QString()));
    QCOMPARE(state->preferences()->get(otherKey), std::nullopt);
}

void TestAppState::currentIdsRestored()
{
    {
        auto first = makeState();
        QVERIFY(first->initialize());
        // The ids do not have to name stored items; they are restored as given.
        first->setCurrentNotebookId(QStringLiteral("notebook-7"));
        first->setCurrentNoteId(QStringLiteral("note-9"));
    }
    auto state = makeState();
    QVERIFY(state->initialize());
    QCOMPARE(state->currentNotebookId(), QStringLiteral("notebook-7"));
    QCOMPARE(state->currentNoteId(), QStringLiteral("note-9"));
}

void TestAppState::welcomeNotesOnFirstRunOnly()
{
    {
        auto first = makeState();
        QSignalSpy notesChanged(first.get(), &AppState::notesChanged);
        QSignalSpy ready(first.get(), &AppState::databaseReady);
        // The lambda runs inside initialize. A failing QCOMPARE there returns only from the
        // lambda, but Qt Test still records the failure.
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
        // This flag is what stops a later start from inserting the welcome notes again.
        QVERIFY(first->preferences()->getBool(QStringLiteral("has_seen_welcome"), false));
        // The user deletes one of them.
        QVERIFY(first->notes()->hardDelete(notes.at(2).id));
    }
    auto state = makeState();
    QVERIFY(state->initialize());
    // Three minus the one deleted: the second start added none back.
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
    // Kept so the handler, which refers to locals of this function, can be disconnected before
    // they go.
    const QMetaObject::Connection connection =
        connect(state.get(), &AppState::shuttingDown, this, [&] {
            ran = true;
            QVERIFY(state->isShuttingDown());
            QVERIFY(state->notes());
            QVERIFY(state->notes()->insert(note));
        });
    QVERIFY(!state->isShuttingDown());
    // The exit is queued, so it runs once exec has started its loop; exec then returns the code 0.
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    QCOMPARE(QCoreApplication::exec(), 0);
    disconnect(connection);
    QVERIFY(ran);
    // The note written during the shutdown signal is still stored afterwards.
    QVERIFY(state->notes()->getById(note.id));
}

void TestAppState::noteWindowEntriesHandOverToTheTable()
{
    auto state = makeState();
    QVERIFY(state->initialize());
    RecordingTable table;
    state->setNoteWindowTable(&table);

    QVERIFY(state->openNoteInWindow(QStringLiteral("n-1")));
    QCOMPARE(state->openNewNoteWindow(), &table.window);
    QVERIFY(state->openNoteInWindow(QStringLiteral("n-2")));
    // The ids come from the table's openIds, so they reflect what the table holds.
    QCOMPARE(state->openNoteWindowIds(), QStringList({"n-1", "n-2"}));
    // A closed window reaches the table as forget, which drops that id.
    state->onNoteWindowClosed(QStringLiteral("n-1"));
    QCOMPARE(state->openNoteWindowIds(), QStringList{"n-2"});
    QVERIFY(state->closeAllNoteWindows());
    table.keepsAWindow = true;
    // The same call returns false once the table reports that a window stayed open.
    QVERIFY(!state->closeAllNoteWindows());
    QCOMPARE(table.calls, QStringList({"open n-1", "openNew", "open n-2", "forget n-1", "closeAll",
                                       "closeAll"}));

    // Taken out again: the entries reach it no more.
    state->setNoteWindowTable(nullptr);
    // Without a table, opening fails and nothing more is logged: the count stays at six.
    QVERIFY(!state->openNoteInWindow(QStringLiteral("n-3")));
    QCOMPARE(table.calls.size(), 6);
}

void TestAppState::noteWindowEntriesWithoutATable()
{
    auto state = makeState();
    QVERIFY(state->initialize());
    // A new state has no table until one is set.
    QVERIFY(!state->noteWindowTable());
    QVERIFY(!state->openNoteInWindow(QStringLiteral("n-1")));
    QVERIFY(!state->openNewNoteWindow());
    QVERIFY(state->openNoteWindowIds().isEmpty());
    // Nothing is open, so nothing stays open.
    QVERIFY(state->closeAllNoteWindows());
    // Must be harmless when there is no table.
    state->onNoteWindowClosed(QStringLiteral("n-1"));
}

void TestAppState::bodyWritesNameTheirWriter_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("announced");
    QTest::newRow("a new body") << QStringLiteral(R"([{"insert":"Ticked\n"}])") << true;
    // An empty body in this row means the note's stored body is written again.
    QTest::newRow("the stored body: nothing written") << QString() << false;
}

// A writer other than the note's editors (a to-do tick, a version restore) stores a body
// through the shared writer: it is named as the source of the update.
void TestAppState::bodyWritesNameTheirWriter()
{
    QFETCH(QString, body);
    QFETCH(bool, announced);
    auto state = makeState();
    QVERIFY(state->initialize());
    const Note note = makeNote(QStringLiteral("Written"));
    QVERIFY(state->notes()->insert(note));
    QSignalSpy updated(state.get(), &AppState::noteUpdatedExternally);

    QObject writer;
    const NoteBodyWriter::Result result =
        NoteBodyWriter::write(state.get(), note.id, body.isEmpty() ? note.body : body, &writer);
    QCOMPARE(result == NoteBodyWriter::Result::Written, announced);
    QCOMPARE(updated.count(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(updated.at(0).at(0).toString(), note.id);
        // The second argument is the writer passed to write, compared by address.
        QCOMPARE(updated.at(0).at(1).value<QObject *>(), &writer);
    }
    // No note: nothing is said either.
    state->emitNoteUpdatedFrom(QString(), &writer);
    QCOMPARE(updated.count(), announced ? 1 : 0);
}

// QTEST_MAIN is used, not the GUI-less main, because RecordingTable holds a QWidget and one test
// runs the application's event loop.
QTEST_MAIN(TestAppState)
#include "tst_appstate.moc"
