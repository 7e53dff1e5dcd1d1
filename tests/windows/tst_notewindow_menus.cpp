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
#include "windows/common/unsavededits.h"
#include "windows/history/versionhistorydialog.h"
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

} // namespace

/**
 * The note window's own commands: its menu bar and shortcuts, the keys it
 * leaves to the editor, tables, line formats, find, and the header bar's
 * entries. Each case has its own data directory and application state.
 */
class TestNoteWindowMenus : public NotesTest::NoteWindowTestCase
{
    Q_OBJECT

private slots:
    // The slots run in the order declared, and each case builds on its own data directory and
    // application state prepared by the test case base.
    void menuBarHoldsWorkingCommandsOnly();
    void noteMenuTrashAsksFirst_data();
    void noteMenuTrashAsksFirst();
    void ctrlBackspace_data();
    void ctrlBackspace();
    void everyShownShortcutActs();
    void insertTable_data();
    void insertTable();
    void headerBarOffersWorkingCommandsOnly();
    void lineFormatsRestInTableCells();
    void findInNote();
};

void TestNoteWindowMenus::menuBarHoldsWorkingCommandsOnly()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Menus")));
    QStringList layout;
    // Flattens every top-level menu into one string, "Title: Item=Keys, ...", with "-" for each
    // separator. One comparison then checks the order, texts, separators and shortcuts together.
    for (QAction *menuEntry : window->menuBar()->actions()) {
        QStringList items;
        for (QAction *action : menuEntry->menu()->actions()) {
            items << (action->isSeparator()
                          ? QStringLiteral("-")
                          : action->text() + QLatin1Char('=') + action->shortcut().toString());
        }
        layout << menuEntry->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
    }
    // Save, Print, Close, Undo, Redo and Find are built from QKeySequence standard keys, so the
    // expected text matches whatever the platform binds them to. The other shortcuts are fixed
    // texts.
    const QStringList expected = {
        QStringLiteral("&File: Save Snapshot=%1, Export...=Ctrl+E, Print...=%2, "
                       "Print Preview...=Ctrl+Shift+P, -, Close=%3")
            .arg(QKeySequence(QKeySequence::Save).toString(),
                 QKeySequence(QKeySequence::Print).toString(),
                 QKeySequence(QKeySequence::Close).toString()),
        QStringLiteral("&Edit: Undo=%1, Redo=%2, -, Find in Note...=%3")
            .arg(QKeySequence(QKeySequence::Undo).toString(),
                 QKeySequence(QKeySequence::Redo).toString(),
                 QKeySequence(QKeySequence::Find).toString()),
        QStringLiteral("F&ormat: Bold=Ctrl+B, Italic=Ctrl+I, Underline=Ctrl+U, "
                       "Strikethrough=Ctrl+Shift+X, Code=Ctrl+`, -, Heading 1=Ctrl+1, "
                       "Heading 2=Ctrl+2, Heading 3=Ctrl+3, Normal Text=Ctrl+0, -, "
                       "Bullet List=Ctrl+Shift+8, Numbered List=Ctrl+Shift+7, "
                       "Checkbox List=Ctrl+Shift+9, -, Code Block=Ctrl+Shift+`, "
                       "Blockquote=Ctrl+Shift+B, -, Align Left=Ctrl+Shift+L, "
                       "Align Center=Ctrl+Shift+E, Align Right=Ctrl+Shift+R, -, "
                       "Insert Link...=Ctrl+K, Insert Divider=, Insert Table...=Ctrl+T"),
        QStringLiteral("&Note: Move to Notebook...=Ctrl+M, Version History...=Ctrl+H, -, "
                       "Move to Trash…=Ctrl+D"),
        QStringLiteral("&Help: About Zentrio Notes="),
    };
    QCOMPARE(layout, expected);
}

void TestNoteWindowMenus::noteMenuTrashAsksFirst_data()
{
    // The column picks the answer given to the confirmation box: No for the first row, Yes for the
    // second.
    QTest::addColumn<bool>("yes");
    QTest::newRow("No: the note stays") << false;
    QTest::newRow("Yes: trashed, and the window closes") << true;
}

