// SPDX-License-Identifier: MIT
#include "windows/common/notecontroller.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/snapshotrepository.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/notecontrollerhost.h"
#include "tests/windows/statefixture.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/unsavededits.h"
#include "windows/history/versionhistorydialog.h"
#include "windows/todos/todosscreen.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using NotesTest::NoteControllerHost;
using NotesTest::StateFixture;
using NotesTest::typeAtEnd;

/**
 * The note controller keeping an editor in step with its stored note, as both
 * the main window and the note windows use it: the save rule and its conflict
 * copy, reloads after changes made elsewhere, and snapshots. Each case has its
 * own data directory and application state; the controller sits in a bare host
 * window.
 */
class TestNoteController : public NotesTest::NoteControllerTestCase
{
    Q_OBJECT

private slots:
    void pauseAfterTypingSavesOnceAndAnnounces();
    void unchangedBodyWritesNothing_data();
    void unchangedBodyWritesNothing();
    void textChangedUnderTheEditsIsKeptAsACopy();
    void closeWithoutEditsNeverWritesBack();
    void reloadsOnChangesOfOthersOnly();
    void reloadsOnUnannouncedChange();
    void otherNotesChangingLeaveEditorAlone();
    void followsChangesThatMayTouchItsNote_data();
    void followsChangesThatMayTouchItsNote();
    void reloadKeepsUnsavedEdits_data();
    void reloadKeepsUnsavedEdits();
    void snapshotOnCloseOnlyWhenChanged();
    void snapshotReplacesSameVersion();
    void emptyStoredBodyTakesNoSnapshot();
};

void TestNoteController::pauseAfterTypingSavesOnceAndAnnounces()
{
    const QString id = m_fixture->addNote(QStringLiteral("Draft"));
    QVERIFY(m_state->notes()->markSynced(id, 4));
    const Note before = m_fixture->note(id);
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();

    QSignalSpy changed(m_state, &AppState::notesChanged);
    typeAtEnd(editor, QStringLiteral(" v2"));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 3000);
    // The pause has passed: nothing more is written.
    QTest::qWait(1200);
    QCOMPARE(changed.count(), 1);

    const Note after = m_fixture->note(id);
    QCOMPARE(after.body, editor->saveToDelta());
    QCOMPARE(after.version, before.version + 1);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QVERIFY(after.updatedAt > before.updatedAt);
    QCOMPARE(after.modifiedAt, after.updatedAt);
    // Announced as the user's change, made by this controller.
    const auto change = changed.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.stored, QSet<QString>({id}));
    QCOMPARE(change.origin, ChangeOrigin::User);
    QVERIFY(window->controller()->isOwnChange(change));
    QCOMPARE(after.createdAt, before.createdAt);
    // Its own announcement does not reload the window: the typing stays undoable.
    QVERIFY(editor->document()->isUndoAvailable());

    typeAtEnd(editor, QStringLiteral("!"));
    QVERIFY(window->controller()->save());
    QCOMPARE(m_fixture->note(id).version, before.version + 2);
}

void TestNoteController::unchangedBodyWritesNothing_data()
{
    QTest::addColumn<bool>("ownForm");
    QTest::newRow("stored in the editor's form") << false;
    // One operation for text and line end, as bodies of other clients, imports
    // and the welcome notes are; the editor writes two.
    QTest::newRow("stored in a form of its own") << true;
}

