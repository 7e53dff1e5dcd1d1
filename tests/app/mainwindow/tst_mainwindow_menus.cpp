// SPDX-License-Identifier: MIT
// The main window's menu bar: its items (and the commands left out until their code
// exists), the shortcuts and where they reach, and the commands that live only as items.

#include "tests/app/mainwindow/mainwindowmenutestcase.h"
#include "tests/support/shownshortcuts.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/snapshotrepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/notewindow/notewindow.h"
#include "windows/notewindow/notewindows.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using NotesTest::MainWindowMenuTestCase;
using NotesTest::MessageBoxSeen;

class TestMainWindowMenus : public MainWindowMenuTestCase
{
    Q_OBJECT

private slots:
    void menus_data();
    void menus();
    void nothingThatCannotWorkIsOffered();
    void shortcuts_data();
    void shortcuts();
    void everyShownShortcutActs();
    void italicKeyMakesItalic();
    void ctrlBackspaceTrashesOnlyFromTheList_data();
    void ctrlBackspaceTrashesOnlyFromTheList();
    void ctrlDAsksFirst();
    void findPutsTheCaretInTheSearchField();
    void insertLinkOpensTheLinkDialog();
    void insertTable();
    void lineFormatsRestInTableCells();
    void saveSnapshotKeepsTheNoteAsItStands();
    void undoAndRedo();
    void noteMenuCommands();
    void noteWindowHasTheSameNoteCommands();
    void ctrlDInANoteWindowTrashesItsNote();
};

// Each row lists the exact item texts of a menu, in order, with "---" for a separator; "..." and
// "…" are different strings, and each must match exactly.
void TestMainWindowMenus::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("File") << "&File"
                          << QStringList{"New Note",
                                         "New Note in Window",
                                         "Save Snapshot",
                                         "---",
                                         "Import...",
                                         "Export...",
                                         "---",
                                         "Print...",
                                         "Print Preview...",
                                         "---",
                                         "Backup Database...",
                                         "Restore Database...",
                                         "---",
                                         "&Sign In...",
                                         "---",
                                         "Preferences…",
                                         "---",
                                         "Quit"};
    // Preferences… is listed under both File and Edit.
    QTest::newRow("Edit") << "&Edit" << QStringList{"Undo", "Redo",        "---", "Find in Note...",
                                                    "---",  "Preferences…"};
    QTest::newRow("Format") << "F&ormat"
                            << QStringList{"Bold",
                                           "Italic",
                                           "Underline",
                                           "Strikethrough",
                                           "Code",
                                           "---",
                                           "Heading 1",
                                           "Heading 2",
                                           "Heading 3",
                                           "Normal Text",
                                           "---",
                                           "Bullet List",
                                           "Numbered List",
                                           "Checkbox List",
                                           "---",
                                           "Code Block",
                                           "Blockquote",
                                           "---",
                                           "Align Left",
                                           "Align Center",
                                           "Align Right",
                                           "---",
                                           "Insert Link...",
                                           "Insert Divider",
                                           "Insert Table..."};
    QTest::newRow("Note") << "&Note"
                          << QStringList{"Move to Notebook...", "Version History...",
                                         "Open in New Window", "---", "Move to Trash…"};
    QTest::newRow("View") << "&View"
                          << QStringList{"To-Dos",  "Find",       "Search All Notes...",   "Trash",
                                         "---",     "Focus Mode", "Show Notebook Sidebar", "---",
                                         "Sync Now"};
    // The Help list has no sample-notes item, so these rows expect NOTES_DEV not to be "1".
    QTest::newRow("Help") << "&Help"
                          << QStringList{"About Zentrio Notes",
                                         "What's &New...",
                                         "Check for &Updates...",
                                         "Send &Feedback...",
                                         "---",
                                         "About Qt"};
}

void TestMainWindowMenus::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QVERIFY(openWith());
    // The whole list is compared, so adding, removing or reordering an item fails the row.
    QCOMPARE(m_fixture->menuTexts(menu), items);
}

