// SPDX-License-Identifier: MIT
// The main window's archive commands: File › Import opens the import wizard, and
// Backup Database and Restore Database run through their dialogs and report what
// the backup service did, never success when it did not succeed.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "tests/support/tarwriter.h"
#include "tests/support/zipwriter.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/import/importdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using NotesTest::MainWindowFixture;
using NotesTest::MessageBoxSeen;

namespace {

/// What a file dialog offered.
struct FileDialogSeen
{
    bool shown = false;
    QString title;
    // The text of the file name field when the dialog opened, which is the name the window
    // proposes.
    QString proposedName;
    QStringList filters;
};

/**
 * Answers the next file dialog with `path` (an empty path cancels it), after `then`
 * has set up whatever answers the dialogs that follow it.
 */
void answerFileDialog(const QString &path, FileDialogSeen *seen,
                      const std::function<void()> &then = {})
{
    // A failing QVERIFY inside the handler only leaves the lambda, yet it still marks the running
    // test as failed.
    NotesTest::onNextModal([path, seen, then](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(fileDialog);
        // Qt's widget-based file dialog names its file name field this way; typing the path there
        // and accepting is what a user would do.
        auto *nameField = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameField);
        if (seen) {
            seen->shown = true;
            seen->title = fileDialog->windowTitle();
            seen->proposedName = nameField->text();
            seen->filters = fileDialog->nameFilters();
        }
        // An empty path cancels, so `then` never runs and no later dialog gets an answer.
        if (path.isEmpty()) {
            fileDialog->reject();
            return;
        }
        // `then` runs before accept because accepting hands control back to the window, which may
        // open its next modal dialog at once; that dialog's handler has to be registered by then.
        if (then)
            then();
        nameField->setText(path);
        // QFileDialog does not make its accept override public, so the call goes through QDialog;
        // virtual dispatch still reaches the file dialog's accept, which takes the typed path.
        static_cast<QDialog *>(fileDialog)->accept();
    });
}

/// Answers the next message box with `button`, after `then` has set up the next answer.
void answerBox(int button, MessageBoxSeen *seen, const std::function<void()> &then = {})
{
    NotesTest::onNextModal([button, seen, then](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        // Unlike answerFileDialog, `seen` is written without a check, so every caller passes one.
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        // The box fits its title when it is at least as wide as PlainMessageBox computes for that
        // title.
        seen->titleFits = box->width() >= PlainMessageBox::widthForTitle(*box);
        if (then)
            then();
        // Clicking the standard button closes the box and returns that answer to the code that
        // opened it.
        box->button(QMessageBox::StandardButton(button))->click();
    });
}

/// A backup archive as the backup writes it: one notebook "Restored Trips" holding one note.
QByteArray backupWithOneNote(const QString &notebookId, const QString &noteId)
{
    const QString body = QStringLiteral(R"([{"insert":"Restored harbour walk\n"}])");
    NotesTest::ZipWriter zip;
    // The manifest's counts match the one notebook and one note added below; the restore test
    // shows that an archive without manifest.json is refused as no backup.
    zip.addFile(QStringLiteral("manifest.json"),
                QJsonDocument(QJsonObject{{"version", 1}, {"noteCount", 1}, {"notebookCount", 1}})
                    .toJson());
    // Each record sits in a file named after its id, notebooks under notebooks/ and notes under
    // notes/, and the note's notebookId ties it to the notebook.
    zip.addFile(QStringLiteral("notebooks/%1.json").arg(notebookId),
                QJsonDocument(QJsonObject{{"id", notebookId},
                                          {"name", "Restored Trips"},
                                          {"createdAt", "2025-05-01T10:00:00.000Z"},
                                          {"updatedAt", "2025-05-01T10:00:00.000Z"},
                                          {"version", 1}})
                    .toJson());
    zip.addFile(QStringLiteral("notes/%1.json").arg(noteId),
                QJsonDocument(QJsonObject{{"id", noteId},
                                          {"notebookId", notebookId},
                                          {"body", body},
                                          {"createdAt", "2025-05-02T10:00:00.000Z"},
                                          {"updatedAt", "2025-05-02T11:00:00.000Z"},
                                          {"modifiedAt", "2025-05-02T11:00:00.000Z"},
                                          {"version", 2}})
                    .toJson());
    return zip.bytes();
}

