// SPDX-License-Identifier: MIT
#include "windows/notewindow/notewindow.h"

#include "editor/editortoolbar.h"
#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/dateutil.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/preferencesrepository.h"
#include "storage/snapshotrepository.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/support/firsttablecell.h"
#include "tests/support/shownshortcuts.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "theme/thememanager.h"
#include "widgets/printing/noteprinter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/unsavededits.h"
#include "windows/history/versionhistorydialog.h"
#include "windows/notewindow/notewindows.h"
#include "windows/todos/todosscreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/sharemembersdialog.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <memory>

using AccountTest::FakeAccountServer;
using NotesTest::StateFixture;

namespace {

NoteEditor *editorOf(NoteWindow *window)
{
    return window->findChild<NoteEditor *>();
}

NoteHeaderBar *headerOf(NoteWindow *window)
{
    return window->findChild<NoteHeaderBar *>();
}

/// Types at the end of the editor's text, as the user would.
void typeAtEnd(NoteEditor *editor, const QString &text)
{
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

/// The action of a menu-bar menu by its text (the '&' markers left out).
QAction *menuAction(NoteWindow *window, const QString &menu, const QString &item)
{
    for (QAction *menuEntry : window->menuBar()->actions()) {
        if (menuEntry->text().remove(QLatin1Char('&')) != menu || !menuEntry->menu())
            continue;
        for (QAction *action : menuEntry->menu()->actions()) {
            if (action->text() == item)
                return action;
        }
    }
    return nullptr;
}

/// The texts of the header bar's menu entries and buttons that the user can reach.
QStringList reachableHeaderEntries(NoteHeaderBar *bar)
{
    QStringList entries;
    for (QToolButton *button : bar->findChildren<QToolButton *>()) {
        if (button->isHidden())
            continue;
        if (QMenu *menu = button->menu()) {
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator() && action->isVisible())
                    entries << action->text();
            }
        } else {
            entries << button->toolTip();
        }
    }
    return entries;
}

QMessageBox *messageBox(QWidget *dialog)
{
    return qobject_cast<QMessageBox *>(dialog);
}

/// Chooses the format by its radio button's text and accepts the export dialog.
ModalSequence::Action chooseFormat(const QString &radioText)
{
    return [radioText](QWidget *dialog) {
        for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
            if (button->text() == radioText)
                button->setChecked(true);
        }
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
}

/// Types the path into the save-file dialog and accepts it, keeping the name it proposed.
ModalSequence::Action savePathAs(const QString &path, QString *proposed)
{
    return [path, proposed](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(fileDialog);
        auto *nameField = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameField);
        if (proposed)
            *proposed = nameField->text();
        nameField->setText(path);
        static_cast<QDialog *>(fileDialog)->accept();
    };
}

ModalSequence::Action reject()
{
    return [](QWidget *dialog) {
        qobject_cast<QDialog *>(dialog)->reject();
    };
}

/// The open version history dialogs of the window.
QList<VersionHistoryDialog *> historyDialogs(NoteWindow *window)
{
    return window->findChildren<VersionHistoryDialog *>();
}

} // namespace

/**
 * A note in its own window: loading, the save rule, snapshot and geometry on
 * close, reactions to changes made by other views, and its commands. Each
 * case has its own data directory and application state.
 */
class TestNoteWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buildsAndLoads();
    void metaText_data();
    void metaText();
    void pauseAfterTypingSavesOnceAndAnnounces();
    void unchangedBodyWritesNothing();
    void closeWithoutEditsNeverWritesBack();
    void textChangedUnderTheEditsIsKeptAsACopy();
    void reloadsOnAnnouncementFromOthersOnly();
    void reloadsOnUnannouncedChange();
    void otherNotesChangingLeaveEditorAlone();
    void reloadKeepsUnsavedEdits_data();
    void reloadKeepsUnsavedEdits();
    void snapshotOnCloseOnlyWhenChanged();
    void snapshotReplacesSameVersion();
    void emptyStoredBodyTakesNoSnapshot();
    void geometryStoredAndRestored();
    void unreadableGeometryKeepsDefaultSize();
    void readOnlyNotes_data();
    void readOnlyNotes();
    void missingNote();
    void trashedElsewhereClosesAfterSaving();
    void copyCommands();
    void copyHtmlOfNonDeltaBody();
    void moveToNotebook();
    void includeInTodos();
    void trashAfterAsking_data();
    void trashAfterAsking();
    void trashQuestionShowsTitleAsPlainText();
    void menuBarHoldsWorkingCommandsOnly();
    void saveSnapshotKeepsTheNoteAsItStands();
    void saveSnapshotThatCannotBeStoredIsSaid();
    void noteMenuTrashesWithoutAsking();
    void everyShownShortcutActs();
    void ctrlBackspace_data();
    void ctrlBackspace();
    void print_data();
    void print();
    void insertTable_data();
    void insertTable();
    void headerBarOffersWorkingCommandsOnly();
    void shareOpensTheShareDialog();
    void statusBarFollowsSignInAndSync();
    void lineFormatsRestInTableCells();
    void exportNote_data();
    void exportNote();
    void exportCancelled_data();
    void exportCancelled();
    void exportFailureIsShown();
    void versionHistory();
    void writerRightAfterTypingChangesTheShownText_data();
    void writerRightAfterTypingChangesTheShownText();
    void deletedForGoodTurnsReadOnlyAndKeepsTheTyping_data();
    void deletedForGoodTurnsReadOnlyAndKeepsTheTyping();
    void findInNote();
    void trashClosesOnce_data();
    void trashClosesOnce();
    void trashThatFailsKeepsTheWindow();
    void closedWindowHearsNothing();
    void opensAtTheTop();
    void titleShownAsTyped_data();
    void titleShownAsTyped();
    void failedSaveIsShownAndTriedAgain();
    void closingWithRefusedSaveKeepsTheText();
    void closingWhenNothingCanBeKeptAsks();
    void themeChosenWhileShownRebuildsTheNote();

private:
    /// A shown window for the note; closed in cleanup when still open.
    NoteWindow *open(const QString &noteId);

    std::unique_ptr<StateFixture> m_fixture;
    AppState *m_state = nullptr;
    QList<QPointer<NoteWindow>> m_windows;
};

void TestNoteWindow::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = m_fixture->state();
    QVERIFY(m_state);
}

void TestNoteWindow::cleanup()
{
    for (const QPointer<NoteWindow> &window : std::as_const(m_windows)) {
        if (window)
            window->close();
    }
    m_windows.clear();
    // Windows closed above delete themselves now, while the state still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
    m_state = nullptr;
}

NoteWindow *TestNoteWindow::open(const QString &noteId)
{
    auto *window = new NoteWindow(m_state, noteId);
    m_windows.append(window);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the note window was not exposed");
    return window;
}

void TestNoteWindow::buildsAndLoads()
{
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Recipes"));
    const QString id = m_fixture->addNote(QStringLiteral("Pancakes\nFlour and eggs"), notebookId);
    NoteWindow *window = open(id);

    QCOMPARE(window->noteId(), id);
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window->size(), QSize(960, 760));
    QCOMPARE(window->windowTitle(), QStringLiteral("Pancakes — Zentrio Notes"));
    NoteEditor *editor = editorOf(window);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Pancakes\nFlour and eggs"));
    QVERIFY(!editor->isReadOnly());
    QVERIFY(window->findChild<EditorToolbar *>()->isVisible());

    NoteHeaderBar *header = headerOf(window);
    QPushButton *chip = header->findChild<QPushButton *>();
    QCOMPARE(chip->text(), QStringLiteral("Recipes"));
    QVERIFY(chip->isEnabled());
    // The focus toggle belongs to the main window's layout.
    for (QToolButton *button : header->findChildren<QToolButton *>())
        QVERIFY(!button->toolTip().startsWith(QStringLiteral("Toggle sidebars")) ||
                button->isHidden());

    const QStringList statusTexts = [window] {
        QStringList texts;
        for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }();
    QVERIFY2(statusTexts.contains(QStringLiteral("Recipes")), qPrintable(statusTexts.join('|')));

    // A note in no notebook: the chip says so, the status bar names "Notes".
    NoteWindow *loose = open(m_fixture->addNote(QStringLiteral("Loose")));
    QCOMPARE(headerOf(loose)->findChild<QPushButton *>()->text(), QStringLiteral("Unorganized"));
    bool notesShown = false;
    for (QLabel *label : loose->statusBar()->findChildren<QLabel *>())
        notesShown = notesShown || label->text() == QStringLiteral("Notes");
    QVERIFY(notesShown);
}

