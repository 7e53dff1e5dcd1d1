// SPDX-License-Identifier: MIT
// The main window's commands on the shown note that open dialogs and bars of
// their own: version history, Save Snapshot, export and Find in Note, from the
// menus and from the header bar.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/snapshotrepository.h"
#include "tests/support/eventloop.h"
#include "windows/common/notepane.h"
#include "windows/history/versionhistorydialog.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using NotesTest::MainWindowFixture;

namespace {

/// Accepts the export dialog with its default format, then saves at `path`. With
/// `again`, a dialog that follows the save-file dialog is rejected and noted there.
void exportTo(const QString &path, bool *again = nullptr)
{
    // The handler for the save-file dialog is queued inside the export dialog's handler, before Ok
    // is clicked, because the save-file dialog opens during that click.
    NotesTest::onNextModal([path, again](QWidget *dialog) {
        // The save-file dialog comes up once this one is accepted.
        NotesTest::onNextModal([path, again](QWidget *fileDialog) {
            // A QVERIFY failure here returns only from this lambda, which leaves the file dialog
            // open.
            auto *nameField = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameField);
            // Queued before the file dialog is accepted, so any modal that opens afterwards sets
            // the flag.
            if (again)
                NotesTest::onNextModal([again](QWidget *) { *again = true; });
            nameField->setText(path);
            static_cast<QDialog *>(fileDialog)->accept();
        });
        // Ok is clicked without touching any choice, so the dialog's default format is used.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
}

} // namespace

// Each test slot gets a fresh fixture from init and loses it in cleanup, so notes, snapshots and
// open dialogs never carry over.
class TestMainWindowNoteCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionHistory_data();
    void versionHistory();
    void restoreReloadsTheShownNote();
    void restoreRightAfterTypingShowsTheRestoredText();
    void exportShownNote_data();
    void exportShownNote();
    void nothingWithoutAShownNote();
    void windowEntriesReachThePane();
    void findInNote();

private:
    // The window is made active as well as shown, so shortcuts and focus checks reach it.
    MainWindow *openWith(const QString &currentNoteId);
    NoteEditor *editor() const { return m_fixture->part<NoteEditor>("editor"); }
    NoteHeaderBar *headerBar() const { return m_fixture->part<NoteHeaderBar>("headerBar"); }
    // Only history dialogs that are children of the main window are found.
    QList<VersionHistoryDialog *> historyDialogs() const
    {
        return m_fixture->window()->findChildren<VersionHistoryDialog *>();
    }
    /// Clicks the button of \a dialog that reads \a text.
    static void clickButton(QWidget *dialog, const QString &text)
    {
        // Clicks every button with that text; if none has it, nothing happens.
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == text)
                button->click();
        }
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowNoteCommands::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowNoteCommands::cleanup()
{
    m_fixture.reset();
}

MainWindow *TestMainWindowNoteCommands::openWith(const QString &currentNoteId)
{
    MainWindow *window = m_fixture->showWindow(currentNoteId);
    if (window)
        QApplication::setActiveWindow(window);
    return window;
}

void TestMainWindowNoteCommands::versionHistory_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Note › Version History...") << true;
    QTest::newRow("header bar") << false;
}

void TestMainWindowNoteCommands::versionHistory()
{
    QFETCH(bool, fromMenu);
    const QString noteId = m_fixture->addNote({QStringLiteral("Diary")});
    QVERIFY(openWith(noteId));
    // The typed text has not been stored yet, so opening the history must store it first, which
    // the title check below confirms.
    m_fixture->typeAtEnd(QStringLiteral(" entry"));
    if (fromMenu)
        m_fixture->menuAction(QStringLiteral("&Note"), QStringLiteral("Version History..."))
            ->trigger();
    else
        emit headerBar()->historyRequested();

    QCOMPARE(historyDialogs().size(), 1);
    VersionHistoryDialog *dialog = historyDialogs().first();
    QVERIFY(dialog->isVisible());
    // The dialog deletes itself when closed, so a closed dialog does not stay behind among the
    // window's children and raise the count.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // What was just typed is stored, so the history's snapshot holds it.
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Diary entry"));
    clickButton(dialog, QStringLiteral("Save Snapshot Now"));
    const QList<NoteSnapshot> snapshots = m_fixture->state()->snapshots()->getByNoteId(noteId);
    QCOMPARE(snapshots.size(), 1);
    // The snapshot holds the stored body, including the text that was just typed.
    QCOMPARE(snapshots.first().body, m_fixture->note(noteId).body);
}