/**
 * Records, whenever the window's thread answers while backup or restore runs on the worker,
 * the status bar's busy text: the window says that work is going on, and stays responsive.
 */
class BusyWatcher : public QObject
{
public:
    explicit BusyWatcher(StatusBar *statusBar) : m_statusBar(statusBar)
    {
        // A zero interval fires the timer on each pass of the event loop, so labels are sampled
        // only while the window's thread keeps handling events; a thread blocked by the work would
        // record nothing.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QLabel *label : m_statusBar->findChildren<QLabel *>()) {
                // Busy texts are recognised by a trailing "..." on a visible label.
                if (label->isVisible() && label->text().endsWith(QLatin1String("...")))
                    seen << label->text();
            }
        });
        m_timer.start();
    }

    // In the order seen, with repeats, because the same text is recorded on every tick; the tests
    // read only its emptiness and its first entry.
    QStringList seen;

private:
    // Not owned; the watcher lives on a test's stack while the window and its status bar outlive
    // it.
    StatusBar *m_statusBar;
    QTimer m_timer;
};

} // namespace

class TestMainWindowArchives : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void importOpensTheWizard();
    void importedNotesReachTheLists();
    void backup_data();
    void backup();
    void backupThatLeftRecordsOutIsNoSuccess();
    void restore_data();
    void restore();

private:
    StatusBar *statusBar() const { return m_fixture->window()->findChild<StatusBar *>(); }
    // The transient message of the window's QStatusBar; empty when none is shown.
    QString statusMessage() const { return m_fixture->window()->statusBar()->currentMessage(); }

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestMainWindowArchives::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    // Starting empty means the store holds only the notes a test adds, which the "2 notes" backup
    // message and the import counts rely on.
    QVERIFY(m_fixture->startEmptyState());
    QVERIFY(m_fixture->showWindow());
    QApplication::setActiveWindow(m_fixture->window());
    m_files = std::make_unique<QTemporaryDir>();
}

void TestMainWindowArchives::cleanup()
{
    // The temporary files go before the fixture, the reverse of the order init made them in.
    m_files.reset();
    m_fixture.reset();
}

void TestMainWindowArchives::importOpensTheWizard()
{
    // Typing in a note: Ctrl+I stays italic there, Ctrl+Shift+I imports.
    const QString noteId = m_fixture->addNote({QStringLiteral("Draft")});
    // The window is rebuilt so that it opens on the new note and its editor has a document to type
    // into.
    m_fixture->destroyWindow();
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    QApplication::setActiveWindow(window);
    auto *editor = m_fixture->part<NoteEditor>("editor");
    editor->setFocus();
    // Focus arrives through the event loop, so the test waits for it before sending keys.
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(window->findChildren<ImportDialog *>().isEmpty());
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    const QList<ImportDialog *> wizards = window->findChildren<ImportDialog *>();
    QCOMPARE(wizards.size(), 1);
    // The QPointer becomes null once the wizard is deleted, which WA_DeleteOnClose schedules after
    // the cancel; QTRY_VERIFY waits for that deferred deletion.
    const QPointer<ImportDialog> wizard = wizards.first();
    // Shown without waiting, on its first page, gone once closed.
    QVERIFY(wizard->isVisible());
    // Since it is not modal, the test goes on without an onNextModal handler.
    QVERIFY(!wizard->isModal());
    QCOMPARE(wizard->currentId(), int(ImportDialog::FormatPage));
    QVERIFY(wizard->testAttribute(Qt::WA_DeleteOnClose));
    wizard->button(QWizard::CancelButton)->click();
    QTRY_VERIFY(!wizard);

    // Each Import... opens a wizard of its own, starting afresh.
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Import..."))->trigger();
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Import..."))->trigger();
    // Neither wizard was closed, so both are still children of the window when counted.
    QCOMPARE(window->findChildren<ImportDialog *>().size(), 2);
}