void TestMainWindowMenus::nothingThatCannotWorkIsOffered()
{
    MainWindow *window = openWith();
    QVERIFY(window);
    QStringList titles;
    // The top-level titles must match in order, with no further menu.
    for (QAction *menu : window->menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "F&ormat", "&Note", "&View", "&Help"}));

    // Signed out there is no group to share a notebook with.
    const QStringList leftOut{"Share Notebook…"};
    // Every action of the window is searched, not only the menus; a left-out action may exist as
    // long as it is not visible.
    for (QAction *action : window->findChildren<QAction *>()) {
        if (leftOut.contains(action->text()) && action->isVisible())
            QFAIL(qPrintable(QStringLiteral("offered: %1").arg(action->text())));
    }
    // Signed out there is nothing to sync with or share through.
    QVERIFY(!action("&View", "Sync Now")->isEnabled());
    // The share button is found by its tooltip text, so changing that text makes this check pass
    // without finding the button.
    for (QToolButton *button :
         m_fixture->part<QWidget>("headerBar")->findChildren<QToolButton *>()) {
        if (button->toolTip() == QLatin1String("Share note"))
            QVERIFY2(button->isHidden(), qPrintable(button->toolTip()));
    }
    // Ctrl+I belongs to Italic alone.
    QList<QAction *> onCtrlI;
    // Any action carrying the Italic key among its shortcuts counts, so a second action bound to
    // it as an extra shortcut also fails the test.
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->shortcuts().contains(QKeySequence(QKeySequence::Italic)))
            onCtrlI << action;
    }
    QCOMPARE(onCtrlI.size(), 1);
    QCOMPARE(onCtrlI.first()->text(), QStringLiteral("Italic"));
}

void TestMainWindowMenus::shortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeySequence>("keys");
    // True means Qt::ApplicationShortcut, which fires in any window of the application; false
    // means Qt::WindowShortcut, which fires only while the action's window is active.
    QTest::addColumn<bool>("applicationWide");
    QTest::newRow("New Note") << "&File"
                              << "New Note" << QKeySequence("Ctrl+N") << true;
    QTest::newRow("New Note in Window")
        << "&File"
        << "New Note in Window" << QKeySequence("Ctrl+Shift+N") << true;
    QTest::newRow("Save Snapshot") << "&File"
                                   << "Save Snapshot" << QKeySequence(QKeySequence::Save) << false;
    QTest::newRow("Import") << "&File"
                            << "Import..." << QKeySequence("Ctrl+Shift+I") << false;
    QTest::newRow("Export") << "&File"
                            << "Export..." << QKeySequence("Ctrl+E") << false;
    QTest::newRow("Find in Note") << "&Edit"
                                  << "Find in Note..." << QKeySequence(QKeySequence::Find) << false;
    QTest::newRow("Version History") << "&Note"
                                     << "Version History..." << QKeySequence("Ctrl+H") << false;
    QTest::newRow("Print") << "&File"
                           << "Print..." << QKeySequence(QKeySequence::Print) << false;
    QTest::newRow("Print Preview") << "&File"
                                   << "Print Preview..." << QKeySequence("Ctrl+Shift+P") << false;
    QTest::newRow("Preferences") << "&File"
                                 << "Preferences…" << QKeySequence("Ctrl+,") << true;
    QTest::newRow("Quit") << "&File"
                          << "Quit" << QKeySequence(QKeySequence::Quit) << false;
    QTest::newRow("Undo") << "&Edit"
                          << "Undo" << QKeySequence(QKeySequence::Undo) << false;
    QTest::newRow("Redo") << "&Edit"
                          << "Redo" << QKeySequence(QKeySequence::Redo) << false;
    QTest::newRow("Italic") << "F&ormat"
                            << "Italic" << QKeySequence(QKeySequence::Italic) << false;
    QTest::newRow("Code") << "F&ormat"
                          << "Code" << QKeySequence("Ctrl+`") << false;
    QTest::newRow("Code Block") << "F&ormat"
                                << "Code Block" << QKeySequence("Ctrl+Shift+`") << false;
    QTest::newRow("Align Center") << "F&ormat"
                                  << "Align Center" << QKeySequence("Ctrl+Shift+E") << false;
    QTest::newRow("Insert Link") << "F&ormat"
                                 << "Insert Link..." << QKeySequence("Ctrl+K") << false;
    QTest::newRow("Insert Table") << "F&ormat"
                                  << "Insert Table..." << QKeySequence("Ctrl+T") << false;
    QTest::newRow("Move to Notebook") << "&Note"
                                      << "Move to Notebook..." << QKeySequence("Ctrl+M") << false;
    QTest::newRow("Open in New Window")
        << "&Note"
        << "Open in New Window" << QKeySequence("Ctrl+Shift+O") << false;
    QTest::newRow("Move to Trash") << "&Note"
                                   << "Move to Trash…" << QKeySequence("Ctrl+D") << true;
    QTest::newRow("To-Dos") << "&View"
                            << "To-Dos" << QKeySequence("Ctrl+Alt+T") << false;
    QTest::newRow("Find") << "&View"
                          << "Find" << QKeySequence(Qt::Key_F3) << false;
    QTest::newRow("Search All Notes")
        << "&View"
        << "Search All Notes..." << QKeySequence("Ctrl+Shift+F") << false;
    QTest::newRow("Trash") << "&View"
                           << "Trash" << QKeySequence("Ctrl+Alt+D") << false;
    QTest::newRow("Focus Mode") << "&View"
                                << "Focus Mode" << QKeySequence("Ctrl+\\") << false;
    QTest::newRow("Sidebar") << "&View"
                             << "Show Notebook Sidebar" << QKeySequence("Ctrl+Alt+B") << false;
}

