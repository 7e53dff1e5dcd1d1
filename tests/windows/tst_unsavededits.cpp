// SPDX-License-Identifier: MIT
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/snapshotrepository.h"
#include "tests/support/eventloop.h"
#include "tests/support/fulldisk.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "windows/common/unsavededits.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using NotesTest::StateFixture;

namespace {

// The notes stored apart from those with these ids (the welcome notes of a
// first start among them).
QList<Note> notesBesides(const AppState *state, const QStringList &ids)
{
    // Returns every note from getAll() whose id is not in ids. The tests take the ids before an
    // action and use this to find the notes the action created.
    QList<Note> others;
    for (const Note &note : state->notes()->getAll()) {
        if (!ids.contains(note.id))
            others.append(note);
    }
    return others;
}

QStringList idsOf(const QList<Note> &notes)
{
    QStringList ids;
    for (const Note &note : notes)
        ids.append(note.id);
    return ids;
}

QStringList keptFiles()
{
    // Lists only plain files in the kept-edits folder, sorted by name. The list is empty when the
    // folder does not exist.
    return QDir(UnsavedEdits::folder()).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestUnsavedEdits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keptTextComesBack_data();
    void keptTextComesBack();
    void newestTextOfOneNoteWins();
    void textKeptWhileTheStoreStillRefuses();
    void unreadableFileIsSetAside();
    void oddNoteIdsStayOneFileName();
    void textThatCannotBeKeptOnAFullDiskMakesTheWindowAsk();

private:
    std::unique_ptr<StateFixture> m_fixture;
    // Borrowed from m_fixture, which owns it. cleanup clears it after the fixture is gone.
    AppState *m_state = nullptr;
};

void TestUnsavedEdits::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = m_fixture->state();
    QVERIFY(m_state);
}

void TestUnsavedEdits::cleanup()
{
    m_fixture.reset();
    m_state = nullptr;
}

void TestUnsavedEdits::keptTextComesBack_data()
{
    // meanwhile is what happens to the note between keep and restoreAll. intoTheNote says whether
    // the text should land in that same note, and inTheNotebook whether a new note should keep the
    // notebook id.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("intoTheNote");
    QTest::addColumn<bool>("inTheNotebook");

    QTest::newRow("the note as it was") << "nothing" << true << true;
    QTest::newRow("the note trashed") << "trashed" << false << true;
    QTest::newRow("the note purged") << "purged" << false << true;
    QTest::newRow("the note and its notebook gone") << "notebook gone" << false << false;
}

// Text kept when its window closed comes back at the next start: as the
// note's body, the older text going into the note's history, or as a note of
// its own when the note is gone by then. Nothing else changes.
void TestUnsavedEdits::keptTextComesBack()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, intoTheNote);
    QFETCH(bool, inTheNotebook);

    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote(QStringLiteral("Plan"), notebookId);
    // Keeps "Plan B" for the note, which writes exactly one file.
    QVERIFY(UnsavedEdits::keep(id, notebookId, StateFixture::bodyOf(QStringLiteral("Plan B"))));
    QCOMPARE(keptFiles().size(), 1);

    NoteRepository *notes = m_state->notes();
    if (meanwhile == QLatin1String("trashed")) {
        QVERIFY(notes->softDelete(id));
    } else if (meanwhile == QLatin1String("purged")) {
        QVERIFY(notes->hardDelete(id));
    } else if (meanwhile == QLatin1String("notebook gone")) {
        QVERIFY(notes->hardDelete(id));
        QVERIFY(m_state->notebooks()->softDelete(notebookId));
    }
    // This version is only compared in the row where the note is left as it was.
    const int versionBefore = m_fixture->note(id).version;
    // The original id is added explicitly, so even a purged note is not counted as new, and any
    // note that restoreAll creates shows up in notesBesides.
    const QStringList idsBefore = idsOf(notes->getAll()) << id;

    // restoreAll returns how many kept texts it stored, and it removes each file it stored.
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 1);
    QVERIFY(keptFiles().isEmpty());

    if (intoTheNote) {
        const Note note = m_fixture->note(id);
        QCOMPARE(note.title(), QStringLiteral("Plan B"));
        // Restoring into the note counts as an edit: the version goes up by one, the note is
        // pending sync again, and the old "Plan" body becomes its one history entry.
        QCOMPARE(note.version, versionBefore + 1);
        QCOMPARE(note.syncStatus, SyncStatus::Pending);
        const QList<NoteSnapshot> history = m_state->snapshots()->getByNoteId(id);
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().body, StateFixture::bodyOf(QStringLiteral("Plan")));
        QVERIFY(notesBesides(m_state, idsBefore).isEmpty());
        return;
    }

    // In every other row, the text becomes exactly one new note.
    const QList<Note> restored = notesBesides(m_state, idsBefore);
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored.first().title(), QStringLiteral("Plan B"));
    // The new note keeps the notebook id only while that notebook still exists; otherwise the id
    // is empty.
    QCOMPARE(restored.first().notebookId, inTheNotebook ? notebookId : QString());
    QCOMPARE(restored.first().syncStatus, SyncStatus::Pending);
    // The trashed original keeps its old title, because the text went into the new note instead.
    if (meanwhile == QLatin1String("trashed"))
        QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Plan"));
}

