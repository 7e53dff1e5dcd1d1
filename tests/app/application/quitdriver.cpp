// SPDX-License-Identifier: MIT
// The program's application object in a process of its own, driven as a user would drive
// it: it opens a note in a window, imports an archive with File › Import, and leaves the
// program while the import runs.
//
//   quit_driver <archive> <quit|close> <stop|wait>
//
// "quit" chooses File › Quit; "close" closes the main window, then the windows left. The
// question about the running import is answered with Stop or Wait. Another connection
// holds the store until then, so that the import is sure to be running. It prints
// "note-window:<id>" and "outcome:<message>" and ends with the program's exit code.
//
//   quit_driver <archive> signal <import|restore|backup>
//
// Opens a note window, runs the job on <archive> (a .jex of 10,000 notes to import; a backup
// of 10,000 notes it writes first and then restores; the backup file to write) and prints
// "job-running" once it runs, for the test to send a signal that ends the program. The
// import and the restore store their first batch, then wait for another connection's lock
// until the program asks them to stop. It prints "note-window:<id>".
//
//   quit_driver - signal typing
//
// Shows a new note in the main window and another in a note window, types into both with
// their autosave held off, and prints "typed:<main window's note>:<note window's note>".
#include "app/application/application.h"
#include "app/mainwindow/jobsbeforequit.h"
#include "app/mainwindow/mainwindow.h"
#include "editor/noteeditor.h"
#include "services/archivejobs.h"
#include "services/backupservice.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "tests/support/everytick.h"
#include "tests/support/heldwritelock.h"
#include "windows/import/importdialog.h"
#include "windows/notewindow/notewindow.h"
#include "windows/notewindow/notewindows.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

using NotesTest::buttonTexted;
using NotesTest::everyTick;

namespace {

void say(const QString &line)
{
    static QTextStream out(stdout);
    out << line << Qt::endl;
}

QAction *quitItem(MainWindow *window)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *item : menu->menu()->actions()) {
            if (item->text() == QLatin1String("Quit"))
                return item;
        }
    }
    return nullptr;
}

/// The notes of the import and the restore that a signal stops: twenty batches.
constexpr int SignalJobNotes = 10000;

/// Fills the file dialog that the next step opens with `path` and accepts it.
void answerFileDialog(QObject *context, const QString &path)
{
    everyTick(context, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(dialog)->accept();
        return true;
    });
}

/// A backup at `path` of a store of its own with `count` notes, for a restore to bring in.
bool writeBackup(const QString &path, int count)
{
    QTemporaryDir folder;
    NoteStore store;
    if (!folder.isValid() ||
        !store.database()->open(folder.filePath(QStringLiteral("backed-up.db"))) ||
        !store.database()->runMigrations())
        return false;
    store.createRepositories();
    QList<Note> notes;
    for (int i = 1; i <= count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.body = QStringLiteral(R"([{"insert":"Restored %1\n"}])").arg(i);
        note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
        notes.append(note);
    }
    return !store.notes()->insertAll(notes).contains(false) &&
           BackupService::exportBackup(path, &store).imported == count;
}

/// Opens the import wizard of the main window on `archive`, and goes on to its progress page,
/// where the import starts.
void startImport(Application &app, const QString &archive)
{
    app.mainWindow()->showImportWizard();
    auto *wizard = app.mainWindow()->findChild<ImportDialog *>();
    wizard->next();
    answerFileDialog(&app, archive);
    buttonTexted(wizard->page(ImportDialog::FilePage), QStringLiteral("Browse..."))->click();
    wizard->next();
}

/// Types `text` into the editor of `window` that shows `noteId`, its autosave held off:
/// the text can be stored only as the program ends. False when no editor shows the note.
bool typeInto(QWidget *window, const QString &noteId, const QString &text)
{
    for (NoteEditor *editor : window->findChildren<NoteEditor *>()) {
        if (editor->noteId() != noteId)
            continue;
        if (auto *autosave = editor->findChild<QTimer *>(QStringLiteral("autosaveTimer")))
            autosave->setInterval(24 * 60 * 60 * 1000);
        editor->setFocus();
        QTest::keyClicks(editor, text);
        return editor->toPlainText().contains(text);
    }
    return false;
}