void TestMainWindowMenus::shortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QKeySequence, keys);
    QFETCH(bool, applicationWide);
    QVERIFY(openWith());
    QAction *found = action(menu, item);
    QVERIFY(found);
    // shortcut() is the primary key sequence only; further shortcuts of the action are not checked
    // here.
    QCOMPARE(found->shortcut(), keys);
    QCOMPARE(found->shortcutContext(),
             applicationWide ? Qt::ApplicationShortcut : Qt::WindowShortcut);
}

void TestMainWindowMenus::everyShownShortcutActs()
{
    // A justified line with its first word selected: every format, line and
    // alignment key changes it.
    const QString body =
        QStringLiteral("[{\"insert\":\"Some words here\"},{\"attributes\":{\"align\":\"justify\"},"
                       "\"insert\":\"\\n\"}]");
    const QString noteId = m_fixture->addNote({QStringLiteral("x")});
    MainWindow *window = openWith(noteId);
    QVERIFY(window);
    // The list is gathered from both tooltips and menus, each entry naming where it was shown in
    // its where text.
    const QList<NotesTest::ShownShortcut> shown = NotesTest::shownShortcuts(window);
    // The toolbar's keys and the menus' keys are both there.
    const auto names = [&shown](const QString &text) {
        return std::any_of(shown.cbegin(), shown.cend(),
                           [&text](const NotesTest::ShownShortcut &s) { return s.where == text; });
    };
    // Both sources must be present, so the loop below covers toolbar keys as well as menu keys.
    QVERIFY(names(QStringLiteral("tooltip: Insert Attachment (Ctrl+Shift+A)")));
    QVERIFY(names(QStringLiteral("menu: F&ormat › Bold")));

    QStringList faults;
    for (const NotesTest::ShownShortcut &shortcut : shown) {
        // The note is reloaded before each press, so every key starts from the same justified line
        // with "Some" selected, not from what the previous key left.
        editor()->loadNote(noteId, body, true);
        QTextCursor cursor(editor()->document());
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
        editor()->setFocus();
        // pressInEditor() is given a way to read the editor's delta; a non-empty result describes
        // the fault.
        const QString fault = NotesTest::pressInEditor(editor(), shortcut.keys,
                                                       [this] { return editor()->saveToDelta(); });
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 (%2): %3")
                          .arg(shortcut.where, shortcut.keys.toString(), fault);
    }
    // Faults are collected rather than failing at once, so one run reports every key that did
    // nothing.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestMainWindowMenus::italicKeyMakesItalic()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Slanted words")});
    QVERIFY(openWith(noteId));
    editor()->setFocus();
    QTextCursor cursor(editor()->document());
    cursor.setPosition(0);
    // Positions 0 to 7 select "Slanted".
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);

    QTest::keyClick(editor(), Qt::Key_I, Qt::ControlModifier);
    QTextCursor probe(editor()->document());
    // charFormat() gives the format of the character before the position, here index 2, which lies
    // inside the selection.
    probe.setPosition(3);
    QVERIFY(probe.charFormat().fontItalic());
    // One press, one toggle: pressed again it goes back.
    QTest::keyClick(editor(), Qt::Key_I, Qt::ControlModifier);
    probe.setPosition(3);
    QVERIFY(!probe.charFormat().fontItalic());
}

