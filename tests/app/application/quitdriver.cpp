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

#include "app/application/application.h"
#include "app/mainwindow/jobsbeforequit.h"
#include "app/mainwindow/mainwindow.h"
#include "services/archivejobs.h"
#include "storage/platform.h"
#include "tests/support/everytick.h"
#include "tests/support/heldwritelock.h"
#include "windows/import/importdialog.h"
#include "windows/notewindow/notewindows.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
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
    const bool quit = arguments.at(2) == QLatin1String("quit");
    const bool stop = arguments.at(3) == QLatin1String("stop");
    std::unique_ptr<NotesTest::HeldWriteLock> lock;

    QTimer::singleShot(0, &app, [&] {
        MainWindow *window = app.mainWindow();
        if (app.noteWindows()->openNew())
            say(QStringLiteral("note-window:") + app.noteWindows()->openIds().constFirst());
        else
            say(QStringLiteral("no note window"));
        lock = std::make_unique<NotesTest::HeldWriteLock>(Platform::databasePath());

        window->showImportWizard();
        auto *wizard = window->findChild<ImportDialog *>();
        wizard->next();
        everyTick(&app, [&archive] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return false;
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(archive);
            static_cast<QDialog *>(dialog)->accept();
            return true;
        });
        buttonTexted(wizard->page(ImportDialog::FilePage), QStringLiteral("Browse..."))->click();
        wizard->next();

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