void TestNoteWindow::metaText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wordsPart");
    QTest::newRow("no words") << QString() << " · 0 words";
    QTest::newRow("one word") << QStringLiteral("Hello") << " · 1 word";
    QTest::newRow("several words") << QStringLiteral("Three little words") << " · 3 words";
}

void TestNoteWindow::metaText()
{
    QFETCH(QString, text);
    QFETCH(QString, wordsPart);
    const QString id = m_fixture->addNote(text);
    NoteWindow *window = open(id);
    const QString date = DateUtil::formatListDate(m_fixture->note(id).updatedAt);
    const QString expected = QStringLiteral("Updated ") + date + wordsPart;
    bool found = false;
    for (QLabel *label : headerOf(window)->findChildren<QLabel *>())
        found = found || label->text() == expected;
    QVERIFY2(found, qPrintable(expected));
}

void TestNoteWindow::pauseAfterTypingSavesOnceAndAnnounces()
{
    const QString id = m_fixture->addNote(QStringLiteral("Draft"));
    QVERIFY(m_state->notes()->markSynced(id, 4));
    const Note before = m_fixture->note(id);
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);

    QSignalSpy announced(m_state, &AppState::noteUpdatedExternally);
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
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), id);
    QCOMPARE(announced.at(0).at(1).value<QObject *>(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Draft v2 — Zentrio Notes"));
    // Its own announcement does not reload the window: the typing stays undoable.
    QVERIFY(editor->document()->isUndoAvailable());
}

void TestNoteWindow::unchangedBodyWritesNothing()
{
    const QString id = m_fixture->addNote(QStringLiteral("Same"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    // Stored in the very form the editor writes, so that equal text compares equal.
    Note canonical = m_fixture->note(id);
    canonical.body = editor->saveToDelta();
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(canonical));
    }
    const Note before = m_fixture->note(id);
    QSignalSpy announced(m_state, &AppState::noteUpdatedExternally);
    QSignalSpy changed(m_state, &AppState::notesChanged);

    window->saveNote();
    // Typed and taken back again: the body is what is stored.
    typeAtEnd(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    window->saveNote();
    window->close();

    QCOMPARE(changed.count(), 0);
    QCOMPARE(announced.count(), 0);
    QCOMPARE(m_fixture->note(id).version, before.version);
    QCOMPARE(m_fixture->note(id).updatedAt, before.updatedAt);
}

void TestNoteWindow::textChangedUnderTheEditsIsKeptAsACopy()
{
    // A sync pull (or the main window) stores a newer body while this window holds
    // typing not written yet: the typing is saved, and the other text is kept as a note
    // of its own in the same notebook.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Recipes"));
    const QString id = m_fixture->addNote(QStringLiteral("Soup"), notebookId);
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    typeAtEnd(editor, QStringLiteral(" of the day"));

    Note newer = m_fixture->note(id);
    newer.body = StateFixture::bodyOf(QStringLiteral("Soup from elsewhere"));
    newer.version += 1;
    QVERIFY(m_state->notes()->update(newer));
    QVERIFY(editor->toPlainText().startsWith(QLatin1String("Soup of the day")));

    window->saveNote();
    QCOMPARE(m_fixture->note(id).body, editor->saveToDelta());
    const QList<Note> copies = m_state->notes()->getAll();
    const auto copy = std::find_if(copies.cbegin(), copies.cend(),
                                   [&](const Note &note) { return note.body == newer.body; });
    QVERIFY(copy != copies.cend());
    QVERIFY(copy->id != id);
    QCOMPARE(copy->notebookId, notebookId);
    QCOMPARE(copy->syncStatus, SyncStatus::Pending);
}

void TestNoteWindow::closeWithoutEditsNeverWritesBack()
{
    // Another view stores a newer body, and this window does not hear of it:
    // closing must not write the text it loaded back over the newer one.
    const QString id = m_fixture->addNote(QStringLiteral("Old text"));
    NoteWindow *window = open(id);
    Note newer = m_fixture->note(id);
    newer.body = StateFixture::bodyOf(QStringLiteral("Newer text"));
    newer.version += 1;
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(newer));
    }
    QCOMPARE(editorOf(window)->toPlainText(), QStringLiteral("Old text"));

    window->saveNote();
    window->close();
    QCOMPARE(m_fixture->note(id).body, newer.body);
    QCOMPARE(m_fixture->note(id).version, newer.version);
}

void TestNoteWindow::reloadsOnAnnouncementFromOthersOnly()
{
    const QString id = m_fixture->addNote(QStringLiteral("Shopping"));
    const QString otherId = m_fixture->addNote(QStringLiteral("Other"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);

    Note changed = m_fixture->note(id);
    changed.body = StateFixture::bodyOf(QStringLiteral("Shopping list"));
    {
        const QSignalBlocker silence(m_state);
        QVERIFY(m_state->notes()->update(changed));
    }
    // The window's own announcement, and one for another note: no reload.
    m_state->emitNoteUpdatedFrom(id, window);
    m_state->emitNoteUpdatedFrom(otherId, this);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Shopping"));

    // Any other writer (the main window, the to-do screen): reloaded at once.
    m_state->emitNoteUpdatedFrom(id, this);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Shopping list"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Shopping list — Zentrio Notes"));
}

void TestNoteWindow::reloadsOnUnannouncedChange()
{
    // A sync pull stores bodies without announcing them; the lists hear of it
    // through notesChanged, and so does the window.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote(QStringLiteral("Agenda"));
    NoteWindow *window = open(id);
    Note pulled = m_fixture->note(id);
    pulled.body = StateFixture::bodyOf(QStringLiteral("Agenda from the server"));
    QVERIFY(m_state->notes()->update(pulled));
    QCOMPARE(editorOf(window)->toPlainText(), QStringLiteral("Agenda from the server"));

    QVERIFY(m_state->notes()->moveToNotebook(id, notebookId));
    QCOMPARE(headerOf(window)->findChild<QPushButton *>()->text(), QStringLiteral("Work"));

    window->close();
    QCOMPARE(m_fixture->note(id).body, pulled.body);
}

