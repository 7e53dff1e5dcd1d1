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
#include "tests/windows/notewindowtestcase.h"
#include "tests/windows/statefixture.h"
#include "theme/thememanager.h"
#include "widgets/printing/noteprinter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/notecontroller.h"
#include "windows/common/notepane.h"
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
using NotesTest::editorOf;
using NotesTest::headerOf;
using NotesTest::menuAction;
using NotesTest::StateFixture;

namespace {

/// Types at the end of the editor's text, as the user would.
void typeAtEnd(NoteEditor *editor, const QString &text)
{
    // Moving to the end first makes the keys append to the note, wherever loading left the cursor.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

QMessageBox *messageBox(QWidget *dialog)
{
    // Yields null when the modal handed to a callback is some other kind of dialog.
    return qobject_cast<QMessageBox *>(dialog);
}

} // namespace

/**
 * A note in its own window: building and loading, geometry, following changes
 * made elsewhere, the trash, closing, its title and theme. What the window's
 * note controller does is tested on its own (tst_notecontroller*). Each case
 * has its own data directory and application state.
 */
class TestNoteWindow : public NotesTest::NoteWindowTestCase
{
    Q_OBJECT

private slots:
    void buildsAndLoads();
    void geometryStoredAndRestored();
    void unreadableGeometryKeepsDefaultSize();
    void missingNote();
    void trashedElsewhereClosesAfterSaving();
    void moveToNotebook();
    void statusBarFollowsSignInAndSync();
    void trashClosesOnce_data();
    void trashClosesOnce();
    void trashThatFailsKeepsTheWindow();
    void storedTextKeptIsSaid();
    void goneNoteIsSaidAboveTheEditor();
    void closedWindowHearsNothing();
    void opensAtTheTop();
    void titleShownAsTyped_data();
    void titleShownAsTyped();
    void themeChosenWhileShownRebuildsTheNote();
    void headerBarWiringIsTheWindowsOwnAndMadeOnce();
    void ownSaveNamesItsWriter();
    void arrivedAttachmentsAreDrawn();
};

void TestNoteWindow::buildsAndLoads()
{
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Recipes"));
    const QString id = m_fixture->addNote(QStringLiteral("Pancakes\nFlour and eggs"), notebookId);
    NoteWindow *window = open(id);

    QCOMPARE(window->noteId(), id);
    // The window deletes itself after closing, which is why later cases watch it through a
    // QPointer.
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    // 960×760 is the size a window opens at when no geometry is stored for its note.
    // unreadableGeometryKeepsDefaultSize expects the same size.
    QCOMPARE(window->size(), QSize(960, 760));
    // The title is the note's first line followed by " — Zentrio Notes".
    QCOMPARE(window->windowTitle(), QStringLiteral("Pancakes — Zentrio Notes"));
    NoteEditor *editor = editorOf(window);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Pancakes\nFlour and eggs"));
    QVERIFY(!editor->isReadOnly());
    QVERIFY(window->findChild<EditorToolbar *>()->isVisible());

    NoteHeaderBar *header = headerOf(window);
    // The header's first push button is the notebook chip; every case here finds it this way.
    QPushButton *chip = header->findChild<QPushButton *>();
    QCOMPARE(chip->text(), QStringLiteral("Recipes"));
    QVERIFY(chip->isEnabled());
    // The focus toggle belongs to the main window's layout.
    for (QToolButton *button : header->findChildren<QToolButton *>())
        QVERIFY(!button->toolTip().startsWith(QStringLiteral("Toggle sidebars")) ||
                button->isHidden());

    // This lambda is called at once to gather every status-bar label's text, which is joined with
    // '|' for the failure message.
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

void TestNoteWindow::geometryStoredAndRestored()
{
    const QString id = m_fixture->addNote(QStringLiteral("Sized"));
    // Geometry is stored per note, under this prefix followed by the note id.
    const QString key = QStringLiteral("note_window_geom/") + id;
    NoteWindow *window = open(id);
    window->resize(640, 480);
    // QTRY is used because the resize may reach the widget only after the window system answers.
    QTRY_COMPARE(window->size(), QSize(640, 480));
    // Written only when the window closes.
    QVERIFY(m_state->preferences()->get(key, QString()).isEmpty());
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    window->close();
    QCOMPARE(closed.count(), 1);
    // The closed signal carries the note id as its first argument.
    QCOMPARE(closed.at(0).at(0).toString(), id);

    const QString stored = m_state->preferences()->get(key, QString());
    QVERIFY(!stored.isEmpty());
    // The stored value is Base64 text that must decode to non-empty bytes.
    QVERIFY(!QByteArray::fromBase64(stored.toLatin1()).isEmpty());
    // A second window for the same id comes back at the stored 640×480 instead of the default
    // size.
    QCOMPARE(open(id)->size(), QSize(640, 480));
}

void TestNoteWindow::unreadableGeometryKeepsDefaultSize()
{
    const QString id = m_fixture->addNote(QStringLiteral("Odd geometry"));
    m_state->preferences()->set(QStringLiteral("note_window_geom/") + id,
                                QStringLiteral("!!!not base64!!!"));
    // A value that does not decode leaves the default size in place rather than failing the open.
    QCOMPARE(open(id)->size(), QSize(960, 760));
}

void TestNoteWindow::missingNote()
{
    // With no note behind the id, the window is read-only, its toolbar is hidden, its chip is
    // disabled and its title is empty.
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
    // Saving and closing a missing note writes nothing: notesChanged stays at 0.
    QCOMPARE(changed.count(), 0);
    // An invalid createdAt shows the fixture found no row, so the save did not create the note.
    QVERIFY(!m_fixture->note(QStringLiteral("no-such-note")).createdAt.isValid());
}

void TestNoteWindow::trashedElsewhereClosesAfterSaving()
{
    const QString id = m_fixture->addNote(QStringLiteral("Leaving"));
    NoteWindow *window = open(id);
    QPointer<NoteWindow> guard(window);
    typeAtEnd(editorOf(window), QStringLiteral(" soon"));
    QSignalSpy closed(window, &NoteWindow::windowClosed);

    // The main window moves the note to the trash: the window closes (and saves) once the
    // move is over.
    QVERIFY(m_state->notes()->softDelete(id));
    // Right after softDelete returns, the window has not closed yet: the close comes from the
    // event loop once the move is over, which the QTRY below waits for.
    QCOMPARE(closed.count(), 0);
    QTRY_COMPARE(closed.count(), 1);
    // The wait for the close may have seen the window deleted as well.
    QVERIFY(guard.isNull() || !guard->isVisible());
    const Note stored = m_fixture->note(id);
    QVERIFY(stored.isDeleted());
    // "Leaving soon" shows the typed " soon" was saved before the close, on top of the trashed
    // row.
    QCOMPARE(stored.title(), QStringLiteral("Leaving soon"));
    // The window is deleted later, by the deferred delete that follows its close.
    QTRY_VERIFY(guard.isNull());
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
            // ModalDriver runs this callback on the dialog the next line opens. Cancelling must
            // leave the notebook unchanged.
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        emit header->moveToNotebookRequested();
        // ran() confirms the dialog actually appeared, so the unchanged notebook is not just the
        // result of no dialog.
        QVERIFY(driver.ran());
    }
    QCOMPARE(m_fixture->note(id).notebookId, homeId);

    {
        ModalDriver driver([](QWidget *dialog) {
            auto *list = dialog->findChild<QListWidget *>();
            // The row is picked by its text, so the test does not depend on list order.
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
    // The chip follows the move without the window being reopened.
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
        // The list shows both notebooks, Home then Work, and the note's present notebook is marked
        // "(current)".
        QCOMPARE(listed, (QStringList{QStringLiteral("Home"), QStringLiteral("Work (current)")}));
    }
    bool statusShowsWork = false;
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
        statusShowsWork = statusShowsWork || label->text() == QStringLiteral("Work");
    QVERIFY(statusShowsWork);
}

void TestNoteWindow::statusBarFollowsSignInAndSync()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Status")));
    // The sync label is found by its object name, not its position.
    auto *sync = window->statusBar()->findChild<QLabel *>(QStringLiteral("syncLabel"));
    QCOMPARE(sync->text(), QStringLiteral("Not signed in"));

    // Signing in starts a sync; the window shows where it stands, as the main window does.
    ZentAccount::Client *account = m_state->zentAccount();
    // The fake server's user credentials sign in; the third argument is left empty.
    account->auth()->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(account->isAuthenticated());
    SyncEngine *engine = m_state->syncEngine();
    QTRY_VERIFY(!engine->isRunning());
    // Once the sync started by signing in has stopped, the label shows the display name of the
    // engine's final state.
    QCOMPARE(sync->text(), SyncEngine::stateDisplayName(engine->state()));

    account->auth()->logout();
    QTRY_VERIFY(!account->isAuthenticated());
    QCOMPARE(sync->text(), QStringLiteral("Not signed in"));
}

void TestNoteWindow::trashClosesOnce_data()
{
    // Three routes into the trash: the Note menu, the header bar's delete request, and a delete
    // made by another view.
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
    // The window is opened through NoteWindows, not the open() helper, so the registry's own
    // bookkeeping is exercised. The window is then found among the top-level widgets by its note
    // id.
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

    if (how == QLatin1String("menu") || how == QLatin1String("header")) {
        // Both ask first.
        ModalSequence answer({[](QWidget *box) {
            messageBox(box)->button(QMessageBox::Yes)->click();
        }});
        if (how == QLatin1String("menu"))
            menuAction(window, QStringLiteral("Note"), QStringLiteral("Move to Trash…"))->trigger();
        else
            emit headerOf(window)->deleteRequested();
        QCOMPARE(answer.ran(), 1);
    } else {
        // A trash made elsewhere asks no question; the window only follows it.
        QVERIFY(m_state->notes()->softDelete(id));
    }
    QTRY_COMPARE(closed.count(), 1);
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
    // The trigger aborts any update of deleted_at on notes, so moving the note to the trash fails
    // in the database.
    QVERIFY(
        m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF deleted_at ON notes "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QString text;
    // Two modals come in order: the trash confirmation, answered Yes, then the error box, whose
    // text is captured before it is dismissed.
    ModalSequence box(
        {[](QWidget *dialog) { messageBox(dialog)->button(QMessageBox::Yes)->click(); },
         [&](QWidget *dialog) {
             text = messageBox(dialog)->text();
             messageBox(dialog)->button(QMessageBox::Ok)->click();
         }});
    menuAction(window, QStringLiteral("Note"), QStringLiteral("Move to Trash…"))->trigger();
    QCOMPARE(box.ran(), 2);
    QCOMPARE(text, QStringLiteral("The note could not be moved to the trash."));
    // After the failure the window stays shown and unclosed, and the note stays out of the trash.
    QVERIFY(window->isVisible());
    QCOMPARE(closed.count(), 0);
    QVERIFY(!m_fixture->note(id).isDeleted());
}

void TestNoteWindow::closedWindowHearsNothing()
{
    // A closed window waits for its deletion; meanwhile, and afterwards,
    // nothing that the long-lived objects announce may reach into it.
    const QString id = m_fixture->addNote(QStringLiteral("Closed"));
    NoteWindow *window = open(id);
    QPointer<NoteWindow> guard(window);
    NoteEditor *editor = editorOf(window);
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    window->close();
    QCOMPARE(closed.count(), 1);
    // The guard is still set: the window is closed but its deletion is only queued.
    QVERIFY(guard);

    // The lambda emits what the app state, account, theme manager and sync engine announce,
    // including a real stored update of this note, so it can run before and after the window is
    // deleted.
    const auto announceEverything = [&] {
        Note changed = m_fixture->note(id);
        changed.body = StateFixture::bodyOf(QStringLiteral("Changed after closing"));
        // The user's change of the window's note, as another view makes it.
        QVERIFY(m_state->notes()->update(changed));
        emit m_state->canShareChanged(true);
        emit m_state->canShareChanged(false);
        emit m_state->noteDeletedExternally(id);
        emit m_state->zentAccount()->authStateChanged(ZentAccount::AuthState::Authenticated);
        emit m_state->zentAccount()->authStateChanged(ZentAccount::AuthState::Unauthenticated);
        m_state->themeManager()->applyTheme(QStringLiteral("dark"));
        m_state->themeManager()->applyTheme(QStringLiteral("light"));
        emit m_state->syncEngine()->attachmentsChanged();
    };
    QSignalSpy changes(m_state, &AppState::notesChanged);
    announceEverything();
    QVERIFY(guard);
    QCOMPARE(closed.count(), 1);
    // The editor still shows the old text, so the update made after closing did not reach it.
    QCOMPARE(editor->toPlainText(), QStringLiteral("Closed"));
    // Only the test's own write: the window wrote nothing back.
    QCOMPARE(changes.count(), 1);

    // Running the queued deferred deletes destroys the window here, so the second round below
    // meets no window at all.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    announceEverything();
    // The title shows the test's own update was stored each time.
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Changed after closing"));
}

void TestNoteWindow::opensAtTheTop()
{
    // Long enough to scroll; the first line must show under the toolbar.
    QStringList lines{QStringLiteral("First line")};
    // Two hundred extra lines make the note tall enough to scroll.
    for (int line = 0; line < 200; ++line)
        lines << QStringLiteral("Line %1").arg(line);
    const QString id = m_fixture->addNote(lines.join(QLatin1Char('\n')));
    NoteWindow *window = open(id);
    QScrollBar *scroll = editorOf(window)->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);
    // The text under a point near the viewport's top-left is the first line, so the view really
    // starts at the top and not just at scroll value 0.
    QCOMPARE(editorOf(window)->cursorForPosition(QPoint(10, 10)).block().text(),
             QStringLiteral("First line"));

    // Reopened with its stored size: the same.
    window->close();
    // This reopening uses the size stored by the close above.
    NoteWindow *reopened = open(id);
    QCOMPARE(editorOf(reopened)->verticalScrollBar()->value(), 0);
}

void TestNoteWindow::titleShownAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // Markup must not be rendered, and "[*]" is the marker Qt's window titles use for the modified
    // mark. Every row must reach the platform window's title unchanged.
    QTest::newRow("markup") << "<b>Bold</b> & more";
    QTest::newRow("the modified-mark placeholder") << "Checklist [*] done";
    QTest::newRow("two placeholders") << "[*][*]";
}

void TestNoteWindow::titleShownAsTyped()
{
    QFETCH(QString, text);
    NoteWindow *window = open(m_fixture->addNote(text));
    QVERIFY(window->windowHandle());
    // The platform window's title is checked, not windowTitle(), because that is the text actually
    // shown.
    QCOMPARE(window->windowHandle()->title(), text + QStringLiteral(" — Zentrio Notes"));
}

// A table's header row takes the theme's colours when it is built: a theme
// chosen while the window shows builds the note again, typing kept.
void TestNoteWindow::themeChosenWhileShownRebuildsTheNote()
{
    // The application palette is saved so it can be restored at the end and later cases keep their
    // colours.
    const QPalette saved = QApplication::palette();
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Grid")));
    NoteEditor *editor = editorOf(window);
    editor->moveCursor(QTextCursor::End);
    editor->insertTable(2, 2, true);
    editor->insertPlainText(QStringLiteral("Head"));
    const auto headerBackground = [editor] {
        return NotesTest::firstTableCellBackground(editor->document());
    };
    // Before any change, the header cell takes the palette's AlternateBase colour.
    QCOMPARE(headerBackground(), saved.color(QPalette::Active, QPalette::AlternateBase));

    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::AlternateBase, QColor(0x2F, 0x33, 0x38));
    // Changing the application palette acts as a theme change; the QTRY waits for the note to be
    // rebuilt with the new colour.
    QApplication::setPalette(dark);
    QTRY_COMPARE(headerBackground(), QColor(0x2F, 0x33, 0x38));
    QVERIFY(editor->toPlainText().contains(QStringLiteral("Head")));
    // "Head" is both still in the editor and stored in the note, so the rebuild kept what was
    // typed.
    QVERIFY(m_fixture->note(window->noteId()).body.contains(QStringLiteral("Head")));
    QApplication::setPalette(saved);
}