void TestMainWindowArchives::importedNotesReachTheLists()
{
    // A Joplin archive of one notebook with one note.
    const QString folder = QStringLiteral("%1").arg(0xF0, 32, 16, QLatin1Char('0'));
    const QString note = QStringLiteral("%1").arg(0xA1, 32, 16, QLatin1Char('0'));
    NotesTest::TarWriter archive;
    // f.md holds the notebook's title and id, and n.md holds the note, whose parent_id is the
    // folder's id.
    archive.addFile(QStringLiteral("f.md"),
                    QStringLiteral("Imported Travels\n\nid: %1\ntype_: 2").arg(folder).toUtf8());
    archive.addFile(
        QStringLiteral("n.md"),
        QStringLiteral("Ferry times\n\nLeaves at nine.\n\nid: %1\nparent_id: %2\ntype_: 1")
            .arg(note, folder)
            .toUtf8());
    const QString path = m_files->filePath(QStringLiteral("travels.jex"));
    QVERIFY(archive.write(path));

    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Import..."))->trigger();
    ImportDialog *wizard = m_fixture->window()->findChild<ImportDialog *>();
    QVERIFY(wizard);
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    // Leaving the format page comes first; the file dialog answer has to be registered before a
    // button of the file page opens that dialog.
    wizard->next();
    answerFileDialog(path, nullptr);
    // Every push button of the file page is clicked, so the one that opens the file chooser does;
    // the handler answers only the first dialog that opens.
    for (QPushButton *button : wizard->page(ImportDialog::FilePage)->findChildren<QPushButton *>())
        button->click();
    wizard->next();
    // The import runs until the wizard reaches its result page, waited for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);

    // The list and the sidebar follow the store's change signals.
    const QList<Note> notes = m_fixture->state()->notes()->getAll();
    // One note, because the state started empty and the archive held a single note.
    QCOMPARE(notes.size(), 1);
    // QTRY is needed because the list updates from the store's change signals through the event
    // loop, not at once.
    QTRY_COMPARE(m_fixture->listedIds(), QStringList{notes.first().id});
    const QList<Notebook> notebooks = m_fixture->state()->notebooks()->getAll();
    QCOMPARE(notebooks.size(), 1);
    QCOMPARE(notebooks.first().name, QStringLiteral("Imported Travels"));
    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    QStringList ids;
    for (int row = 0; row < sidebar->count(); ++row)
        ids << sidebar->item(row)->data(NotebookListWidget::NotebookIdRole).toString();
    QVERIFY(ids.contains(notebooks.first().id));
}

void TestMainWindowArchives::backup_data()
{
    QTest::addColumn<QString>("target"); // "new", "missing folder" or "" (cancelled)
    QTest::newRow("saved") << "new";
    QTest::newRow("folder that does not exist") << "missing folder";
    QTest::newRow("file dialog cancelled") << "";
}