void TestNoteController::unchangedBodyWritesNothing()
{
    QFETCH(bool, ownForm);
    const QString id = m_fixture->addNote(QStringLiteral("Same"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    Note stored = m_fixture->note(id);
    stored.body = ownForm ? QStringLiteral("[{\"insert\":\"Same\\n\"}]") : editor->saveToDelta();
    stored.syncStatus = SyncStatus::Synced;
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(stored));
    }
    window->controller()->showNote(id, true);
    QCOMPARE(editor->saveToDelta() != stored.body, ownForm);
    const Note before = m_fixture->note(id);
    QSignalSpy changed(m_state, &AppState::notesChanged);

    QVERIFY(window->controller()->save());
    // Typed and taken back again: the body is what is stored.
    typeAtEnd(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(window->controller()->save());
    window->close();

    QCOMPARE(changed.count(), 0);
    const Note after = m_fixture->note(id);
    QCOMPARE(after.version, before.version);
    QCOMPARE(after.updatedAt, before.updatedAt);
    QCOMPARE(after.syncStatus, SyncStatus::Synced);
    QVERIFY(m_state->snapshots()->getByNoteId(id).isEmpty());
}

void TestNoteController::textChangedUnderTheEditsIsKeptAsACopy()
{
    // A sync pull (or the main window) stores a newer body while this window holds
    // typing not written yet: the typing is saved, and the other text is kept as a note
    // of its own in the same notebook.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Recipes"));
    const QString id = m_fixture->addNote(QStringLiteral("Soup"), notebookId);
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    typeAtEnd(editor, QStringLiteral(" of the day"));

    Note newer = m_fixture->note(id);
    newer.body = StateFixture::bodyOf(QStringLiteral("Soup from elsewhere"));
    newer.version += 1;
    QVERIFY(m_state->notes()->update(newer));
    QVERIFY(editor->toPlainText().startsWith(QLatin1String("Soup of the day")));

    window->controller()->save();
    QCOMPARE(m_fixture->note(id).body, editor->saveToDelta());
    const QList<Note> copies = m_state->notes()->getAll();
    const auto copy = std::find_if(copies.cbegin(), copies.cend(),
                                   [&](const Note &note) { return note.body == newer.body; });
    QVERIFY(copy != copies.cend());
    QVERIFY(copy->id != id);
    QCOMPARE(copy->notebookId, notebookId);
    QCOMPARE(copy->syncStatus, SyncStatus::Pending);

    // The next save is over the text this controller wrote: no further copy.
    typeAtEnd(editor, QStringLiteral("!"));
    window->controller()->save();
    QCOMPARE(m_state->notes()->getAll().size(), copies.size());
}

void TestNoteController::closeWithoutEditsNeverWritesBack()
{
    // Another view stores a newer body, and this window does not hear of it:
    // closing must not write the text it loaded back over the newer one.
    const QString id = m_fixture->addNote(QStringLiteral("Old text"));
    NoteControllerHost *window = open(id);
    Note newer = m_fixture->note(id);
    newer.body = StateFixture::bodyOf(QStringLiteral("Newer text"));
    newer.version += 1;
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(newer));
    }
    QCOMPARE(window->editor()->toPlainText(), QStringLiteral("Old text"));

    window->controller()->save();
    window->close();
    QCOMPARE(m_fixture->note(id).body, newer.body);
    QCOMPARE(m_fixture->note(id).version, newer.version);
}

void TestNoteController::reloadsOnChangesOfOthersOnly()
{
    const QString id = m_fixture->addNote(QStringLiteral("Shopping"));
    const QString otherId = m_fixture->addNote(QStringLiteral("Other"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    // What the window follows of every change aside: the controller's own reading of them.
    disconnect(m_state, &AppState::notesChanged, window, nullptr);

    Note changed = m_fixture->note(id);
    changed.body = StateFixture::bodyOf(QStringLiteral("Shopping list"));
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(changed));
    }
    const auto changeOf = [](const QString &noteId, ChangeOrigin origin, const void *writer) {
        StoreChange change;
        change.origin = origin;
        change.writer = writer;
        change.stored.insert(noteId);
        return change;
    };
    // The controller's own save, another note's change and one moved to the trash (the
    // window's to follow): no reload.
    QSignalSpy shown(window->controller(), &NoteController::noteShown);
    emit m_state->notesChanged(changeOf(id, ChangeOrigin::User, window->controller()));
    emit m_state->notesChanged(changeOf(otherId, ChangeOrigin::User, this));
    StoreChange trashed = changeOf(id, ChangeOrigin::User, this);
    trashed.trashed.insert(id);
    emit m_state->notesChanged(trashed);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Shopping"));
    QCOMPARE(shown.count(), 0);

    // Any other writer's change of the note (the main window, the to-do screen, a snapshot
    // restored): reloaded at once.
    emit m_state->notesChanged(changeOf(id, ChangeOrigin::User, this));
    QCOMPARE(editor->toPlainText(), QStringLiteral("Shopping list"));
    QCOMPARE(shown.count(), 1);
}