void TestMainWindowMenus::ctrlBackspaceTrashesOnlyFromTheList_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("trashed");
    // Ctrl+Backspace trashes the note only from the note list; in text fields it keeps deleting
    // the word before the caret.
    QTest::newRow("note list: trashed at once") << "noteList" << true;
    QTest::newRow("editor: deletes a word") << "editor" << false;
    QTest::newRow("search field: deletes a word") << "searchEdit" << false;
}

void TestMainWindowMenus::ctrlBackspaceTrashesOnlyFromTheList()
{
    QFETCH(QString, focus);
    QFETCH(bool, trashed);
    const QString noteId = m_fixture->addNote({QStringLiteral("Keep these words")});
    QVERIFY(openWith(noteId));
    auto *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("two words"));
    // With the caret at the end, deleting a word removes "words" and leaves "Keep these ".
    editor()->moveCursor(QTextCursor::End);
    // The focus column is the object name of a fixture part, so a row's name must match a real
    // widget.
    QWidget *target = m_fixture->part<QWidget>(focus.toLatin1().constData());
    target->setFocus();
    // Focus changes can need the event loop to run, so this waits rather than checks once.
    QTRY_VERIFY(target->hasFocus());

    QTest::keyClick(target, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(m_fixture->note(noteId).isDeleted(), trashed);
    if (focus == QLatin1String("editor"))
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Keep these "));
    if (focus == QLatin1String("searchEdit"))
        QCOMPARE(search->text(), QStringLiteral("two "));
}

void TestMainWindowMenus::ctrlDAsksFirst()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Ask me")});
    QVERIFY(openWith(noteId));
    editor()->setFocus();
    MessageBoxSeen seen;
    // Answering No shows that Ctrl+D asks about the note, by its title, and that declining leaves
    // it in place.
    NotesTest::answerNextMessageBox(QMessageBox::No, &seen);
    QTest::keyClick(editor(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("Move \"Ask me\" to Trash?"));
    QVERIFY(!m_fixture->note(noteId).isDeleted());
}

void TestMainWindowMenus::findPutsTheCaretInTheSearchField()
{
    QVERIFY(openWith());
    auto *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("earlier"));
    editor()->setFocus();
    // F3 in the editor moves focus to the search field and selects its existing text, so typing
    // replaces it.
    QTest::keyClick(editor(), Qt::Key_F3);
    QTRY_VERIFY(search->hasFocus());
    QCOMPARE(search->selectedText(), QStringLiteral("earlier"));
}

void TestMainWindowMenus::insertLinkOpensTheLinkDialog()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Link here")});
    QVERIFY(openWith(noteId));
    QString title;
    NotesTest::onNextModal([&](QWidget *dialog) { title = dialog->windowTitle(); });
    action(QStringLiteral("F&ormat"), QStringLiteral("Insert Link..."))->trigger();
    QCOMPARE(title, QStringLiteral("Insert Link"));

    // Without a note there is nothing to link in: no dialog.
    m_fixture->window()->loadNoteInEditor(QString(), false);
    // The timer is bound to guard, so when no dialog blocks, trigger() returns, guard is destroyed
    // at the end of the function, and the timer never fires; a modal dialog would run it after 200
    // ms and be rejected.
    QObject guard;
    bool opened = false;
    QTimer::singleShot(200, &guard, [&opened] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    action(QStringLiteral("F&ormat"), QStringLiteral("Insert Link..."))->trigger();
    QVERIFY(!opened);
}