void TestMainWindowArchives::backup()
{
    QFETCH(QString, target);
    m_fixture->addNote({QStringLiteral("Budget")});
    m_fixture->addNote({QStringLiteral("Report")});
    QString path;
    if (target == QLatin1String("new"))
        path = m_files->filePath(QStringLiteral("notes backup.zip"));
    else if (!target.isEmpty())
        path = m_files->filePath(QStringLiteral("<b>missing/backup.zip"));

    FileDialogSeen dialog;
    MessageBoxSeen warning;
    // The warning's handler is set up only when the file dialog is accepted, and the box appears
    // only if the backup fails.
    answerFileDialog(path, &dialog, [&warning] { answerBox(QMessageBox::Ok, &warning); });
    // The watcher starts before the trigger so it samples while the backup works.
    BusyWatcher busy(statusBar());
    // trigger returns once the file dialog is answered; the outcome comes later, which is why the
    // checks below use QTRY.
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Backup Database..."))->trigger();

    QVERIFY(dialog.shown);
    QCOMPARE(dialog.title, QStringLiteral("Save Backup"));
    // The proposed name comes from the window, unchanged by the test.
    QCOMPARE(dialog.proposedName, QStringLiteral("zentrio-notes-backup.zip"));
    QCOMPARE(dialog.filters, QStringList{QStringLiteral("ZIP Archive (*.zip)")});
    if (!target.isEmpty())
        QTRY_VERIFY(warning.shown || !statusMessage().isEmpty());
    // Nothing is left waiting.
    QVERIFY(!QGuiApplication::overrideCursor());
    // Once the work is over, no visible busy label is left.
    for (QLabel *label : statusBar()->findChildren<QLabel *>())
        QVERIFY2(!label->isVisible() || !label->text().endsWith(QLatin1String("...")),
                 qPrintable(label->text()));

    if (target.isEmpty()) {
        QVERIFY(busy.seen.isEmpty());
        QVERIFY(!warning.shown);
        QVERIFY(statusMessage().isEmpty());
        return;
    }
    // While the backup ran, the window said so.
    QVERIFY(!busy.seen.isEmpty());
    QCOMPARE(busy.seen.first(), QStringLiteral("Backing up notes..."));
    if (target == QLatin1String("new")) {
        QVERIFY(!warning.shown);
        // "2 notes" counts the two notes added above, the only ones stored because the state
        // started empty.
        QCOMPARE(statusMessage(), QStringLiteral("Backup saved: 2 notes"));
        QFile archive(path);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // A ZIP file starts with the two bytes "PK", so this checks that an archive was written.
        QCOMPARE(archive.read(2), QByteArray("PK"));
    } else {
        QVERIFY(warning.shown);
        QCOMPARE(warning.title, QStringLiteral("Backup Failed"));
        QVERIFY2(warning.text.startsWith(QLatin1String("Failed to save backup: ")),
                 qPrintable(warning.text));
        QCOMPARE(warning.format, Qt::PlainText);
        // A failed backup leaves neither a status message nor a file at the path.
        QVERIFY(statusMessage().isEmpty());
        QVERIFY(!QFile::exists(path));
    }
}

void TestMainWindowArchives::backupThatLeftRecordsOutIsNoSuccess()
{
    // A note whose id cannot be a file name (ids also come from the sync service).
    const QString kept = m_fixture->addNote({QStringLiteral("Kept")});
    Note odd = m_fixture->note(kept);
    // A copy of the kept note goes back in under an id with path parts, so two notes are stored
    // and only one of them can be written.
    odd.id = QStringLiteral("../../outside");
    QVERIFY(m_fixture->state()->notes()->insert(odd));

    const QString path = m_files->filePath(QStringLiteral("backup.zip"));
    MessageBoxSeen warning;
    answerFileDialog(path, nullptr, [&warning] { answerBox(QMessageBox::Ok, &warning); });
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Backup Database..."))->trigger();

    // The rest was saved, but the user is told what is missing, not that it was saved.
    QTRY_VERIFY(warning.shown);
    // The file exists because the records that could be written were saved.
    QVERIFY(QFile::exists(path));
    QCOMPARE(warning.title, QStringLiteral("Backup Failed"));
    // The count is 1, the one record whose id holds path parts.
    QCOMPARE(warning.text, QStringLiteral("1 records were left out of the backup: their ids "
                                          "cannot be used as file names"));
    QVERIFY(statusMessage().isEmpty());
}

void TestMainWindowArchives::restore_data()
{
    // Each row gives the kind of file, the answer to the confirmation and the expected outcome
    // box; the declined row expects no outcome, so its strings are empty.
    QTest::addColumn<QString>("archive"); // "backup", "other zip", "broken"
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("backup restored") << "backup" << int(QMessageBox::Yes) << "Restore Complete"
                                     << "Notebooks and notes restored: 2\n"
                                        "Notebooks and notes already stored, left as they were: 0\n"
                                        "Records and files that could not be restored: 0";
    QTest::newRow("restore declined") << "backup" << int(QMessageBox::No) << ""
                                      << "";
    QTest::newRow("ZIP archive that is no backup")
        << "other zip" << int(QMessageBox::Yes) << "Restore Failed"
        << "This file is not a backup made by Zentrio Notes: it holds no manifest.json.\n\n"
           "Nothing was restored.";
    QTest::newRow("file that is no ZIP archive")
        << "broken" << int(QMessageBox::Yes) << "Restore Failed"
        << "Failed to extract backup: this is not a ZIP archive\n\nNothing was restored.";
}