void TestNoteController::reloadsOnUnannouncedChange()
{
    // A sync pull stores bodies without announcing them; the lists hear of it
    // through notesChanged, and so does the window.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote(QStringLiteral("Agenda"));
    NoteControllerHost *window = open(id);
    Note pulled = m_fixture->note(id);
    pulled.body = StateFixture::bodyOf(QStringLiteral("Agenda from the server"));
    QVERIFY(m_state->notes()->update(pulled));
    QCOMPARE(window->editor()->toPlainText(), QStringLiteral("Agenda from the server"));

    QVERIFY(m_state->notes()->moveToNotebook(id, notebookId));
    QCOMPARE(window->headerBar()->findChild<QPushButton *>()->text(), QStringLiteral("Work"));

    window->close();
    QCOMPARE(m_fixture->note(id).body, pulled.body);
}

void TestNoteController::otherNotesChangingLeaveEditorAlone()
{
    // Every change of any note reaches the window; one that leaves its own
    // note as it is must not reload the editor (caret and undo kept), also
    // for a body stored in another form than the editor writes.
    const QString id = m_fixture->addNote(QStringLiteral("Steady text"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    QTextCursor caret = editor->textCursor();
    caret.setPosition(3);
    editor->setTextCursor(caret);
    m_fixture->addNote(QStringLiteral("Elsewhere"));
    QCOMPARE(editor->textCursor().position(), 3);

    QTest::keyClicks(editor, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->note(id).title(), QStringLiteral("Stexady text"), 3000);
    m_fixture->addNote(QStringLiteral("Elsewhere again"));
    QCOMPARE(editor->textCursor().position(), 4);
    QVERIFY(editor->document()->isUndoAvailable());
}

void TestNoteController::followsChangesThatMayTouchItsNote_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("purged");
    QTest::addColumn<bool>("reloaded");
    const QStringList none;
    const QStringList shown{QStringLiteral("shown")};
    const QStringList others{QStringLiteral("other")};
    QTest::newRow("other notes stored") << others << none << false;
    QTest::newRow("other notes deleted") << none << others << false;
    QTest::newRow("its note stored among others") << (others + shown) << none << true;
    QTest::newRow("no rows named: any may have changed") << none << none << true;
}

void TestNoteController::followsChangesThatMayTouchItsNote()
{
    // A pull announces each slice of notes it stores; the note shown is read again only
    // for a change that may be its own.
    QFETCH(QStringList, stored);
    QFETCH(QStringList, purged);
    QFETCH(bool, reloaded);
    const QString id = m_fixture->addNote(QStringLiteral("Agenda"));
    const QString otherId = m_fixture->addNote(QStringLiteral("Other"));
    NoteControllerHost *window = open(id);
    Note pulled = m_fixture->note(id);
    pulled.body = StateFixture::bodyOf(QStringLiteral("Agenda from the server"));
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(pulled));
    }
    const auto named = [&](const QStringList &names) {
        QSet<QString> ids;
        for (const QString &name : names)
            ids.insert(name == QLatin1String("shown") ? id : otherId);
        return ids;
    };
    StoreChange change;
    change.origin = ChangeOrigin::Sync;
    change.stored = named(stored);
    change.purged = named(purged);
    QSignalSpy shown(window->controller(), &NoteController::noteShown);
    emit m_state->notesChanged(change);

    QCOMPARE(shown.count(), reloaded ? 1 : 0);
    QCOMPARE(window->editor()->toPlainText(),
             reloaded ? QStringLiteral("Agenda from the server") : QStringLiteral("Agenda"));
}