void TestMainWindowMenus::insertTable()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Table below")});
    QVERIFY(openWith(noteId));
    editor()->moveCursor(QTextCursor::End);

    // A rejected dialog inserts nothing; an accepted one inserts a table.
    NotesTest::onNextModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    action(QStringLiteral("F&ormat"), QStringLiteral("Insert Table..."))->trigger();
    // The delta is searched as text for the word "table".
    QVERIFY(!editor()->saveToDelta().contains(QLatin1String("table")));

    NotesTest::onNextModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
    action(QStringLiteral("F&ormat"), QStringLiteral("Insert Table..."))->trigger();
    QVERIFY(editor()->saveToDelta().contains(QLatin1String("table")));
}

void TestMainWindowMenus::lineFormatsRestInTableCells()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Grid")});
    QVERIFY(openWith(noteId));
    editor()->moveCursor(QTextCursor::End);
    // A 2×2 table is inserted at the end, and the caret must land inside it for the checks below.
    editor()->insertTable(2, 2, false);
    QVERIFY(editor()->textCursor().currentTable());

    // A cell keeps text and its inline formats only, and tables do not nest.
    const QStringList lineFormats{"Heading 1",      "Heading 2",     "Heading 3",     "Normal Text",
                                  "Bullet List",    "Numbered List", "Checkbox List", "Code Block",
                                  "Blockquote",     "Align Left",    "Align Center",  "Align Right",
                                  "Insert Table..."};
    const QStringList inlineFormats{"Bold", "Italic",         "Underline",     "Strikethrough",
                                    "Code", "Insert Link...", "Insert Divider"};
    for (const QString &item : lineFormats)
        QVERIFY2(!action(QStringLiteral("F&ormat"), item)->isEnabled(), qPrintable(item));
    for (const QString &item : inlineFormats)
        QVERIFY2(action(QStringLiteral("F&ormat"), item)->isEnabled(), qPrintable(item));

    // Out of the table, every format works again.
    editor()->moveCursor(QTextCursor::Start);
    for (const QString &item : lineFormats)
        QVERIFY2(action(QStringLiteral("F&ormat"), item)->isEnabled(), qPrintable(item));
}

void TestMainWindowMenus::saveSnapshotKeepsTheNoteAsItStands()
{
    // The version history's hint sends the user to Ctrl+S: it stores the note
    // and keeps it as a snapshot.
    const QString noteId = m_fixture->addNote({QStringLiteral("Snap")});
    QVERIFY(openWith(noteId));
    // Typing "shot" at the end turns the title into "Snapshot", which shows that the typed text is
    // saved.
    m_fixture->typeAtEnd(QStringLiteral("shot"));
    action(QStringLiteral("&File"), QStringLiteral("Save Snapshot"))->trigger();
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Snapshot"));
    // The save leaves the note at version 2, and the one snapshot records that version and the
    // same body.
    QCOMPARE(m_fixture->note(noteId).version, 2);
    const QList<NoteSnapshot> snapshots = m_fixture->state()->snapshots()->getByNoteId(noteId);
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().version, 2);
    QCOMPARE(snapshots.first().body, m_fixture->note(noteId).body);
    QCOMPARE(m_fixture->window()->statusBar()->currentMessage(), QStringLiteral("Snapshot saved"));
}

void TestMainWindowMenus::undoAndRedo()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Text")});
    QVERIFY(openWith(noteId));
    m_fixture->typeAtEnd(QStringLiteral(" added"));
    // One Undo removes all of " added", and one Redo restores it.
    action(QStringLiteral("&Edit"), QStringLiteral("Undo"))->trigger();
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Text"));
    action(QStringLiteral("&Edit"), QStringLiteral("Redo"))->trigger();
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Text added"));
}