void TestNoteWindow::otherNotesChangingLeaveEditorAlone()
{
    // Every change of any note reaches the window; one that leaves its own
    // note as it is must not reload the editor (caret and undo kept), also
    // for a body stored in another form than the editor writes.
    const QString id = m_fixture->addNote(QStringLiteral("Steady text"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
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

void TestNoteWindow::reloadKeepsUnsavedEdits_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced change") << true;
    QTest::newRow("unannounced change") << false;
}

void TestNoteWindow::reloadKeepsUnsavedEdits()
{
    // Typing within the last second is not stored yet when another view
    // changes the note: the typing is never thrown away.
    QFETCH(bool, announced);
    const QString id = m_fixture->addNote(QStringLiteral("Plan"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    typeAtEnd(editor, QStringLiteral(" typed"));

    Note other = m_fixture->note(id);
    other.body = StateFixture::bodyOf(QStringLiteral("Plan changed elsewhere"));
    other.version += 1;
    QVERIFY(m_state->notes()->update(other));
    if (announced)
        m_state->emitNoteUpdatedFrom(id, this);

    QCOMPARE(editor->toPlainText(), QStringLiteral("Plan typed"));
    // Stored by the save rule: at once when announced, else after the pause.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->note(id).body, editor->saveToDelta(), 3000);
    QCOMPARE(m_fixture->note(id).version, other.version + 1);
}

void TestNoteWindow::snapshotOnCloseOnlyWhenChanged()
{
    // Untouched: no snapshot, also for a body stored in a form other than the
    // editor's own (as imports and other clients write them).
    const QString unchangedId = m_fixture->addNote(QStringLiteral("Untouched"));
    open(unchangedId)->close();
    QVERIFY(m_state->snapshots()->getByNoteId(unchangedId).isEmpty());

    const QString id = m_fixture->addNote(QStringLiteral("Essay"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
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

void TestNoteWindow::snapshotReplacesSameVersion()
{
    const QString id = m_fixture->addNote(QStringLiteral("Poem"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    typeAtEnd(editor, QStringLiteral(" line"));
    window->saveNote();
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

void TestNoteWindow::emptyStoredBodyTakesNoSnapshot()
{
    const QString id = m_fixture->addNoteWithBody(QString());
    QVERIFY(!id.isEmpty());
    QVERIFY(m_fixture->note(id).body.isEmpty());
    NoteWindow *window = open(id);
    typeAtEnd(editorOf(window), QStringLiteral("Typed into an empty note"));
    window->close();
    QVERIFY(m_fixture->note(id).body.contains(QStringLiteral("Typed into an empty note")));
    QVERIFY(m_state->snapshots()->getByNoteId(id).isEmpty());
}

void TestNoteWindow::geometryStoredAndRestored()
{
    const QString id = m_fixture->addNote(QStringLiteral("Sized"));
    const QString key = QStringLiteral("note_window_geom/") + id;
    NoteWindow *window = open(id);
    window->resize(640, 480);
    QTRY_COMPARE(window->size(), QSize(640, 480));
    // Written only when the window closes.
    QVERIFY(m_state->preferences()->get(key, QString()).isEmpty());
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    window->close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), id);

    const QString stored = m_state->preferences()->get(key, QString());
    QVERIFY(!stored.isEmpty());
    QVERIFY(!QByteArray::fromBase64(stored.toLatin1()).isEmpty());
    QCOMPARE(open(id)->size(), QSize(640, 480));
}

void TestNoteWindow::unreadableGeometryKeepsDefaultSize()
{
    const QString id = m_fixture->addNote(QStringLiteral("Odd geometry"));
    m_state->preferences()->set(QStringLiteral("note_window_geom/") + id,
                                QStringLiteral("!!!not base64!!!"));
    QCOMPARE(open(id)->size(), QSize(960, 760));
}

void TestNoteWindow::readOnlyNotes_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("editable");
    QTest::newRow("own note") << false << QString() << true;
    QTest::newRow("shared with edit permission") << true << QStringLiteral("edit") << true;
    QTest::newRow("shared to read") << true << QStringLiteral("view") << false;
    QTest::newRow("shared without permission") << true << QString() << false;
}

void TestNoteWindow::readOnlyNotes()
{
    QFETCH(bool, shared);
    QFETCH(QString, permission);
    QFETCH(bool, editable);
    const QString id = m_fixture->addNote(QStringLiteral("Family recipes"));
    Note note = m_fixture->note(id);
    note.isShared = shared;
    note.permission = permission;
    note.ownerId = shared ? QStringLiteral("someone-else") : QString();
    QVERIFY(m_state->notes()->update(note));
    const Note before = m_fixture->note(id);

    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    QCOMPARE(editor->isReadOnly(), !editable);
    QCOMPARE(window->findChild<EditorToolbar *>()->isVisible(), editable);
    QCOMPARE(headerOf(window)->findChild<QPushButton *>()->isEnabled(), editable);

    // Even a change pushed past the read-only editor is never stored.
    editor->textCursor().insertText(QStringLiteral("X"));
    window->saveNote();
    window->close();
    QCOMPARE(m_fixture->note(id).body == before.body, !editable);
    QCOMPARE(m_state->snapshots()->getByNoteId(id).isEmpty(), !editable);
}

void TestNoteWindow::missingNote()
{
    NoteWindow *window = open(QStringLiteral("no-such-note"));
    NoteEditor *editor = editorOf(window);
    QVERIFY(editor->isReadOnly());
    QVERIFY(editor->toPlainText().isEmpty());
    QVERIFY(!window->findChild<EditorToolbar *>()->isVisible());
    QVERIFY(!headerOf(window)->findChild<QPushButton *>()->isEnabled());
    QVERIFY(window->windowTitle().isEmpty());

    QSignalSpy changed(m_state, &AppState::notesChanged);
    window->saveNote();
    window->close();
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_fixture->note(QStringLiteral("no-such-note")).createdAt.isValid());
}

void TestNoteWindow::trashedElsewhereClosesAfterSaving()
{
    const QString id = m_fixture->addNote(QStringLiteral("Leaving"));
    NoteWindow *window = open(id);
    QPointer<NoteWindow> guard(window);
    typeAtEnd(editorOf(window), QStringLiteral(" soon"));
    QSignalSpy closed(window, &NoteWindow::windowClosed);

    // The main window moves the note to the trash: the window has closed
    // (and saved) before the call returns.
    QVERIFY(m_state->notes()->softDelete(id));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window->isVisible());
    const Note stored = m_fixture->note(id);
    QVERIFY(stored.isDeleted());
    QCOMPARE(stored.title(), QStringLiteral("Leaving soon"));
    QTRY_VERIFY(guard.isNull());
}

void TestNoteWindow::copyCommands()
{
    const QString id = m_fixture->addNote(QStringLiteral("Title"));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    NoteHeaderBar *header = headerOf(window);
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Within the pause after typing: the copies that read the stored body
    // save first, so they hold the new text too.
    typeAtEnd(editor, QStringLiteral(" **bold**"));
    emit header->copyAsPlainTextRequested();
    QCOMPARE(clipboard->text(), QStringLiteral("Title **bold**"));

    emit header->copyAsMarkdownRequested();
    QVERIFY2(clipboard->text().startsWith(QStringLiteral("Title ")), qPrintable(clipboard->text()));
    QVERIFY(clipboard->text().contains(QStringLiteral("bold")));
    QCOMPARE(m_fixture->note(id).body, editor->saveToDelta());

    emit header->copyAsHtmlRequested();
    const QMimeData *mime = clipboard->mimeData();
    QVERIFY(mime->hasHtml());
    QVERIFY(mime->hasText());
    QVERIFY(mime->html().startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(mime->html().contains(QStringLiteral("Title")));
    QVERIFY(mime->text().startsWith(QStringLiteral("Title ")));
}

void TestNoteWindow::copyHtmlOfNonDeltaBody()
{
    // A body that is not a Delta array reaches the clipboard unchanged, as
    // both HTML and text.
    const QString id = m_fixture->addNote(QStringLiteral("x"));
    Note note = m_fixture->note(id);
    note.body = QStringLiteral("plain old text");
    QVERIFY(m_state->notes()->update(note));
    NoteWindow *window = open(id);
    emit headerOf(window)->copyAsHtmlRequested();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(mime->html(), QStringLiteral("plain old text"));
    QCOMPARE(mime->text(), QStringLiteral("plain old text"));
}

void TestNoteWindow::moveToNotebook()
{
    const QString homeId = m_fixture->addNotebook(QStringLiteral("Home"));
    const QString workId = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote(QStringLiteral("Invoice"), homeId);
    NoteWindow *window = open(id);
    NoteHeaderBar *header = headerOf(window);

    {
        // Cancelled: the note stays where it is.
        ModalDriver driver([](QWidget *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        emit header->moveToNotebookRequested();
        QVERIFY(driver.ran());
    }
    QCOMPARE(m_fixture->note(id).notebookId, homeId);

    {
        ModalDriver driver([](QWidget *dialog) {
            auto *list = dialog->findChild<QListWidget *>();
            for (int row = 0; row < list->count(); ++row) {
                if (list->item(row)->text() == QStringLiteral("Work"))
                    list->setCurrentRow(row);
            }
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        emit header->moveToNotebookRequested();
        QVERIFY(driver.ran());
    }
    QCOMPARE(m_fixture->note(id).notebookId, workId);
    QCOMPARE(header->findChild<QPushButton *>()->text(), QStringLiteral("Work"));

    // The notebook chip offers the same choice.
    {
        QStringList listed;
        ModalDriver driver([&listed](QWidget *dialog) {
            auto *list = dialog->findChild<QListWidget *>();
            for (int row = 0; row < list->count(); ++row)
                listed << list->item(row)->text();
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        header->findChild<QPushButton *>()->click();
        QVERIFY(driver.ran());
        QCOMPARE(listed, (QStringList{QStringLiteral("Home"), QStringLiteral("Work (current)")}));
    }
    bool statusShowsWork = false;
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
        statusShowsWork = statusShowsWork || label->text() == QStringLiteral("Work");
    QVERIFY(statusShowsWork);
}

void TestNoteWindow::includeInTodos()
{
    const QString id = m_fixture->addNote(QStringLiteral("Chores"));
    QVERIFY(m_state->notes()->setIncludeInTodos(id, false));
    NoteWindow *window = open(id);
    QAction *include = nullptr;
    for (QAction *action : headerOf(window)->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Include in To-Dos"))
            include = action;
    }
    QVERIFY(include);
    QVERIFY(!include->isChecked());
    QSignalSpy changed(m_state, &AppState::notesChanged);
    include->trigger();
    QVERIFY(m_state->notes()->includeInTodos(id));
    include->trigger();
    QVERIFY(!m_state->notes()->includeInTodos(id));
    QCOMPARE(changed.count(), 0);
}

void TestNoteWindow::trashAfterAsking_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("No keeps the note") << QMessageBox::No;
    QTest::newRow("Yes trashes and closes") << QMessageBox::Yes;
}

void TestNoteWindow::trashAfterAsking()
{
    QFETCH(QMessageBox::StandardButton, answer);
    const QString id = m_fixture->addNote(QStringLiteral("Receipt"));
    NoteWindow *window = open(id);
    QSignalSpy closed(window, &NoteWindow::windowClosed);

    QString question;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalDriver driver([&](QWidget *dialog) {
        QMessageBox *box = messageBox(dialog);
        question = box->text();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(answer)->click();
    });
    emit headerOf(window)->deleteRequested();
    QVERIFY(driver.ran());
    QCOMPARE(question, QStringLiteral("Move \"Receipt\" to Trash?"));
    QCOMPARE(defaultButton, QMessageBox::No);

    const bool trashed = answer == QMessageBox::Yes;
    QCOMPARE(m_fixture->note(id).isDeleted(), trashed);
    QCOMPARE(closed.count(), trashed ? 1 : 0);
}

void TestNoteWindow::trashQuestionShowsTitleAsPlainText()
{
    // A title is the user's text (or someone else's, when shared): markup in
    // it is shown, not rendered. No title at all reads "this note".
    const QString id = m_fixture->addNote(QStringLiteral("<b>Loud</b> & <i>clear</i>"));
    const QString untitledId = m_fixture->addNote(QString());
    QVERIFY(!untitledId.isEmpty());
    for (const QString &noteId : {id, untitledId}) {
        NoteWindow *window = open(noteId);
        QString question;
        Qt::TextFormat format = Qt::AutoText;
        ModalDriver driver([&](QWidget *dialog) {
            QMessageBox *box = messageBox(dialog);
            question = box->text();
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        });
        emit headerOf(window)->deleteRequested();
        QVERIFY(driver.ran());
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(question, noteId == id
                               ? QStringLiteral("Move \"<b>Loud</b> & <i>clear</i>\" to Trash?")
                               : QStringLiteral("Move \"this note\" to Trash?"));
    }
}

void TestNoteWindow::menuBarHoldsWorkingCommandsOnly()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Menus")));
    QStringList layout;
    for (QAction *menuEntry : window->menuBar()->actions()) {
        QStringList items;
        for (QAction *action : menuEntry->menu()->actions()) {
            items << (action->isSeparator()
                          ? QStringLiteral("-")
                          : action->text() + QLatin1Char('=') + action->shortcut().toString());
        }
        layout << menuEntry->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
    }
    const QStringList expected = {
        QStringLiteral("&File: Save Snapshot=%1, Export...=Ctrl+E, Print...=%2, -, Close=%3")
            .arg(QKeySequence(QKeySequence::Save).toString(),
                 QKeySequence(QKeySequence::Print).toString(),
                 QKeySequence(QKeySequence::Close).toString()),
        QStringLiteral("&Edit: Undo=%1, Redo=%2, -, Find in Note...=%3")
            .arg(QKeySequence(QKeySequence::Undo).toString(),
                 QKeySequence(QKeySequence::Redo).toString(),
                 QKeySequence(QKeySequence::Find).toString()),
        QStringLiteral("F&ormat: Bold=Ctrl+B, Italic=Ctrl+I, Underline=Ctrl+U, "
                       "Strikethrough=Ctrl+Shift+X, -, Heading 1=Ctrl+1, Heading 2=Ctrl+2, "
                       "Heading 3=Ctrl+3, Normal Text=Ctrl+0, -, Bullet List=Ctrl+Shift+8, "
                       "Numbered List=Ctrl+Shift+7, Checkbox List=Ctrl+Shift+9, -, "
                       "Code Block=Ctrl+Shift+`, Blockquote=Ctrl+Shift+B, -, Insert Divider=, "
                       "Insert Table...=Ctrl+T"),
        QStringLiteral("&Note: Move to Trash=Ctrl+Backspace"),
        QStringLiteral("&Help: About Zentrio Notes="),
    };
    QCOMPARE(layout, expected);
}

void TestNoteWindow::saveSnapshotKeepsTheNoteAsItStands()
{
    // The version history's hint sends the user to Ctrl+S: it saves the note
    // and keeps it as a snapshot.
    const QString id = m_fixture->addNote(QStringLiteral("Keep"));
    NoteWindow *window = open(id);
    QAction *save = menuAction(window, QStringLiteral("File"), QStringLiteral("Save Snapshot"));
    QVERIFY(save);
    const int version = m_fixture->note(id).version;

    // Unchanged: nothing written, the stored note kept.
    save->trigger();
    QCOMPARE(m_fixture->note(id).version, version);
    QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().version, version);
    QCOMPARE(snapshots.first().body, m_fixture->note(id).body);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Snapshot saved"));

    // Typed within the pause: saved first, then kept under the new version.
    typeAtEnd(editorOf(window), QStringLiteral(" this"));
    save->trigger();
    const Note stored = m_fixture->note(id);
    QCOMPARE(stored.version, version + 1);
    QCOMPARE(stored.title(), QStringLiteral("Keep this"));
    snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 2);
    QCOMPARE(snapshots.first().version, version + 1);
    QCOMPARE(snapshots.first().body, stored.body);

    // Closing without further edits keeps no other copy.
    const QString keptId = snapshots.first().id;
    window->close();
    snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 2);
    QCOMPARE(snapshots.first().id, keptId);
}

void TestNoteWindow::saveSnapshotThatCannotBeStoredIsSaid()
{
    const QString id = m_fixture->addNote(QStringLiteral("Keep"));
    NoteWindow *window = open(id);
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON note_snapshots "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    menuAction(window, QStringLiteral("File"), QStringLiteral("Save Snapshot"))->trigger();
    QVERIFY(m_state->snapshots()->getByNoteId(id).isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("The snapshot could not be saved."));
}

void TestNoteWindow::noteMenuTrashesWithoutAsking()
{
    const QString id = m_fixture->addNote(QStringLiteral("Gone"));
    NoteWindow *window = open(id);
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    menuAction(window, QStringLiteral("Note"), QStringLiteral("Move to Trash"))->trigger();
    QVERIFY(m_fixture->note(id).isDeleted());
    QCOMPARE(closed.count(), 1);
}

void TestNoteWindow::ctrlBackspace_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editing: the editor deletes a word, the note stays") << true;
    QTest::newRow("read-only: the menu command trashes the note") << false;
}

void TestNoteWindow::ctrlBackspace()
{
    // The Note menu's Move to Trash and the editor's word deletion share the
    // keys; while the user can type, the editor keeps them.
    QFETCH(bool, editable);
    const QString id = m_fixture->addNote(QStringLiteral("one two"));
    if (!editable) {
        Note note = m_fixture->note(id);
        note.isShared = true;
        note.permission = QStringLiteral("view");
        QVERIFY(m_state->notes()->update(note));
    }
    NoteWindow *window = open(id);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    NoteEditor *editor = editorOf(window);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Backspace, Qt::ControlModifier);

    QCOMPARE(editor->toPlainText(), editable ? QStringLiteral("one ") : QStringLiteral("one two"));
    QCOMPARE(m_fixture->note(id).isDeleted(), !editable);
    QCOMPARE(window->isVisible(), editable);
}

void TestNoteWindow::everyShownShortcutActs()
{
    // A justified line with its first word selected: every format, line and
    // alignment key changes it.
    const QString body =
        QStringLiteral("[{\"insert\":\"Some words here\"},{\"attributes\":{\"align\":\"justify\"},"
                       "\"insert\":\"\\n\"}]");
    const QString id = m_fixture->addNote(QStringLiteral("x"));
    NoteWindow *window = open(id);
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    NoteEditor *editor = editorOf(window);
    const QList<NotesTest::ShownShortcut> shown = NotesTest::shownShortcuts(window);
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const NotesTest::ShownShortcut &s) {
        return s.where == QLatin1String("tooltip: Insert Link (Ctrl+K)");
    }));

    QStringList faults;
    for (const NotesTest::ShownShortcut &shortcut : shown) {
        editor->loadNote(id, body, true);
        QTextCursor cursor(editor->document());
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        editor->setFocus();
        const QString fault = NotesTest::pressInEditor(editor, shortcut.keys,
                                                       [editor] { return editor->saveToDelta(); });
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 (%2): %3")
                          .arg(shortcut.where, shortcut.keys.toString(), fault);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestNoteWindow::print_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("documentName");
    QTest::newRow("printed") << QStringLiteral("Holiday") << "printed"
                             << QStringLiteral("Holiday plans");
    QTest::newRow("no title: Untitled") << QString() << "printed" << QStringLiteral("Untitled");
    QTest::newRow("cancelled: no message")
        << QStringLiteral("Holiday") << "cancelled" << QStringLiteral("Holiday plans");
    QTest::newRow("failed: reported, not printed")
        << QStringLiteral("Holiday") << "failed" << QStringLiteral("Holiday plans");
}

void TestNoteWindow::print()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(QString, documentName);
    const QString id = m_fixture->addNote(text);
    NoteWindow *window = open(id);
    if (!text.isEmpty())
        typeAtEnd(editorOf(window), QStringLiteral(" plans"));

    QTemporaryDir folder;
    const QString path = outcome == QStringLiteral("failed")
                             ? folder.filePath(QStringLiteral("missing/folder/note.pdf"))
                             : folder.filePath(QStringLiteral("note.pdf"));
    QString jobName;
    QString storedTitle;
    auto *printer = window->findChild<NotePrinter *>();
    QVERIFY(printer);
    printer->setPrintDialog([&](QPrinter *target, QWidget *) {
        jobName = target->docName();
        // Typing within the pause is stored before the dialog shows.
        storedTitle = m_fixture->note(id).title();
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(path);
        return outcome != QStringLiteral("cancelled");
    });
    ModalDriver failureBox([](QWidget *dialog) {
        qobject_cast<QMessageBox *>(dialog)->button(QMessageBox::Ok)->click();
    });

    emit headerOf(window)->printRequested();
    QCOMPARE(jobName, documentName);
    QCOMPARE(storedTitle, text.isEmpty() ? QString() : QStringLiteral("Holiday plans"));
    QCOMPARE(failureBox.ran(), outcome == QStringLiteral("failed"));
    QCOMPARE(QFile::exists(path), outcome == QStringLiteral("printed"));
    QCOMPARE(window->statusBar()->currentMessage(), outcome == QStringLiteral("printed")
                                                        ? QStringLiteral("Printed ") + documentName
                                                        : QString());
}

void TestNoteWindow::insertTable_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("cancelled: nothing inserted") << false;
    QTest::newRow("accepted: a table") << true;
}

void TestNoteWindow::insertTable()
{
    QFETCH(bool, accept);
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Grid")));
    ModalDriver driver([accept](QWidget *dialog) {
        dialog->findChild<QDialogButtonBox *>()
            ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
    });
    menuAction(window, QStringLiteral("Format"), QStringLiteral("Insert Table..."))->trigger();
    QVERIFY(driver.ran());
    bool hasTable = false;
    for (QTextFrame *frame : editorOf(window)->document()->rootFrame()->childFrames())
        hasTable = hasTable || qobject_cast<QTextTable *>(frame);
    QCOMPARE(hasTable, accept);
}

void TestNoteWindow::headerBarOffersWorkingCommandsOnly()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Header")));
    const QStringList entries = reachableHeaderEntries(headerOf(window));
    for (const QString &working :
         {QStringLiteral("Copy as Plain Text"), QStringLiteral("Copy as Markdown"),
          QStringLiteral("Copy as HTML"), QStringLiteral("Version history"),
          QStringLiteral("Include in To-Dos"), QStringLiteral("Move to Notebook…"),
          QStringLiteral("Export…"), QStringLiteral("Print…"), QStringLiteral("Move to Trash")}) {
        QVERIFY2(entries.contains(working), qPrintable(working));
    }
    // Sharing is offered only while the user has someone to share with.
    QVERIFY(!entries.contains(QStringLiteral("Share note")));
    emit m_state->canShareChanged(true);
    QVERIFY(reachableHeaderEntries(headerOf(window)).contains(QStringLiteral("Share note")));
    emit m_state->canShareChanged(false);
    QVERIFY(!reachableHeaderEntries(headerOf(window)).contains(QStringLiteral("Share note")));
}