void TestMainWindowNoteCommands::restoreReloadsTheShownNote()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Draft one")});
    QVERIFY(openWith(noteId));
    m_fixture->menuAction(QStringLiteral("&Note"), QStringLiteral("Version History..."))->trigger();
    VersionHistoryDialog *dialog = historyDialogs().value(0);
    QVERIFY(dialog);
    clickButton(dialog, QStringLiteral("Save Snapshot Now"));
    m_fixture->typeAtEnd(QStringLiteral(" and two"));
    // The pause after typing passes: stored, and nothing unsaved in the editor.
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->isModified(), 3000);
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Draft one and two"));

    // Row 0 holds the only snapshot, the one saved before " and two" was typed.
    dialog->findChild<QListWidget *>()->setCurrentRow(0);
    // Yes to the question, then OK to the confirmation that follows it.
    QStringList boxes;
    // The confirmation handler is queued before Yes is clicked, because the confirmation opens
    // during that click. boxes records the title of each box in the order they appear.
    NotesTest::onNextModal([&boxes](QWidget *question) {
        boxes << question->windowTitle();
        NotesTest::onNextModal([&boxes](QWidget *confirmation) {
            boxes << confirmation->windowTitle();
            qobject_cast<QMessageBox *>(confirmation)->button(QMessageBox::Ok)->click();
        });
        qobject_cast<QMessageBox *>(question)->button(QMessageBox::Yes)->click();
    });
    clickButton(dialog, QStringLiteral("Restore Selected"));
    QCOMPARE(boxes, (QStringList{QStringLiteral("Restore Snapshot"), QStringLiteral("Restored")}));
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Draft one"));
    // Both the store and the editor show the restored text.
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Draft one"));
}

void TestMainWindowNoteCommands::restoreRightAfterTypingShowsTheRestoredText()
{
    // Restored less than a second after typing: the typing is stored first (and
    // kept in the history), the restored text replaces it in the store and in
    // the editor, and no note of its own is made for either.
    const QString noteId = m_fixture->addNote({QStringLiteral("Draft one")});
    QVERIFY(openWith(noteId));
    m_fixture->menuAction(QStringLiteral("&Note"), QStringLiteral("Version History..."))->trigger();
    VersionHistoryDialog *dialog = historyDialogs().value(0);
    QVERIFY(dialog);
    clickButton(dialog, QStringLiteral("Save Snapshot Now"));
    // The stored body at the moment of the snapshot, which a restore must bring back exactly.
    const QString restoredBody = m_fixture->note(noteId).body;
    m_fixture->typeAtEnd(QStringLiteral(" and two"));
    // The typing is still unsaved, so the restore happens before the autosave pause ends.
    QVERIFY(editor()->isModified());
    // The unsaved body is kept so that it can be found among the snapshots later.
    const QString typed = editor()->saveToDelta();

    dialog->findChild<QListWidget *>()->setCurrentRow(0);
    NotesTest::onNextModal([](QWidget *question) {
        NotesTest::onNextModal([](QWidget *confirmation) {
            qobject_cast<QMessageBox *>(confirmation)->button(QMessageBox::Ok)->click();
        });
        qobject_cast<QMessageBox *>(question)->button(QMessageBox::Yes)->click();
    });
    clickButton(dialog, QStringLiteral("Restore Selected"));
    QCOMPARE(m_fixture->note(noteId).body, restoredBody);
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Draft one"));
    // A single note means the restore wrote over the note itself instead of making a new one.
    QCOMPARE(m_fixture->state()->notes()->getAll().size(), 1);
    bool typedKept = false;
    for (const NoteSnapshot &snapshot : m_fixture->state()->snapshots()->getByNoteId(noteId))
        typedKept = typedKept || snapshot.body == typed;
    QVERIFY(typedKept);

    // The pause after the typing ends without writing it back.
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->isModified(), 3000);
    QCOMPARE(m_fixture->note(noteId).body, restoredBody);
    QCOMPARE(m_fixture->state()->notes()->getAll().size(), 1);
}

void TestMainWindowNoteCommands::exportShownNote_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("File › Export...") << true;
    QTest::newRow("header bar") << false;
}