/// The signal modes: the job or the typing, then the test sends the signal.
void driveUntilSignal(Application &app, const QString &archive, const QString &what,
                      std::unique_ptr<NotesTest::HeldWriteLock> &lock)
{
    MainWindow *window = app.mainWindow();
    if (what == QLatin1String("typing")) {
        window->onNewNote();
        QString mainNote;
        for (NoteEditor *editor : window->findChildren<NoteEditor *>()) {
            if (!editor->noteId().isEmpty())
                mainNote = editor->noteId();
        }
        NoteWindow *noteWindow = app.noteWindows()->openNew();
        if (!noteWindow ||
            !typeInto(window, mainNote, QStringLiteral("Typed in the main window")) ||
            !typeInto(noteWindow, noteWindow->noteId(), QStringLiteral("Typed in a note window"))) {
            say(QStringLiteral("cannot type"));
            return;
        }
        say(QStringLiteral("typed:%1:%2").arg(mainNote, noteWindow->noteId()));
        return;
    }

    if (app.noteWindows()->openNew())
        say(QStringLiteral("note-window:") + app.noteWindows()->openIds().constFirst());
    if (what == QLatin1String("restore") && !writeBackup(archive, SignalJobNotes)) {
        say(QStringLiteral("cannot write the backup"));
        return;
    }
    // The import and the restore: once their first batch is stored, another connection takes
    // the write lock (after the batch being written), which holds the job at its next batch
    // until the program asks it to stop. A backup only reads: nothing holds it, and it may
    // end before the signal comes.
    if (what == QLatin1String("backup")) {
        everyTick(&app, [&app] {
            if (!app.jobs()->isBusy())
                return false;
            say(QStringLiteral("job-running"));
            return true;
        });
    } else {
        QObject::connect(app.state()->notes(), &NoteRepository::changed, &app, [&app, &lock] {
            if (lock || !app.jobs()->isBusy())
                return;
            lock = std::make_unique<NotesTest::HeldWriteLock>(Platform::databasePath());
            say(lock->isHeld() ? QStringLiteral("job-running")
                               : QStringLiteral("the lock could not be taken"));
            everyTick(&app, [&app, &lock] {
                for (ArchiveWorker *worker : app.jobs()->running()) {
                    if (worker->isStopping()) {
                        lock->release();
                        return true;
                    }
                }
                return false;
            });
            // A job may end before the next tick: asked to stop, or done before the lock was
            // taken, since its batches are announced after they are stored. The program then
            // writes its preferences, which the lock must not hold up; it goes on only once
            // the job's end has been handled, this included.
            for (ArchiveWorker *worker : app.jobs()->running()) {
                QObject::connect(worker, &ArchiveWorker::finished, &app, [&lock] {
                    if (lock)
                        lock->release();
                });
            }
        });
    }
    if (what == QLatin1String("import")) {
        startImport(app, archive);
    } else if (what == QLatin1String("restore")) {
        answerFileDialog(&app, archive);
        everyTick(&app, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return false;
            box->button(QMessageBox::Yes)->click();
            return true;
        });
        window->restoreDatabase();
    } else {
        answerFileDialog(&app, archive);
        window->backupDatabase();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        say(QStringLiteral("usage: quit_driver <archive> <quit|close> <stop|wait>"));
        return 2;
    }
    const QString archive = arguments.at(1);
    std::unique_ptr<NotesTest::HeldWriteLock> lock;
    if (arguments.at(2) == QLatin1String("signal")) {
        const QString what = arguments.at(3);
        QTimer::singleShot(0, &app, [&] { driveUntilSignal(app, archive, what, lock); });
        return app.run();
    }
    const bool quit = arguments.at(2) == QLatin1String("quit");
    const bool stop = arguments.at(3) == QLatin1String("stop");

    QTimer::singleShot(0, &app, [&] {
        MainWindow *window = app.mainWindow();
        if (app.noteWindows()->openNew())
            say(QStringLiteral("note-window:") + app.noteWindows()->openIds().constFirst());
        else
            say(QStringLiteral("no note window"));
        lock = std::make_unique<NotesTest::HeldWriteLock>(Platform::databasePath());

        startImport(app, archive);

        // Once the import runs: the way out, and its dialogs answered.
        everyTick(&app, [&, window, quit, stop] {
            if (!app.jobs()->isBusy())
                return false;
            auto stage = std::make_shared<int>(0);
            everyTick(&app, [&, stage, stop, quit] {
                QWidget *modal = QApplication::activeModalWidget();
                if (!modal || !modal->isVisible())
                    return false;
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (*stage == 0 && box) {
                    *stage = 1;
                    const QString verb = quit ? QStringLiteral("Quit") : QStringLiteral("Close");
                    buttonTexted(
                        box,
                        (stop ? QStringLiteral("Stop and ") : QStringLiteral("Wait and ")) + verb)
                        ->click();
                    return false;
                }
                if (*stage == 1 &&
                    modal->objectName() == QLatin1String(JobsBeforeQuit::WaitDialogName)) {
                    lock->release();
                    return false;
                }
                if (*stage == 1 && box) {
                    lock->release();
                    say(QStringLiteral("outcome:") + box->text());
                    box->button(QMessageBox::Ok)->click();
                    return true;
                }
                return false;
            });
            if (quit) {
                quitItem(window)->trigger();
            } else if (window->close()) {
                // The user closes the windows left: the wizard and the note window.
                QApplication::closeAllWindows();
            }
            return true;
        });
    });
    return app.run();
}