void TestNoteWindow::shareOpensTheShareDialog()
{
    const QString noteId = m_fixture->addNote(QStringLiteral("Plans"));
    NoteWindow *window = open(noteId);
    emit m_state->canShareChanged(true);
    QToolButton *share = nullptr;
    for (QToolButton *button : headerOf(window)->findChildren<QToolButton *>()) {
        if (button->toolTip() == QLatin1String("Share note"))
            share = button;
    }
    QVERIFY(share && share->isVisible());

    // Each request opens a dialog of its own, on the note's sharing service.
    share->click();
    share->click();
    const QList<ZentAccount::ShareMembersDialog *> dialogs =
        window->findChildren<ZentAccount::ShareMembersDialog *>();
    QCOMPARE(dialogs.size(), 2);
    ZentAccount::ShareMembersDialog *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Share Note"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("headingLabel"))->text(),
             QStringLiteral("Sharing: Plans"));

    // A change of the note's shares asks the sync engine for a sync.
    QVERIFY(!m_state->syncEngine()->isRunning());
    emit dialog->sharingChanged();
    QVERIFY(m_state->syncEngine()->isRunning());
    QVERIFY(QTest::qWaitFor([this] { return !m_state->syncEngine()->isRunning(); }, 10000));

    // A note that is gone has nothing to share.
    for (ZentAccount::ShareMembersDialog *open : dialogs)
        open->close();
    QTRY_VERIFY(window->findChildren<ZentAccount::ShareMembersDialog *>().isEmpty());
    QVERIFY(m_state->notes()->hardDelete(noteId));
    emit headerOf(window)->shareRequested();
    QVERIFY(window->findChildren<ZentAccount::ShareMembersDialog *>().isEmpty());
}

