// SPDX-License-Identifier: MIT
#include "windows/common/notecontroller.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/dateutil.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/snapshotrepository.h"
#include "sync/syncengine.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/notecontrollerhost.h"
#include "tests/windows/statefixture.h"
#include "widgets/printing/noteprinter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/history/versionhistorydialog.h"

#include <ZentAccount/sharemembersdialog.h>

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using NotesTest::messageBox;
using NotesTest::NoteControllerHost;
using NotesTest::StateFixture;
using NotesTest::typeAtEnd;

/**
 * The note controller's answers to the header bar and the commands a window
 * binds to its menus: the meta line, read-only notes, copying, the to-do
 * setting, the trash question, snapshots, printing, sharing, export and the
 * version history. Each case has its own data directory and application
 * state; the controller sits in a bare host window.
 */
class TestNoteControllerCommands : public NotesTest::NoteControllerTestCase
{
    Q_OBJECT

private slots:
    void metaText_data();
    void metaText();
    void readOnlyNotes_data();
    void readOnlyNotes();
    void copyCommands();
    void copyHtmlOfNonDeltaBody();
    void includeInTodos();
    void trashAfterAsking_data();
    void trashAfterAsking();
    void trashQuestionShowsTitleAsPlainText();
    void saveSnapshotKeepsTheNoteAsItStands();
    void saveSnapshotThatCannotBeStoredIsSaid();
    void print_data();
    void print();
    void printWithoutANote();
};

// Each row gives the note's text and the word-count tail the meta line must end with: "word" is
// singular only for a count of one, so zero and three both take "words".
void TestNoteControllerCommands::metaText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wordsPart");
    // QString() makes a note with no text, which must still read " · 0 words" rather than dropping
    // the count.
    QTest::newRow("no words") << QString() << " · 0 words";
    QTest::newRow("one word") << QStringLiteral("Hello") << " · 1 word";
    QTest::newRow("several words") << QStringLiteral("Three little words") << " · 3 words";
}

void TestNoteControllerCommands::metaText()
{
    QFETCH(QString, text);
    QFETCH(QString, wordsPart);
    // The note is added to the store before the window opens, so the controller builds the meta
    // line from the stored note.
    const QString id = m_fixture->addNote(text);
    NoteControllerHost *window = open(id);
    // The expected date comes from the stored updatedAt through the same DateUtil formatting, so
    // the test does not depend on the clock or the locale's date style.
    const QString date = DateUtil::formatListDate(m_fixture->note(id).updatedAt);
    // For the "several words" row this gives "Updated <date> · 3 words".
    const QString expected = QStringLiteral("Updated ") + date + wordsPart;
    // The meta label has no known object name, so every label in the header bar is checked and one
    // exact match is enough.
    bool found = false;
    for (QLabel *label : window->headerBar()->findChildren<QLabel *>())
        found = found || label->text() == expected;
    // On failure the expected line is printed, which shows which word form was wrong.
    QVERIFY2(found, qPrintable(expected));
}

void TestNoteControllerCommands::readOnlyNotes_data()
{
    // A note is editable only when it is the user's own or is shared with the "edit" permission;
    // "view" and an empty permission on a shared note both make it read-only.
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("editable");
    QTest::newRow("own note") << false << QString() << true;
    QTest::newRow("shared with edit permission") << true << QStringLiteral("edit") << true;
    QTest::newRow("shared to read") << true << QStringLiteral("view") << false;
    QTest::newRow("shared without permission") << true << QString() << false;
}

void TestNoteControllerCommands::readOnlyNotes()
{
    QFETCH(bool, shared);
    QFETCH(QString, permission);
    QFETCH(bool, editable);
    const QString id = m_fixture->addNote(QStringLiteral("Family recipes"));
    // The sharing fields are written through the repository before the window opens, so the
    // controller sees them when it loads the note.
    Note note = m_fixture->note(id);
    note.isShared = shared;
    note.permission = permission;
    // A shared note gets an owner other than the user; an own note keeps an empty owner.
    note.ownerId = shared ? QStringLiteral("someone-else") : QString();
    QVERIFY(m_state->notes()->update(note));
    // Taken after the update, so the later body comparison is against what is actually stored.
    const Note before = m_fixture->note(id);

    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    // Read-only shows in three places: the editor refuses input, the formatting toolbar is hidden,
    // and the first push button found in the header bar is disabled.
    QCOMPARE(editor->isReadOnly(), !editable);
    QCOMPARE(window->findChild<EditorToolbar *>()->isVisible(), editable);
    QCOMPARE(window->headerBar()->findChild<QPushButton *>()->isEnabled(), editable);

    // Even a change pushed past the read-only editor is never stored.
    editor->textCursor().insertText(QStringLiteral("X"));
    // Both the explicit save and the close that follows would store changes if the note were
    // writable.
    window->controller()->save();
    window->close();
    // The stored body stays the same exactly when the note is read-only; an editable note takes
    // the inserted "X".
    QCOMPARE(m_fixture->note(id).body == before.body, !editable);
    // Saving an editable note leaves at least one snapshot, while a read-only note gets none.
    QCOMPARE(m_state->snapshots()->getByNoteId(id).isEmpty(), !editable);
}