void TestNoteController::reloadKeepsUnsavedEdits_data()
{
    QTest::addColumn<ChangeOrigin>("origin");
    QTest::newRow("changed by the user in another view") << ChangeOrigin::User;
    QTest::newRow("pulled by a sync") << ChangeOrigin::Sync;
}

void TestNoteController::reloadKeepsUnsavedEdits()
{
    // Typing within the last second is not stored yet when another view
    // changes the note: the typing is never thrown away.
    QFETCH(ChangeOrigin, origin);
    const QString id = m_fixture->addNote(QStringLiteral("Plan"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    typeAtEnd(editor, QStringLiteral(" typed"));

    Note other = m_fixture->note(id);
    other.body = StateFixture::bodyOf(QStringLiteral("Plan changed elsewhere"));
    other.version += 1;
    {
        const ChangeScope elsewhere(m_state->notes()->database(), origin, this);
        QVERIFY(m_state->notes()->update(other));
    }

    QCOMPARE(editor->toPlainText(), QStringLiteral("Plan typed"));
    // Stored by the save rule: at once after the user's change, else after the pause.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->note(id).body, editor->saveToDelta(), 3000);
    QCOMPARE(m_fixture->note(id).version, other.version + 1);
}

void TestNoteController::snapshotOnCloseOnlyWhenChanged()
{
    // Untouched: no snapshot, also for a body stored in a form other than the
    // editor's own (as imports and other clients write them).
    const QString unchangedId = m_fixture->addNote(QStringLiteral("Untouched"));
    open(unchangedId)->close();
    QVERIFY(m_state->snapshots()->getByNoteId(unchangedId).isEmpty());

    const QString id = m_fixture->addNote(QStringLiteral("Essay"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    typeAtEnd(editor, QStringLiteral(" draft"));
    const QString body = editor->saveToDelta();
    // Closed within the pause: the close saves first, then takes the snapshot.
    window->close();

    const Note stored = m_fixture->note(id);
    QCOMPARE(stored.body, body);
    const QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().body, body);
    QCOMPARE(snapshots.first().version, stored.version);
}

void TestNoteController::snapshotReplacesSameVersion()
{
    const QString id = m_fixture->addNote(QStringLiteral("Poem"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    typeAtEnd(editor, QStringLiteral(" line"));
    window->controller()->save();
    const int version = m_fixture->note(id).version;

    NoteSnapshot earlier;
    earlier.id = QStringLiteral("earlier-snapshot");
    earlier.noteId = id;
    earlier.version = version;
    earlier.body = StateFixture::bodyOf(QStringLiteral("Poem earlier"));
    earlier.createdAt = QDateTime::currentDateTimeUtc();
    QVERIFY(m_state->snapshots()->insert(earlier));

    window->close();
    const QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().version, version);
    QCOMPARE(snapshots.first().body, m_fixture->note(id).body);
}

void TestNoteController::emptyStoredBodyTakesNoSnapshot()
{
    const QString id = m_fixture->addNoteWithBody(QString());
    QVERIFY(!id.isEmpty());
    QVERIFY(m_fixture->note(id).body.isEmpty());
    NoteControllerHost *window = open(id);
    typeAtEnd(window->editor(), QStringLiteral("Typed into an empty note"));
    window->close();
    QVERIFY(m_fixture->note(id).body.contains(QStringLiteral("Typed into an empty note")));
    QVERIFY(m_state->snapshots()->getByNoteId(id).isEmpty());
}

QTEST_MAIN(TestNoteController)
#include "tst_notecontroller.moc"