void TestNoteWindow::statusBarFollowsSignInAndSync()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Status")));
    auto *sync = window->statusBar()->findChild<QLabel *>(QStringLiteral("syncLabel"));
    QCOMPARE(sync->text(), QStringLiteral("Not signed in"));

    // Signing in starts a sync; the window shows where it stands, as the main window does.
    ZentAccount::Client *account = m_state->zentAccount();
    account->auth()->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(account->isAuthenticated());
    SyncEngine *engine = m_state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());
    QCOMPARE(sync->text(), SyncEngine::stateDisplayName(engine->state()));

    account->auth()->logout();
    QTRY_VERIFY(!account->isAuthenticated());
    QCOMPARE(sync->text(), QStringLiteral("Not signed in"));
}

void TestNoteWindow::lineFormatsRestInTableCells()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Grid")));
    NoteEditor *editor = editorOf(window);
    editor->moveCursor(QTextCursor::End);
    editor->insertTable(2, 2, false);
    QVERIFY(editor->textCursor().currentTable());

    const QStringList lineFormats{"Heading 1",   "Heading 2",      "Heading 3",     "Normal Text",
                                  "Bullet List", "Numbered List",  "Checkbox List", "Code Block",
                                  "Blockquote",  "Insert Table..."};
    for (const QString &item : lineFormats)
        QVERIFY2(!menuAction(window, QStringLiteral("Format"), item)->isEnabled(),
                 qPrintable(item));
    for (const char *item : {"Bold", "Italic", "Strikethrough", "Insert Divider"})
        QVERIFY2(menuAction(window, QStringLiteral("Format"), QLatin1String(item))->isEnabled(),
                 item);

    editor->moveCursor(QTextCursor::Start);
    for (const QString &item : lineFormats)
        QVERIFY2(menuAction(window, QStringLiteral("Format"), item)->isEnabled(), qPrintable(item));
}