// The Note menu's Move to Trash asks first, as the header bar's does and as in the main
// window.
void TestNoteWindowMenus::noteMenuTrashAsksFirst()
{
    QFETCH(bool, yes);
    const QString id = m_fixture->addNote(QStringLiteral("Gone"));
    NoteWindow *window = open(id);
    // Counts windowClosed emissions, so the Yes row can show that the window closes after trashing
    // and the No row that it stays open.
    QSignalSpy closed(window, &NoteWindow::windowClosed);
    QString asked;
    // The callback records the question and clicks the row's answer. The cast expects the dialog
    // raised to be a QMessageBox.
    ModalDriver driver([&asked, yes](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        asked = box->text();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    menuAction(window, QStringLiteral("Note"), QStringLiteral("Move to Trash…"))->trigger();
    // The question names the note by its title, here "Gone".
    QCOMPARE(asked, QStringLiteral("Move \"Gone\" to Trash?"));
    // The deletion state follows the answer: the note is trashed only after Yes.
    QCOMPARE(m_fixture->note(id).isDeleted(), yes);
    QCOMPARE(closed.count(), yes ? 1 : 0);
}

void TestNoteWindowMenus::ctrlBackspace_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editing: the editor deletes a word") << true;
    QTest::newRow("read-only: nothing happens") << false;
}

void TestNoteWindowMenus::ctrlBackspace()
{
    // Ctrl+Backspace deletes the word before the caret, as in the main window's editor;
    // it never trashes the note.
    QFETCH(bool, editable);
    const QString id = m_fixture->addNote(QStringLiteral("one two"));
    // For the read-only row, the note is marked as shared with "view" permission and stored before
    // the window opens, so the window loads it as one the user may not edit.
    if (!editable) {
        Note note = m_fixture->note(id);
        note.isShared = true;
        note.permission = QStringLiteral("view");
        QVERIFY(m_state->notes()->update(note));
    }
    NoteWindow *window = open(id);
    // The window must be active and the editor focused before the key press, so the press runs as
    // it would for a user, with the window's shortcuts in effect.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    NoteEditor *editor = editorOf(window);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    // With the caret after "one two", a word delete removes "two" and leaves "one ", the trailing
    // space included.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Backspace, Qt::ControlModifier);

    QCOMPARE(editor->toPlainText(), editable ? QStringLiteral("one ") : QStringLiteral("one two"));
    // Neither row may trash the note or close the window, whatever the editor did with the key.
    QVERIFY(!m_fixture->note(id).isDeleted());
    QVERIFY(window->isVisible());
}

void TestNoteWindowMenus::everyShownShortcutActs()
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
    // shownShortcuts gathers every shortcut the window displays, together with where it is shown.
    // The any_of check needs the link tooltip among them, so an empty or partial gather cannot
    // pass the loop below unnoticed.
    const QList<NotesTest::ShownShortcut> shown = NotesTest::shownShortcuts(window);
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const NotesTest::ShownShortcut &s) {
        return s.where == QLatin1String("tooltip: Insert Link (Ctrl+K)");
    }));

    QStringList faults;
    for (const NotesTest::ShownShortcut &shortcut : shown) {
        // Each shortcut starts from a freshly loaded body with "Some" (positions 0 to 4) selected.
        // The effect of one key therefore cannot carry over into the next.
        editor->loadNote(id, body, true);
        QTextCursor cursor(editor->document());
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        editor->setFocus();
        // pressInEditor is handed a way to read the editor's content as a delta. A non-empty
        // result describes a fault and is collected with its place and keys, so the failure
        // message lists every failing shortcut rather than stopping at the first.
        const QString fault = NotesTest::pressInEditor(editor, shortcut.keys,
                                                       [editor] { return editor->saveToDelta(); });
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 (%2): %3")
                          .arg(shortcut.where, shortcut.keys.toString(), fault);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestNoteWindowMenus::insertTable_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("cancelled: nothing inserted") << false;
    QTest::newRow("accepted: a table") << true;
}

void TestNoteWindowMenus::insertTable()
{
    QFETCH(bool, accept);
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Grid")));
    // Clicks Ok or Cancel in the dialog's button box, according to the row.
    ModalDriver driver([accept](QWidget *dialog) {
        dialog->findChild<QDialogButtonBox *>()
            ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
    });
    menuAction(window, QStringLiteral("Format"), QStringLiteral("Insert Table..."))->trigger();
    // Confirms that a dialog actually appeared; without this, the Cancel row would also pass if no
    // dialog were shown.
    QVERIFY(driver.ran());
    bool hasTable = false;
    // A table is a child frame of the document's root frame, so any QTextTable among those frames
    // means one was inserted.
    for (QTextFrame *frame : editorOf(window)->document()->rootFrame()->childFrames())
        hasTable = hasTable || qobject_cast<QTextTable *>(frame);
    QCOMPARE(hasTable, accept);
}