void TestNoteControllerCommands::copyCommands()
{
    const QString id = m_fixture->addNote(QStringLiteral("Title"));
    NoteControllerHost *window = open(id);
    NoteEditor *editor = window->editor();
    NoteHeaderBar *header = window->headerBar();
    // Every copy command overwrites the one system clipboard, so each check reads it straight
    // after its own request.
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Within the pause after typing: the copies that read the stored body
    // save first, so they hold the new text too.
    typeAtEnd(editor, QStringLiteral(" **bold**"));
    // The typed asterisks are plain characters in the editor, so the plain-text copy keeps them
    // literally as "Title **bold**".
    emit header->copyAsPlainTextRequested();
    QCOMPARE(clipboard->text(), QStringLiteral("Title **bold**"));

    emit header->copyAsMarkdownRequested();
    // Only the start and the word are checked, since the exact Markdown form of the text is left
    // to the converter.
    QVERIFY2(clipboard->text().startsWith(QStringLiteral("Title ")), qPrintable(clipboard->text()));
    QVERIFY(clipboard->text().contains(QStringLiteral("bold")));
    // The stored body equals the editor's Delta, which shows that the copy saved the pending
    // typing first.
    QCOMPARE(m_fixture->note(id).body, editor->saveToDelta());

    emit header->copyAsHtmlRequested();
    const QMimeData *mime = clipboard->mimeData();
    // The HTML copy puts both forms on the clipboard: a full HTML document and a plain-text
    // fallback.
    QVERIFY(mime->hasHtml());
    QVERIFY(mime->hasText());
    QVERIFY(mime->html().startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(mime->html().contains(QStringLiteral("Title")));
    QVERIFY(mime->text().startsWith(QStringLiteral("Title ")));
}

void TestNoteControllerCommands::copyHtmlOfNonDeltaBody()
{
    // A body that is not a Delta array reaches the clipboard unchanged, as
    // both HTML and text.
    const QString id = m_fixture->addNote(QStringLiteral("x"));
    Note note = m_fixture->note(id);
    // The body is set directly to text that is not a Delta array, which the editor itself would
    // never store.
    note.body = QStringLiteral("plain old text");
    QVERIFY(m_state->notes()->update(note));
    NoteControllerHost *window = open(id);
    emit window->headerBar()->copyAsHtmlRequested();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // With no Delta to convert, the HTML and text forms are the same unchanged string.
    QCOMPARE(mime->html(), QStringLiteral("plain old text"));
    QCOMPARE(mime->text(), QStringLiteral("plain old text"));
}

void TestNoteControllerCommands::includeInTodos()
{
    const QString id = m_fixture->addNote(QStringLiteral("Chores"));
    // Starting from false means the first trigger must turn the setting on.
    QVERIFY(m_state->notes()->setIncludeInTodos(id, false));
    NoteControllerHost *window = open(id);
    QAction *include = nullptr;
    // The action is found by its menu text, which has to match exactly.
    for (QAction *action : window->headerBar()->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Include in To-Dos"))
            include = action;
    }
    QVERIFY(include);
    QVERIFY(!include->isChecked());
    // The spy is attached after the window opens, so loading the note adds no emissions to the
    // count.
    QSignalSpy changed(m_state, &AppState::notesChanged);
    // Two triggers toggle the setting on and then off, and the repository is checked after each
    // one.
    include->trigger();
    QVERIFY(m_state->notes()->includeInTodos(id));
    include->trigger();
    QVERIFY(!m_state->notes()->includeInTodos(id));
    // Each is announced as the window's own change of a setting kept on this device.
    QCOMPARE(changed.count(), 2);
    for (const QList<QVariant> &arguments : std::as_const(changed)) {
        // The first signal argument carries the StoreChange, and its localSettings must name only
        // this note.
        const auto change = arguments.at(0).value<StoreChange>();
        QCOMPARE(change.localSettings, QSet<QString>{id});
        // The controller recognises each of these changes as coming from itself.
        QVERIFY(window->controller()->isOwnChange(change));
    }
}

void TestNoteControllerCommands::trashAfterAsking_data()
{
    // Each row is the button the test clicks in the question box.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("No keeps the note") << QMessageBox::No;
    QTest::newRow("Yes has the window trash it") << QMessageBox::Yes;
}

void TestNoteControllerCommands::trashAfterAsking()
{
    QFETCH(QMessageBox::StandardButton, answer);
    const QString id = m_fixture->addNote(QStringLiteral("Receipt"));
    NoteControllerHost *window = open(id);
    // The controller only asks its window to trash the note; this spy counts those requests.
    QSignalSpy requested(window->controller(), &NoteController::trashRequested);

    QString question;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The driver's callback receives the modal question box, records its text and default button,
    // then clicks the row's answer, which ends the modal loop.
    ModalDriver driver([&](QWidget *dialog) {
        QMessageBox *box = messageBox(dialog);
        question = box->text();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(answer)->click();
    });
    // The question is raised by the header bar's delete signal, not by a direct controller call.
    emit window->headerBar()->deleteRequested();
    QVERIFY(driver.ran());
    QCOMPARE(question, QStringLiteral("Move \"Receipt\" to Trash?"));
    // No is the default button, so pressing Enter keeps the note.
    QCOMPARE(defaultButton, QMessageBox::No);

    // The window does the trashing, as it goes on its own way afterwards.
    QVERIFY(!m_fixture->note(id).isDeleted());
    // A request is emitted only for Yes, and the note is still not deleted by the controller in
    // either case.
    QCOMPARE(requested.count(), answer == QMessageBox::Yes ? 1 : 0);
    if (!requested.isEmpty())
        QCOMPARE(requested.at(0).at(0).toString(), id);
}

void TestNoteControllerCommands::trashQuestionShowsTitleAsPlainText()
{
    // A title is the user's text (or someone else's, when shared): markup in
    // it is shown, not rendered. No title at all reads "this note".
    const QString id = m_fixture->addNote(QStringLiteral("<b>Loud</b> & <i>clear</i>"));
    // A note added with no text has no title, which has its own wording in the question.
    const QString untitledId = m_fixture->addNote(QString());
    // A non-empty id confirms that the untitled note was created.
    QVERIFY(!untitledId.isEmpty());
    // Each note opens in its own window, so the question is raised twice.
    for (const QString &noteId : {id, untitledId}) {
        NoteControllerHost *window = open(noteId);
        QString question;
        // AutoText is the starting value, so a box that never set PlainText fails the check below.
        Qt::TextFormat format = Qt::AutoText;
        ModalDriver driver([&](QWidget *dialog) {
            QMessageBox *box = messageBox(dialog);
            question = box->text();
            format = box->textFormat();
            // Answering No leaves both notes in place for the rest of the case.
            box->button(QMessageBox::No)->click();
        });
        emit window->headerBar()->deleteRequested();
        QVERIFY(driver.ran());
        // With PlainText the tags and the ampersand are shown as typed instead of being rendered
        // as bold or italic text.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(question, noteId == id
                               ? QStringLiteral("Move \"<b>Loud</b> & <i>clear</i>\" to Trash?")
                               : QStringLiteral("Move \"this note\" to Trash?"));
    }
}