void TestNoteWindow::exportNote_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QByteArray>("fileStart");
    QTest::newRow("header bar, Markdown") << "header"
                                          << "Markdown (.md)"
                                          << "Trip notes.md" << QByteArray("Trip notes");
    QTest::newRow("File menu, HTML") << "menu"
                                     << "HTML (.html)"
                                     << "Trip notes.html" << QByteArray("<!DOCTYPE html>");
    QTest::newRow("File menu, PDF") << "menu"
                                    << "PDF (.pdf)"
                                    << "Trip notes.pdf" << QByteArray("%PDF");
}

void TestNoteWindow::exportNote()
{
    QFETCH(QString, command);
    QFETCH(QString, format);
    QFETCH(QString, proposed);
    QFETCH(QByteArray, fileStart);
    const QString id = m_fixture->addNote(QStringLiteral("Trip"));
    NoteWindow *window = open(id);
    // Typed within the pause: the export saves first and holds it.
    typeAtEnd(editorOf(window), QStringLiteral(" notes"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("exported"));
    QString proposedName;
    // A third dialog would be a second export of the same command.
    ModalSequence dialogs({chooseFormat(format), savePathAs(path, &proposedName), reject()});
    if (command == QLatin1String("header"))
        emit headerOf(window)->exportRequested();
    else
        menuAction(window, QStringLiteral("File"), QStringLiteral("Export..."))->trigger();

    QCOMPARE(dialogs.ran(), 2);
    QCOMPARE(proposedName, proposed);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Trip notes"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().startsWith(fileStart), qPrintable(path));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exported to ") + path);
}

void TestNoteWindow::exportCancelled_data()
{
    QTest::addColumn<bool>("atFormat");
    QTest::newRow("format dialog cancelled") << true;
    QTest::newRow("file dialog cancelled") << false;
}

void TestNoteWindow::exportCancelled()
{
    QFETCH(bool, atFormat);
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Stay")));
    QTemporaryDir folder;
    ModalSequence dialogs(atFormat ? QList<ModalSequence::Action>{reject()}
                                   : QList<ModalSequence::Action>{
                                         chooseFormat(QStringLiteral("Markdown (.md)")), reject()});
    emit headerOf(window)->exportRequested();
    QCOMPARE(dialogs.ran(), atFormat ? 1 : 2);
    QVERIFY(QDir(folder.path()).isEmpty());
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void TestNoteWindow::exportFailureIsShown()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Nowhere")));
    QTemporaryDir folder;
    // A folder that does not exist; its name would be markup if read as such.
    const QString path = folder.filePath(QStringLiteral("<b>missing</b>/note.md"));
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    ModalSequence dialogs({chooseFormat(QStringLiteral("Markdown (.md)")),
                           savePathAs(path, nullptr), [&](QWidget *dialog) {
                               QMessageBox *box = messageBox(dialog);
                               title = box->windowTitle();
                               text = box->text();
                               format = box->textFormat();
                               box->button(QMessageBox::Ok)->click();
                           }});
    emit headerOf(window)->exportRequested();
    QCOMPARE(dialogs.ran(), 3);
    QCOMPARE(title, QStringLiteral("Export Failed"));
    QVERIFY2(text.startsWith(QStringLiteral("Failed to write file: ")), qPrintable(text));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void TestNoteWindow::versionHistory()
{
    const QString id = m_fixture->addNote(QStringLiteral("History"));
    NoteWindow *window = open(id);
    typeAtEnd(editorOf(window), QStringLiteral(" lesson"));

    emit headerOf(window)->historyRequested();
    QList<VersionHistoryDialog *> dialogs = historyDialogs(window);
    QCOMPARE(dialogs.size(), 1);
    VersionHistoryDialog *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // What was typed is stored first, so the history works on it.
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("History lesson"));

    // Each request opens a further dialog.
    emit headerOf(window)->historyRequested();
    QCOMPARE(historyDialogs(window).size(), 2);

    // The dialog's Ctrl+S keeps the note; Restore writes it back into the
    // window, which reloads.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Save Snapshot Now"))
            button->click();
    }
    typeAtEnd(editorOf(window), QStringLiteral(" learned"));
    window->saveNote();
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("History lesson learned"));
    auto *list = dialog->findChild<QListWidget *>();
    list->setCurrentRow(0);
    ModalSequence answers({[](QWidget *box) { messageBox(box)->button(QMessageBox::Yes)->click(); },
                           [](QWidget *box) {
                               messageBox(box)->button(QMessageBox::Ok)->click();
                           }});
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Restore Selected"))
            button->click();
    }
    QCOMPARE(answers.ran(), 2);
    QCOMPARE(editorOf(window)->toPlainText(), QStringLiteral("History lesson"));
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("History lesson"));
}

void TestNoteWindow::writerRightAfterTypingChangesTheShownText_data()
{
    QTest::addColumn<bool>("restore"); ///< else a to-do tick
    QTest::newRow("version restore") << true;
    QTest::newRow("to-do tick") << false;
}