void TestNoteWindowMenus::headerBarOffersWorkingCommandsOnly()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Header")));
    const QStringList entries = reachableHeaderEntries(headerOf(window));
    // Each command that must be reachable, matched either as a menu entry's text or as a plain
    // button's tooltip.
    for (const QString &working :
         {QStringLiteral("Copy as Plain Text"), QStringLiteral("Copy as Markdown"),
          QStringLiteral("Copy as HTML"), QStringLiteral("Version history"),
          QStringLiteral("Include in To-Dos"), QStringLiteral("Move to Notebook…"),
          QStringLiteral("Export…"), QStringLiteral("Print…"), QStringLiteral("Move to Trash")}) {
        QVERIFY2(entries.contains(working), qPrintable(working));
    }
    // Sharing is offered only while the user has someone to share with.
    QVERIFY(!entries.contains(QStringLiteral("Share note")));
    // Emitting the state's signal directly shows the header following it both ways: Share note
    // appears on true and goes again on false.
    emit m_state->canShareChanged(true);
    QVERIFY(reachableHeaderEntries(headerOf(window)).contains(QStringLiteral("Share note")));
    emit m_state->canShareChanged(false);
    QVERIFY(!reachableHeaderEntries(headerOf(window)).contains(QStringLiteral("Share note")));
}

void TestNoteWindowMenus::lineFormatsRestInTableCells()
{
    NoteWindow *window = open(m_fixture->addNote(QStringLiteral("Grid")));
    NoteEditor *editor = editorOf(window);
    editor->moveCursor(QTextCursor::End);
    // Inserting a 2×2 table at the end leaves the caret inside a cell, which currentTable()
    // confirms.
    editor->insertTable(2, 2, false);
    QVERIFY(editor->textCursor().currentTable());

    // While the caret is in a cell, block-level formats and table insertion must be disabled.
    // Inline formats and Insert Divider stay enabled.
    const QStringList lineFormats{"Heading 1",   "Heading 2",      "Heading 3",     "Normal Text",
                                  "Bullet List", "Numbered List",  "Checkbox List", "Code Block",
                                  "Blockquote",  "Insert Table..."};
    for (const QString &item : lineFormats)
        QVERIFY2(!menuAction(window, QStringLiteral("Format"), item)->isEnabled(),
                 qPrintable(item));
    for (const char *item : {"Bold", "Italic", "Strikethrough", "Insert Divider"})
        QVERIFY2(menuAction(window, QStringLiteral("Format"), QLatin1String(item))->isEnabled(),
                 item);

    // Back at the start, outside the table, the same line formats must be enabled again. This
    // shows the disabling follows the caret rather than staying once set.
    editor->moveCursor(QTextCursor::Start);
    for (const QString &item : lineFormats)
        QVERIFY2(menuAction(window, QStringLiteral("Format"), item)->isEnabled(), qPrintable(item));
}

void TestNoteWindowMenus::findInNote()
{
    // "beta" first starts at position 6 in "Alpha beta". The second match is at 17: the first line
    // is 10 characters, the line break takes one position, and "Gamma " adds 6 more (10 + 1 + 6).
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
    // Typing alone already selects the first match; no key has to confirm the search.
    QTest::keyClicks(field, QStringLiteral("beta"));
    NoteEditor *editor = editorOf(window);
    QCOMPARE(editor->textCursor().selectionStart(), 6);
    // Return moves the selection on to the next match.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(editor->textCursor().selectionStart(), 17);
    // Escape hides the bar and hands focus back to the editor, which can take an event loop turn,
    // hence QTRY.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QTRY_VERIFY(editor->hasFocus());
    // Finding is not editing: nothing to save.
    QCOMPARE(m_fixture->note(id).version, 1);
    QVERIFY(!editor->isModified());

    // A window whose note is gone has nothing to search.
    NoteWindow *empty = open(QStringLiteral("no-such-note"));
    // The window for an unknown id ignores the command, and its find bar stays hidden.
    menuAction(empty, QStringLiteral("Edit"), QStringLiteral("Find in Note..."))->trigger();
    QVERIFY(empty->findChild<FindBar *>()->isHidden());
}

QTEST_MAIN(TestNoteWindowMenus)
#include "tst_notewindow_menus.moc"