void TestNoteControllerCommands::saveSnapshotKeepsTheNoteAsItStands()
{
    // The version history's hint sends the user to Ctrl+S: it saves the note
    // and keeps it as a snapshot.
    const QString id = m_fixture->addNote(QStringLiteral("Keep"));
    NoteControllerHost *window = open(id);
    // The lambda calls the controller's Ctrl+S command directly, the same one the history hint
    // points to.
    const auto save = [window] {
        window->controller()->saveSnapshot();
    };
    // The stored version from before any save, used to tell whether a save wrote the note.
    const int version = m_fixture->note(id).version;

    // Unchanged: nothing written, the stored note kept.
    save();
    // The note had no changes, so saving it did not raise the version.
    QCOMPARE(m_fixture->note(id).version, version);
    QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    // Even an unchanged note gets one snapshot, stamped with the current version and stored body.
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().version, version);
    QCOMPARE(snapshots.first().body, m_fixture->note(id).body);
    // The status bar confirms the snapshot.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Snapshot saved"));

    // Typed within the pause: saved first, then kept under the new version.
    typeAtEnd(window->editor(), QStringLiteral(" this"));
    // The typing is still pending, so the command saves it first: the version goes up by one and
    // the title becomes "Keep this".
    save();
    const Note stored = m_fixture->note(id);
    QCOMPARE(stored.version, version + 1);
    QCOMPARE(stored.title(), QStringLiteral("Keep this"));
    snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 2);
    // first() holds the newest snapshot, stamped with the new version and the new body.
    QCOMPARE(snapshots.first().version, version + 1);
    QCOMPARE(snapshots.first().body, stored.body);

    // Closing without further edits keeps no other copy.
    const QString keptId = snapshots.first().id;
    // Closing after the snapshot, with no further edits, adds no close-time snapshot.
    window->close();
    snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 2);
    // The newest snapshot is still the one the command kept, not a replacement.
    QCOMPARE(snapshots.first().id, keptId);
}