void TestNoteWindow::writerRightAfterTypingChangesTheShownText()
{
    // Another writer changes the note less than a second after typing in the
    // window: the typing is stored first, the writer's change is made to it,
    // and the window shows the result. No note of its own is made for either.
    QFETCH(bool, restore);
    for (const Note &note : m_state->notes()->getAll())
        QVERIFY(m_state->notes()->hardDelete(note.id));
    const QString body = QStringLiteral(
        R"([{"insert":"List\nFirst"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
        R"({"insert":"Second"},{"attributes":{"list":"unchecked"},"insert":"\n"}])");
    const QString id = m_fixture->addNoteWithBody(body);
    const QString restoredBody = StateFixture::bodyOf(QStringLiteral("Older list"));
    if (restore) {
        NoteSnapshot older;
        older.id = QStringLiteral("snapshot-1");
        older.noteId = id;
        older.version = 1;
        older.body = restoredBody;
        older.createdAt = QDateTime::currentDateTimeUtc().addDays(-1);
        QVERIFY(m_state->snapshots()->insert(older));
    }
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, QStringLiteral("My "));
    const QString typed = editor->saveToDelta();
    QVERIFY(m_fixture->note(id).body != typed);

    if (restore) {
        auto *dialog = new VersionHistoryDialog(m_state, id, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->findChild<QListWidget *>()->setCurrentRow(0);
        QString confirmation;
        ModalSequence answers(
            {[](QWidget *box) { messageBox(box)->button(QMessageBox::Yes)->click(); },
             [&confirmation](QWidget *box) {
                 confirmation = messageBox(box)->text();
                 messageBox(box)->button(QMessageBox::Ok)->click();
             }});
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Restore Selected"))
                button->click();
        }
        QCOMPARE(answers.ran(), 2);
        QCOMPARE(confirmation, QStringLiteral("Snapshot restored successfully."));
        QCOMPARE(m_fixture->note(id).body, restoredBody);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Older list"));
        // The text the restore replaced, typing and all, is in the history.
        bool typedKept = false;
        for (const NoteSnapshot &snapshot : m_state->snapshots()->getByNoteId(id))
            typedKept = typedKept || snapshot.body == typed;
        QVERIFY(typedKept);
        dialog->close();
    } else {
        TodosScreen todos(m_state, m_fixture->noteWindows());
        todos.refresh();
        auto *list = todos.findChild<QListWidget *>();
        QListWidgetItem *second = nullptr;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->text().startsWith(QLatin1String("Second")))
                second = list->item(row);
        }
        QVERIFY(second);
        second->setCheckState(Qt::Checked);
        const Note stored = m_fixture->note(id);
        QCOMPARE(stored.title(), QStringLiteral("My List"));
        QVERIFY(stored.body.contains(QLatin1String(R"("list":"checked")")));
        // The window shows what is stored: the typing and the tick.
        QCOMPARE(editor->saveToDelta(), stored.body);
    }
    QCOMPARE(m_state->notes()->getAll().size(), 1);
    // Nothing is left for the window to write over the change later.
    const QString stored = m_fixture->note(id).body;
    window->close();
    QCOMPARE(m_fixture->note(id).body, stored);
    QCOMPARE(m_state->notes()->getAll().size(), 1);
}

void TestNoteWindow::deletedForGoodTurnsReadOnlyAndKeepsTheTyping_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("announced"); ///< the window hears of the purge
    QTest::newRow("typing kept") << true << true;
    QTest::newRow("nothing typed") << false << true;
    QTest::newRow("purged unheard, typing kept at the save") << true << false;
}

void TestNoteWindow::deletedForGoodTurnsReadOnlyAndKeepsTheTyping()
{
    // A window open on a note in the trash, and the trash is emptied.
    QFETCH(bool, typed);
    QFETCH(bool, announced);
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Archive"));
    const QString id = m_fixture->addNote(QStringLiteral("Doomed"), notebookId);
    QVERIFY(m_state->notes()->softDelete(id));
    NoteWindow *window = open(id);
    NoteEditor *editor = editorOf(window);
    QVERIFY(!editor->isReadOnly());
    if (typed)
        typeAtEnd(editor, QStringLiteral(" but typed"));
    const QString shownBody = editor->saveToDelta();
    const qsizetype notesBefore = m_state->notes()->getAll().size();

    if (announced) {
        QVERIFY(m_state->notes()->hardDelete(id));
    } else {
        {
            const QSignalBlocker silence(m_state->notes());
            QVERIFY(m_state->notes()->hardDelete(id));
        }
        window->saveNote();
    }

    QVERIFY(editor->isReadOnly());
    QCOMPARE(editor->toPlainText(),
             typed ? QStringLiteral("Doomed but typed") : QStringLiteral("Doomed"));
    auto *notice = window->findChild<QLabel *>(QStringLiteral("noteGoneNotice"));
    QVERIFY(notice && notice->isVisible());
    QString wanted =
        QStringLiteral("This note was deleted permanently, so it can no longer be changed.");
    if (typed)
        wanted += QStringLiteral(" What you typed since it was last saved is kept as a new note.");
    QCOMPARE(notice->text(), wanted);
    QVERIFY(!window->findChild<EditorToolbar *>()->isVisible());

    const QList<Note> notes = m_state->notes()->getAll();
    QCOMPARE(notes.size(), notesBefore + (typed ? 1 : 0));
    if (typed) {
        const auto kept = std::find_if(notes.cbegin(), notes.cend(),
                                       [&](const Note &note) { return note.body == shownBody; });
        QVERIFY(kept != notes.cend());
        QVERIFY(kept->id != id);
        QCOMPARE(kept->notebookId, notebookId);
    }
    // Typing goes nowhere now, and closing writes nothing.
    QTest::keyClicks(editor, QStringLiteral("more"));
    QCOMPARE(editor->saveToDelta(), shownBody);
    window->close();
    QCOMPARE(m_state->notes()->getAll().size(), notes.size());
    QVERIFY(!m_state->notes()->getById(id));
}

void TestNoteWindow::findInNote()
{
    const QString id = m_fixture->addNote(QStringLiteral("Alpha beta\nGamma beta"));
    NoteWindow *window = open(id);
    auto *bar = window->findChild<FindBar *>();
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    menuAction(window, QStringLiteral("Edit"), QStringLiteral("Find in Note..."))->trigger();
    QVERIFY(bar->isVisible());
    auto *field = bar->findChild<QLineEdit *>();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("beta"));
    NoteEditor *editor = editorOf(window);
    QCOMPARE(editor->textCursor().selectionStart(), 6);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(editor->textCursor().selectionStart(), 17);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QTRY_VERIFY(editor->hasFocus());
    // Finding is not editing: nothing to save.
    QCOMPARE(m_fixture->note(id).version, 1);
    QVERIFY(!editor->isModified());

    // A window whose note is gone has nothing to search.
    NoteWindow *empty = open(QStringLiteral("no-such-note"));
    menuAction(empty, QStringLiteral("Edit"), QStringLiteral("Find in Note..."))->trigger();
    QVERIFY(empty->findChild<FindBar *>()->isHidden());
}

void TestNoteWindow::trashClosesOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Note menu") << "menu";
    QTest::newRow("header bar, after asking") << "header";
    QTest::newRow("another view") << "elsewhere";
}

void TestNoteWindow::trashClosesOnce()
{
    // Opened as the application opens windows: NoteWindows keeps it and hears
    // its closing.
    QFETCH(QString, how);
    const QString id = m_fixture->addNote(QStringLiteral("Once"));
    m_fixture->noteWindows()->open(id);
    QVERIFY(m_fixture->noteWindows()->isOpen(id));
    NoteWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *noteWindow = qobject_cast<NoteWindow *>(widget);
            noteWindow && noteWindow->noteId() == id)
            window = noteWindow;
    }
    QVERIFY(window);
    QPointer<NoteWindow> guard(window);
    typeAtEnd(editorOf(window), QStringLiteral(" more"));
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    QSignalSpy changed(m_state, &AppState::notesChanged);

    if (how == QLatin1String("menu")) {
        menuAction(window, QStringLiteral("Note"), QStringLiteral("Move to Trash"))->trigger();
    } else if (how == QLatin1String("header")) {
        ModalSequence answer({[](QWidget *box) {
            messageBox(box)->button(QMessageBox::Yes)->click();
        }});
        emit headerOf(window)->deleteRequested();
        QCOMPARE(answer.ran(), 1);
    } else {
        QVERIFY(m_state->notes()->softDelete(id));
    }
    QCOMPARE(closed.count(), 1);
    QVERIFY(!m_fixture->noteWindows()->isOpen(id));
    // Saved once (the typing), trashed once: no second close sequence.
    QCOMPARE(changed.count(), 2);
    QVERIFY(m_fixture->note(id).isDeleted());
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Once more"));
    QTRY_VERIFY(guard.isNull());
}