void TestMainWindowMenus::noteMenuCommands()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString noteId = m_fixture->addNote({QStringLiteral("Menu note")});
    QVERIFY(openWith(noteId));

    // The notebook is picked by the id stored in each row's UserRole data, not by its shown name.
    NotesTest::onNextModal([&](QWidget *dialog) {
        auto *rows = dialog->findChild<QListWidget *>();
        QVERIFY(rows);
        for (int row = 0; row < rows->count(); ++row) {
            if (rows->item(row)->data(Qt::UserRole).toString() == work)
                rows->setCurrentRow(row);
        }
        static_cast<QDialog *>(dialog)->accept();
    });
    action(QStringLiteral("&Note"), QStringLiteral("Move to Notebook..."))->trigger();
    QCOMPARE(m_fixture->note(noteId).notebookId, work);

    action(QStringLiteral("&Note"), QStringLiteral("Open in New Window"))->trigger();
    // Open in New Window opens the current note in a note window.
    QVERIFY(m_fixture->noteWindows()->isOpen(noteId));

    // New Note in Window: a new note of the current notebook, in its own window.
    const QStringList before = m_fixture->noteWindows()->openIds();
    action(QStringLiteral("&File"), QStringLiteral("New Note in Window"))->trigger();
    const QStringList after = m_fixture->noteWindows()->openIds();
    // Only the count of open windows is compared, since the new note's id is not known in advance.
    QCOMPARE(after.size(), before.size() + 1);
}

namespace {

NoteWindow *noteWindowOf(const QString &noteId)
{
    // Scans the top-level widgets for the note window showing the given note; it returns nullptr
    // when none does.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<NoteWindow *>(widget); window && window->noteId() == noteId)
            return window;
    }
    return nullptr;
}

/// "menu: item=keys" for every item of a window's menu bar.
QStringList menuItems(QMainWindow *window)
{
    QStringList items;
    for (QAction *menuEntry : window->menuBar()->actions()) {
        // Every menu-bar action is assumed to carry a menu.
        for (QAction *action : menuEntry->menu()->actions()) {
            // Separators are skipped; each entry has the form "&File: Close=" followed by the key
            // text, so a change of text or keys shows up as a difference.
            if (!action->isSeparator())
                items << menuEntry->text() + QStringLiteral(": ") + action->text() +
                             QLatin1Char('=') + action->shortcut().toString();
        }
    }
    return items;
}

} // namespace

// Every command of a note window's menus is the main window's, with the same keys; only
// closing the window is its own.
void TestMainWindowMenus::noteWindowHasTheSameNoteCommands()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Both")});
    QVERIFY(openWith(noteId));
    QVERIFY(m_fixture->noteWindows()->open(noteId));
    NoteWindow *noteWindow = noteWindowOf(noteId);
    QVERIFY(noteWindow);
    // Items of the note window that are not among the main window's are its own.
    const QStringList mainItems = menuItems(m_fixture->window());
    QStringList own;
    for (const QString &item : menuItems(noteWindow)) {
        if (!mainItems.contains(item))
            own << item;
    }
    // The only item of its own is Close, with the standard Close keys.
    QCOMPARE(
        own,
        QStringList{
            QStringLiteral("&File: Close=%1").arg(QKeySequence(QKeySequence::Close).toString())});
}

// Ctrl+D is the main window's from every window, but a note window's own Move to Trash…
// takes it there: the note that window shows is asked about, not the main window's.
void TestMainWindowMenus::ctrlDInANoteWindowTrashesItsNote()
{
    const QString shown = m_fixture->addNote({QStringLiteral("Main")});
    const QString other = m_fixture->addNote({QStringLiteral("Window")});
    QVERIFY(openWith(shown));
    QVERIFY(m_fixture->noteWindows()->open(other));
    NoteWindow *noteWindow = noteWindowOf(other);
    QVERIFY(noteWindow);
    // Activating the note window and waiting for it makes sure the key press is handled with that
    // window active.
    noteWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(noteWindow));
    auto *noteEditor = noteWindow->findChild<NoteEditor *>();
    noteEditor->setFocus();
    QTRY_VERIFY(noteEditor->hasFocus());

    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(QMessageBox::Yes, &seen);
    QTest::keyClick(noteEditor, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(seen.shown);
    // The question names "Window", the note window's note, not the main window's note.
    QCOMPARE(seen.text, QStringLiteral("Move \"Window\" to Trash?"));
    QVERIFY(m_fixture->note(other).isDeleted());
    // The main window's note stays where it was.
    QVERIFY(!m_fixture->note(shown).isDeleted());
}

QTEST_MAIN(TestMainWindowMenus)
#include "tst_mainwindow_menus.moc"