void TestMainWindowNoteCommands::exportShownNote()
{
    QFETCH(bool, fromMenu);
    const QString noteId = m_fixture->addNote({QStringLiteral("Minutes")});
    QVERIFY(openWith(noteId));
    // Typed less than a second ago: the file holds it as well.
    m_fixture->typeAtEnd(QStringLiteral(" of the meeting"));
    // The folder and the file inside it are removed when the test returns.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("minutes.md"));
    bool exportedAgain = false;
    // The answers are queued before the command, because the export dialog is modal.
    exportTo(path, &exportedAgain);
    if (fromMenu)
        m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Export..."))->trigger();
    else
        emit headerBar()->exportRequested();
    // One command, one export: no second export dialog followed.
    QVERIFY(!exportedAgain);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Trimmed so that any whitespace around the exported text does not affect the comparison.
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), QStringLiteral("Minutes of the meeting"));
    QCOMPARE(m_fixture->window()->statusBar()->currentMessage(),
             QStringLiteral("Exported to ") + path);
}

void TestMainWindowNoteCommands::nothingWithoutAShownNote()
{
    QVERIFY(openWith(QString()));
    QVERIFY(editor()->noteId().isEmpty());
    bool dialogShown = false;
    // Any modal opened by the four commands would set the flag.
    NotesTest::onNextModal([&](QWidget *) { dialogShown = true; });
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Export..."))->trigger();
    m_fixture->menuAction(QStringLiteral("&Note"), QStringLiteral("Version History..."))->trigger();
    m_fixture->menuAction(QStringLiteral("&Edit"), QStringLiteral("Find in Note..."))->trigger();
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Save Snapshot"))->trigger();
    QVERIFY(NotesTest::eventLoopPassed());
    // None of the commands left a modal open.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!dialogShown);
    QVERIFY(historyDialogs().isEmpty());
    QVERIFY(m_fixture->part<FindBar>("findBar")->isHidden());
}

// The window's own names for the note's print, preview, history and snapshot base hand
// over to its note pane.
void TestMainWindowNoteCommands::windowEntriesReachThePane()
{
    MainWindow *window = openWith(QString());
    QVERIFY(window);
    window->onPrintNote();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No note selected"));
    // Cleared in between, so the next check shows that the preview command itself set the message.
    window->statusBar()->clearMessage();
    window->onPrintPreview();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No note selected"));
    // With no note loaded, asking for the history opens no dialog and the snapshot base is empty.
    window->showVersionHistory();
    QVERIFY(historyDialogs().isEmpty());
    QVERIFY(window->snapshotBaseBody().isEmpty());

    const QString noteId = m_fixture->addNote({QStringLiteral("Base")});
    window->loadNoteInEditor(noteId, false);
    // After loading, the snapshot base is the editor's current delta.
    QCOMPARE(window->snapshotBaseBody(), editor()->saveToDelta());
    const QString loaded = window->snapshotBaseBody();
    m_fixture->typeAtEnd(QStringLiteral(" moved on"));
    window->saveCurrentNote();
    // Saving and then storing a version moves the base to the new content, so it differs from the
    // body as loaded.
    window->notePane()->saveVersionIfChanged();
    QCOMPARE(window->snapshotBaseBody(), editor()->saveToDelta());
    QVERIFY(window->snapshotBaseBody() != loaded);

    window->showVersionHistory();
    QCOMPARE(historyDialogs().size(), 1);
    // Closing deletes the dialog, because it has WA_DeleteOnClose.
    historyDialogs().first()->close();
}

void TestMainWindowNoteCommands::findInNote()
{
    const QString noteId =
        m_fixture->addNote({QStringLiteral("Red apple"), QStringLiteral("Green apple")});
    MainWindow *window = openWith(noteId);
    QVERIFY(window);
    auto *bar = m_fixture->part<FindBar>("findBar");
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    // In the editor area, between the toolbar and the editor.
    QVERIFY(bar->parentWidget() == editor()->parentWidget());

    editor()->setFocus();
    // Sends the platform's standard Find shortcut to the editor.
    QTest::keySequence(editor(), QKeySequence::Find);
    QVERIFY(bar->isVisible());
    auto *field = bar->findChild<QLineEdit *>();
    // Polls until focus reaches the field, since focus may arrive only after further events.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("apple"));
    // "apple" first starts at 4, after "Red ". The next match starts at 16: "Red apple" is 9
    // characters, plus 1 for the block break, plus 6 for "Green ".
    QCOMPARE(editor()->textCursor().selectionStart(), 4);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(editor()->textCursor().selectionStart(), 16);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QTRY_VERIFY(editor()->hasFocus());
    // Searching and selecting text writes nothing, so the note is still at version 1.
    QCOMPARE(m_fixture->note(noteId).version, 1);
}

QTEST_MAIN(TestMainWindowNoteCommands)
#include "tst_mainwindow_notecommands.moc"