void TestNoteWindow::trashThatFailsKeepsTheWindow()
{
    const QString id = m_fixture->addNote(QStringLiteral("Stuck"));
    NoteWindow *window = open(id);
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    QVERIFY(
        m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF deleted_at ON notes "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QString text;
    ModalSequence box({[&](QWidget *dialog) {
        text = messageBox(dialog)->text();
        messageBox(dialog)->button(QMessageBox::Ok)->click();
    }});
    menuAction(window, QStringLiteral("Note"), QStringLiteral("Move to Trash"))->trigger();
    QCOMPARE(box.ran(), 1);
    QCOMPARE(text, QStringLiteral("The note could not be moved to the trash."));
    QVERIFY(window->isVisible());
    QCOMPARE(closed.count(), 0);
    QVERIFY(!m_fixture->note(id).isDeleted());
}

void TestNoteWindow::closedWindowHearsNothing()
{
    // A closed window waits for its deletion; meanwhile, and afterwards,
    // nothing that the long-lived objects announce may reach into it.
    const QString id = m_fixture->addNote(QStringLiteral("Closed"));
    const QString otherId = m_fixture->addNote(QStringLiteral("Other"));
    NoteWindow *window = open(id);
    QPointer<NoteWindow> guard(window);
    NoteEditor *editor = editorOf(window);
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    window->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(guard);

    const auto announceEverything = [&] {
        Note changed = m_fixture->note(id);
        changed.body = StateFixture::bodyOf(QStringLiteral("Changed after closing"));
        QVERIFY(m_state->notes()->update(changed));
        m_state->emitNoteUpdatedFrom(id, this);
        m_state->emitNoteUpdatedFrom(otherId, this);
        emit m_state->canShareChanged(true);
        emit m_state->canShareChanged(false);
        emit m_state->noteDeletedExternally(id);
        emit m_state->zentAccount()->authStateChanged(ZentAccount::AuthState::Authenticated);
        emit m_state->zentAccount()->authStateChanged(ZentAccount::AuthState::Unauthenticated);
        m_state->themeManager()->applyTheme(QStringLiteral("dark"));
        m_state->themeManager()->applyTheme(QStringLiteral("light"));
    };
    QSignalSpy changes(m_state, &AppState::notesChanged);
    announceEverything();
    QVERIFY(guard);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Closed"));
    // Only the test's own write: the window wrote nothing back.
    QCOMPARE(changes.count(), 1);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    announceEverything();
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Changed after closing"));
}

void TestNoteWindow::opensAtTheTop()
{
    // Long enough to scroll; the first line must show under the toolbar.
    QStringList lines{QStringLiteral("First line")};
    for (int line = 0; line < 200; ++line)
        lines << QStringLiteral("Line %1").arg(line);
    const QString id = m_fixture->addNote(lines.join(QLatin1Char('\n')));
    NoteWindow *window = open(id);
    QScrollBar *scroll = editorOf(window)->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);
    QCOMPARE(editorOf(window)->cursorForPosition(QPoint(10, 10)).block().text(),
             QStringLiteral("First line"));

    // Reopened with its stored size: the same.
    window->close();
    NoteWindow *reopened = open(id);
    QCOMPARE(editorOf(reopened)->verticalScrollBar()->value(), 0);
}

void TestNoteWindow::titleShownAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<b>Bold</b> & more";
    QTest::newRow("the modified-mark placeholder") << "Checklist [*] done";
    QTest::newRow("two placeholders") << "[*][*]";
}

void TestNoteWindow::titleShownAsTyped()
{
    QFETCH(QString, text);
    NoteWindow *window = open(m_fixture->addNote(text));
    QVERIFY(window->windowHandle());
    QCOMPARE(window->windowHandle()->title(), text + QStringLiteral(" — Zentrio Notes"));
}

void TestNoteWindow::failedSaveIsShownAndTriedAgain()
{
    // A write the store refuses is never reported as saved: the window says
    // so and tries again until it goes through.
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteWindow *window = open(id);
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const auto wordsLabel = [window] {
        return window->statusBar()->findChild<QLabel *>(QStringLiteral("wordsLabel"))->text();
    };
    typeAtEnd(editorOf(window), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("The note could not be saved. Trying again..."), 3000);
    QCOMPARE(wordsLabel(), QStringLiteral("Words: 2 · Saving..."));
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked"));

    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->note(id).title(), QStringLiteral("Locked out"), 5000);
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(wordsLabel(), QStringLiteral("Words: 2 · Saved"));
}

// Closing a window while the store refuses its save loses nothing: the text is
// kept and is the note's body again at the next start.
void TestNoteWindow::closingWithRefusedSaveKeepsTheText()
{
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteWindow *window = open(id);
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    typeAtEnd(editorOf(window), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("The note could not be saved. Trying again..."), 3000);

    QVERIFY(window->close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(QDir(UnsavedEdits::folder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked"));

    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
    QCOMPARE(UnsavedEdits::restoreAll(m_state), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Locked out"));
}

// When even the kept copy cannot be written, the user decides: Cancel keeps
// the window and its text, "Close Without Saving" closes it.
void TestNoteWindow::closingWhenNothingCanBeKeptAsks()
{
    const QString id = m_fixture->addNote(QStringLiteral("Locked"));
    NoteWindow *window = open(id);
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    // A file where the folder of kept texts would go.
    QFile blocker(UnsavedEdits::folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    typeAtEnd(editorOf(window), QStringLiteral(" out"));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("The note could not be saved. Trying again..."), 3000);

    QString question;
    {
        ModalDriver driver([&](QWidget *dialog) {
            QMessageBox *box = messageBox(dialog);
            question = box->text();
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
            box->button(QMessageBox::Cancel)->click();
        });
        QVERIFY(!window->close());
        QVERIFY(driver.ran());
    }
    QCOMPARE(question, QStringLiteral("Your changes to this note could not be saved."));
    QCOMPARE(closed.count(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(editorOf(window)->toPlainText(), QStringLiteral("Locked out"));

    ModalDriver driver([&](QWidget *dialog) {
        QMessageBox *box = messageBox(dialog);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Close Without Saving"))
                button->click();
        }
    });
    QVERIFY(window->close());
    QVERIFY(driver.ran());
    QCOMPARE(closed.count(), 1);
    QVERIFY(m_fixture->exec(QStringLiteral("DROP TRIGGER refuse")));
}

// A table's header row takes the theme's colours when it is built: a theme
// chosen while the window shows builds the note again, typing kept.
void TestNoteWindow::themeChosenWhileShownRebuildsTheNote()
{
    const QPalette saved = QApplication::palette();
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Grid")));
    NoteEditor *editor = editorOf(window);
    editor->moveCursor(QTextCursor::End);
    editor->insertTable(2, 2, true);
    editor->insertPlainText(QStringLiteral("Head"));
    const auto headerBackground = [editor] {
        return NotesTest::firstTableCellBackground(editor->document());
    };
    QCOMPARE(headerBackground(), saved.color(QPalette::Active, QPalette::AlternateBase));

    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::AlternateBase, QColor(0x2F, 0x33, 0x38));
    QApplication::setPalette(dark);
    QTRY_COMPARE(headerBackground(), QColor(0x2F, 0x33, 0x38));
    QVERIFY(editor->toPlainText().contains(QStringLiteral("Head")));
    QVERIFY(m_fixture->note(window->noteId()).body.contains(QStringLiteral("Head")));
    QApplication::setPalette(saved);
}

QTEST_MAIN(TestNoteWindow)
#include "tst_notewindow.moc"