// The stored text moved on unseen under the typing (written by another program): the
// save keeps it as a new note, stores the typing, and says so.
void TestNoteWindow::storedTextKeptIsSaid()
{
    const QString id = m_fixture->addNote(QStringLiteral("Mine"));
    NoteWindow *window = open(id);
    // The SQL goes straight to the table without the repository, so the window hears nothing of
    // this change, as with a write by another program.
    QVERIFY(m_fixture->exec(QStringLiteral("UPDATE notes SET body = '%1' WHERE id = '%2'")
                                .arg(StateFixture::bodyOf(QStringLiteral("Theirs")), id)));
    NoteEditor *editor = editorOf(window);
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral(" typed"));
    // noteModified comes after a pause in typing, and the save runs then; wait() blocks until it
    // fires or times out.
    QSignalSpy pauseOver(editor, &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());

    // The window's note keeps the typed text: "Mine typed".
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Mine typed"));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("This note was changed elsewhere while you typed: that text is kept "
                            "as a new note, and yours is saved here."));
    bool kept = false;
    // The text written behind the window's back survives as a separate note titled "Theirs".
    for (const Note &note : m_state->notes()->getAll())
        kept = kept || note.title() == QLatin1String("Theirs");
    QVERIFY(kept);
}

void TestNoteWindow::goneNoteIsSaidAboveTheEditor()
{
    // Deleted for good while shown, then stored again under its id (a sync
    // brings it back): the notice comes and goes with it.
    const QString id = m_fixture->addNote(QStringLiteral("Doomed"));
    // A copy is taken before deleting so the same row can be inserted again under its id.
    const Note stored = m_fixture->note(id);
    QVERIFY(m_state->notes()->softDelete(id));
    NoteWindow *window = open(id);
    auto *notice = window->findChild<QLabel *>(QStringLiteral("noteGoneNotice"));
    // A note that is only in the trash still opens without the notice.
    QVERIFY(notice && !notice->isVisible());

    QVERIFY(m_state->notes()->hardDelete(id));
    // A permanent delete shows the notice and makes the editor read-only while the window stays
    // open.
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(),
             QStringLiteral("This note was deleted permanently, so it can no longer be changed."));
    QVERIFY(editorOf(window)->isReadOnly());
    QVERIFY(window->isVisible());

    QVERIFY(m_state->notes()->insert(stored));
    // Inserting the row again hides the notice and allows editing again.
    QVERIFY(!notice->isVisible());
    QVERIFY(!editorOf(window)->isReadOnly());
}