void TestNoteControllerCommands::saveSnapshotThatCannotBeStoredIsSaid()
{
    const QString id = m_fixture->addNote(QStringLiteral("Keep"));
    NoteControllerHost *window = open(id);
    // This SQLite trigger aborts every insert into note_snapshots. It is created after the window
    // opens, so loading the note is not affected.
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON note_snapshots "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    window->controller()->saveSnapshot();
    // The failed insert leaves no snapshot behind, and the failure appears in the status bar
    // instead of as a dialog.
    QVERIFY(m_state->snapshots()->getByNoteId(id).isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("The snapshot could not be saved."));
}

void TestNoteControllerCommands::print_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    // documentName is the job name the printer must carry and the name used in the status message;
    // a note with no title prints as "Untitled".
    QTest::addColumn<QString>("documentName");
    QTest::newRow("printed") << QStringLiteral("Holiday") << "printed"
                             << QStringLiteral("Holiday plans");
    // An empty note gets no typing, since " plans" is only appended when there is a title to
    // extend.
    QTest::newRow("no title: Untitled") << QString() << "printed" << QStringLiteral("Untitled");
    QTest::newRow("cancelled: no message")
        << QStringLiteral("Holiday") << "cancelled" << QStringLiteral("Holiday plans");
    QTest::newRow("failed: reported, not printed")
        << QStringLiteral("Holiday") << "failed" << QStringLiteral("Holiday plans");
}

void TestNoteControllerCommands::print()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(QString, documentName);
    const QString id = m_fixture->addNote(text);
    NoteControllerHost *window = open(id);
    // Appending " plans" while the save pause is still running makes the title "Holiday plans".
    if (!text.isEmpty())
        typeAtEnd(window->editor(), QStringLiteral(" plans"));

    QTemporaryDir folder;
    // For the failed row the PDF goes into folders that do not exist, so writing the file fails.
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
    // The failure box, if one appears, is dismissed with Ok; ran() later shows whether it
    // appeared.
    ModalDriver failureBox([](QWidget *dialog) {
        qobject_cast<QMessageBox *>(dialog)->button(QMessageBox::Ok)->click();
    });

    emit window->headerBar()->printRequested();
    QCOMPARE(jobName, documentName);
    QCOMPARE(storedTitle, text.isEmpty() ? QString() : QStringLiteral("Holiday plans"));
    // Only a failed print shows a message box; cancelling is silent.
    QCOMPARE(failureBox.ran(), outcome == QStringLiteral("failed"));
    // The file exists only when printing completed.
    QCOMPARE(QFile::exists(path), outcome == QStringLiteral("printed"));
    // For example, "Printed Holiday plans"; cancelled and failed prints leave the status bar
    // empty.
    QCOMPARE(window->statusBar()->currentMessage(), outcome == QStringLiteral("printed")
                                                        ? QStringLiteral("Printed ") + documentName
                                                        : QString());
}

void TestNoteControllerCommands::printWithoutANote()
{
    // An empty id opens the window with no note loaded.
    NoteControllerHost *window = open(QString());
    bool asked = false;
    window->findChild<NotePrinter *>()->setPrintDialog([&](QPrinter *, QWidget *) {
        asked = true;
        return false;
    });
    window->controller()->print();
    // With no note, print returns before any dialog is shown.
    QVERIFY(!asked);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No note selected"));
    // Clearing the message makes the next check prove that preview set it again itself.
    window->statusBar()->clearMessage();
    // The preview opens no dialog either.
    window->controller()->preview();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No note selected"));
}

QTEST_MAIN(TestNoteControllerCommands)
#include "tst_notecontroller_commands.moc"