void TestUnsavedEdits::newestTextOfOneNoteWins()
{
    const QString id = m_fixture->addNote(QStringLiteral("Draft"));
    const QStringList idsBefore = idsOf(m_state->notes()->getAll());
    QVERIFY(UnsavedEdits::keep(id, QString(), StateFixture::bodyOf(QStringLiteral("Draft 2"))));
    // Gives the two kept files different times, so it is clear which one is newer.
    NotesTest::nextMillisecond();
    QVERIFY(UnsavedEdits::keep(id, QString(), StateFixture::bodyOf(QStringLiteral("Draft 3"))));

    // Both files count as stored. "Draft 3", the newer text, ends up as the body, and the two
    // bodies it replaced stay in the history.
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 2);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Draft 3"));
    // Every text on the way stays in the history.
    QCOMPARE(m_state->snapshots()->getByNoteId(id).size(), 2);
    QVERIFY(notesBesides(m_state, idsBefore).isEmpty());
}

void TestUnsavedEdits::textKeptWhileTheStoreStillRefuses()
{
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    QVERIFY(UnsavedEdits::keep(id, QString(), StateFixture::bodyOf(QStringLiteral("Locked out"))));
    // The trigger aborts every update of the body column, so restoring into the note fails at the
    // database.
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    // Nothing is stored, so the file stays for a later try and the note keeps its title.
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 0);
    QCOMPARE(keptFiles().size(), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked"));

    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
    // Once the trigger is dropped, the same file is restored and then removed.
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked out"));
    QVERIFY(keptFiles().isEmpty());
}

void TestUnsavedEdits::unreadableFileIsSetAside()
{
    QVERIFY(QDir().mkpath(UnsavedEdits::folder()));
    // Writes a file whose JSON is cut off in the middle, so it cannot be parsed.
    QFile broken(
        QDir(UnsavedEdits::folder()).filePath(QStringLiteral("x-20261214T101010000.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{\"note_id\": \"x\", \"body\": ");
    broken.close();
    const QStringList idsBefore = idsOf(m_state->notes()->getAll());

    QCOMPARE(UnsavedEdits::restoreAll(m_state), 0);
    // The unreadable file is renamed with an ".unreadable" suffix and no note is created from it.
    QCOMPARE(keptFiles(), QStringList{QStringLiteral("x-20261214T101010000.json.unreadable")});
    QVERIFY(notesBesides(m_state, idsBefore).isEmpty());
    // Set aside once, it is not read again.
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 0);
}

void TestUnsavedEdits::oddNoteIdsStayOneFileName()
{
    const QStringList idsBefore = idsOf(m_state->notes()->getAll());
    // An id with dots and slashes must not reach outside the folder. Here "../../escape/it" leads
    // to a single file whose name starts with "escapeit-".
    QVERIFY(UnsavedEdits::keep(QStringLiteral("../../escape/it"), QString(),
                               StateFixture::bodyOf(QStringLiteral("Odd"))));
    const QStringList files = keptFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith(QLatin1String("escapeit-")), qPrintable(files.first()));

    // No such note: the text becomes a note of its own.
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 1);
    const QList<Note> restored = notesBesides(m_state, idsBefore);
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored.first().title(), QStringLiteral("Odd"));
}

// On a full disk the kept copy cannot be written: that is not taken for kept (nothing
// empty is left for the next start to discard), and the closing window asks.
void TestUnsavedEdits::textThatCannotBeKeptOnAFullDiskMakesTheWindowAsk()
{
    NotesTest::FullDisk disk;
    // The test is skipped where no small, fillable disk can be mounted.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    const QString id = m_fixture->addNote(QStringLiteral("Plan"));
    // NOTES_DATA_DIR is pointed at the full disk before any folder() call below. The scope guard
    // puts the previous value back on every return after this line.
    const QByteArray previousDataDir = qgetenv("NOTES_DATA_DIR");
    qputenv("NOTES_DATA_DIR", disk.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("NOTES_DATA_DIR", previousDataDir); });
    QVERIFY(QDir().mkpath(UnsavedEdits::folder()));
    QVERIFY(disk.fill());

    const QString body = StateFixture::bodyOf(QStringLiteral("Plan B"));
    // keep reports failure rather than success when the disk has no room for the file.
    QVERIFY(!UnsavedEdits::keep(id, QString(), body));
    // No empty or half-written file is left behind.
    QVERIFY(keptFiles().isEmpty());

    QWidget window;
    QString question;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        question = box->text();
        // Cancel is the answer that keeps the window open.
        box->button(QMessageBox::Cancel)->click();
    });
    // allowClose returns false, so the window stays open and the text is not lost.
    QVERIFY(!UnsavedEdits::allowClose(&window, m_state, id, body));
    QVERIFY(driver.ran());
    QCOMPARE(question, QStringLiteral("Your changes to this note could not be saved."));
    QVERIFY(keptFiles().isEmpty());
}

QTEST_MAIN(TestUnsavedEdits)
#include "tst_unsavededits.moc"