void TestNoteWindow::headerBarWiringIsTheWindowsOwnAndMadeOnce()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Chip")));
    NoteHeaderBar *header = headerOf(window);
    // The window has no focus mode.
    QToolButton *focusToggle = nullptr;
    for (QToolButton *button : header->findChildren<QToolButton *>()) {
        if (button->toolTip().startsWith(QLatin1String("Toggle sidebars")))
            focusToggle = button;
    }
    QVERIFY(focusToggle);
    // The focus toggle exists in the header bar but stays hidden in this window.
    QVERIFY(!focusToggle->isVisible());

    // Wired again, the chip still asks once.
    window->connectHeaderBar();
    // Two handlers are queued, but ran() == 1 shows one chip click opened only one dialog.
    ModalSequence dialogs(
        {[](QWidget *dialog) {
             dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
         },
         [](QWidget *dialog) {
             dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
         }});
    emit header->notebookChipClicked();
    QCOMPARE(dialogs.ran(), 1);
}

// Every write of a new body names its writer: the window's own save is its pane's.
void TestNoteWindow::ownSaveNamesItsWriter()
{
    const QString id = m_fixture->addNote(QStringLiteral("Typed"));
    NoteWindow *window = open(id);
    // The signal carries the note id and the object that wrote it, which must be the controller of
    // the window's pane.
    QSignalSpy updated(m_state, &AppState::noteUpdatedExternally);
    typeAtEnd(editorOf(window), QStringLiteral(" more"));
    window->saveNote();
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), id);
    QCOMPARE(updated.at(0).at(1).value<QObject *>(),
             static_cast<QObject *>(window->notePane()->controller()));

    // Nothing new to write: nothing said.
    window->saveNote();
    // A second save with no new typing emits nothing.
    QCOMPARE(updated.count(), 1);
}

// Files of the note that a sync brought are drawn at once, as in the main window: the
// note is built again, what was typed stored first.
void TestNoteWindow::arrivedAttachmentsAreDrawn()
{
    const QString id = m_fixture->addNote(QStringLiteral("Photo"));
    NoteWindow *window = open(id);
    typeAtEnd(editorOf(window), QStringLiteral(" typing"));
    // The spy counts rebuilds of the pane's note.
    QSignalSpy shown(window->notePane(), &NotePane::noteShown);

    emit m_state->syncEngine()->attachmentsChanged();
    // The rebuild happens while the signal is handled, so the count is checked at once, without
    // waiting.
    QVERIFY(shown.count() >= 1);
    // The typed " typing" is stored before the rebuild, and the editor shows it again after.
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Photo typing"));
    QCOMPARE(editorOf(window)->toPlainText(), QStringLiteral("Photo typing"));
}

// The window cases need widgets, so this main creates a full QApplication.
QTEST_MAIN(TestNoteWindow)
#include "tst_notewindow.moc"