void TestMainWindowArchives::restore()
{
    QFETCH(QString, archive);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // A note is shown before the restore so the test can check that restoring does not move the
    // selection off it.
    const QString shown = m_fixture->addNote({QStringLiteral("Already here")});
    m_fixture->destroyWindow();
    QVERIFY(m_fixture->showWindow(shown));
    QApplication::setActiveWindow(m_fixture->window());

    // Fixed ids let the test find the restored notebook and note afterwards.
    const QString notebookId = QStringLiteral("6f1c2a9e-0000-4000-8000-00000000aa01");
    const QString noteId = QStringLiteral("6f1c2a9e-0000-4000-8000-00000000bb02");
    const QString path = m_files->filePath(QStringLiteral("backup.zip"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three kinds of file: a real backup, a ZIP archive without a manifest, and bytes that are no
    // ZIP archive at all.
    if (archive == QLatin1String("backup")) {
        file.write(backupWithOneNote(notebookId, noteId));
    } else if (archive == QLatin1String("other zip")) {
        NotesTest::ZipWriter zip;
        zip.addFile(QStringLiteral("photos/harbour.txt"), "not notes");
        file.write(zip.bytes());
    } else {
        file.write("not a ZIP archive");
    }
    file.close();

    FileDialogSeen dialog;
    MessageBoxSeen question;
    MessageBoxSeen outcome;
    // Three answers chain: the file dialog, then the confirmation, then the outcome box; each
    // handler is registered while the dialog before it is still open.
    answerFileDialog(path, &dialog, [&] {
        answerBox(answer, &question, [&] { answerBox(QMessageBox::Ok, &outcome); });
    });
    BusyWatcher busy(statusBar());
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Restore Database..."))
        ->trigger();

    QCOMPARE(dialog.title, QStringLiteral("Select Backup"));
    QCOMPARE(dialog.filters, QStringList{QStringLiteral("ZIP Archive (*.zip)")});
    QVERIFY(question.shown);
    QCOMPARE(question.title, QStringLiteral("Restore Backup"));
    QCOMPARE(question.text,
             QStringLiteral("Import notes from backup? Existing notes with the same ID will be "
                            "skipped."));
    // The outcome box appears only after a Yes, and after the restore finished on the worker, so
    // it is waited for.
    if (answer == QMessageBox::Yes)
        QTRY_VERIFY(outcome.shown);
    QVERIFY(!QGuiApplication::overrideCursor());
    if (answer != QMessageBox::Yes) {
        QVERIFY(!outcome.shown);
        QVERIFY(busy.seen.isEmpty());
        // Declining leaves the store without the backup's note and never shows the busy text.
        QVERIFY(!m_fixture->state()->notes()->getById(noteId));
        return;
    }
    QVERIFY(!busy.seen.isEmpty());
    QCOMPARE(busy.seen.first(), QStringLiteral("Restoring backup..."));
    QVERIFY(outcome.shown);
    QCOMPARE(outcome.title, title);
    QCOMPARE(outcome.text, text);
    QCOMPARE(outcome.format, Qt::PlainText);
    // Both boxes must be wide enough for their titles.
    QVERIFY(question.titleFits);
    QVERIFY(outcome.titleFits);

    if (archive == QLatin1String("backup")) {
        // The lists show what was restored; the note shown stays as it was.
        QTRY_COMPARE(m_fixture->listedIds().size(), 2);
        QVERIFY(m_fixture->listedIds().contains(noteId));
        auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
        QStringList ids;
        for (int row = 0; row < sidebar->count(); ++row)
            ids << sidebar->item(row)->data(NotebookListWidget::NotebookIdRole).toString();
        QVERIFY(ids.contains(notebookId));
        // The restore leaves the selection on the note that was shown before it.
        QCOMPARE(m_fixture->part<NoteListWidget>("noteList")->selectedNoteId(), shown);
    }
}

// QTEST_MAIN creates the application and runs each private slot as a test, with init and cleanup
// around every one and each _data row run once.
QTEST_MAIN(TestMainWindowArchives)
#include "tst_mainwindow_archives.moc"
