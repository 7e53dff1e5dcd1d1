// SPDX-License-Identifier: MIT
// Quitting and closing the main window while an import, a restore or a backup runs: the
// user chooses to stop it or wait for it, the store keeps whole batches, a message says
// what was done, what reopens at the next start is stored, and the windows close in a
// fixed order, a window that stays open cancelling the quit.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "app/mainwindow/jobsbeforequit.h"
#include "editor/noteeditor.h"
#include "services/archivejobs.h"
#include "services/importwriter.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "tests/support/everytick.h"
#include "tests/support/heldwritelock.h"
#include "tests/support/tarwriter.h"
#include "tests/support/zipwriter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/unsavededits.h"
#include "windows/import/importdialog.h"
#include "windows/notewindow/notewindow.h"
#include "windows/notewindow/notewindows.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>

using NotesTest::HeldWriteLock;
using NotesTest::MainWindowFixture;

namespace {

constexpr int ArchiveNotes = 1200;
/// The answering of the questions gives up after a minute of 10 ms ticks.
constexpr int GiveUpTicks = 6000;

/// Answers the next file dialog with `path`, after `then` has set up the next answer.
void answerFileDialog(const QString &path, const std::function<void()> &then = {})
{
    NotesTest::onNextModal([path, then](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(fileDialog);
        if (then)
            then();
        fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(fileDialog)->accept();
    });
}

/// What the user saw of the jobs on the way out.
struct WayOut
{
    QString question;
    /// What the question says stopping keeps.
    QString choices;
    bool waited = false;
    /// What the window that waits for the jobs says.
    QString waiting;
    QString outcome;
    bool done = false;
};

/**
 * Drives the dialogs of the way out: answers the question with `answer`, lets the jobs go on
 * (`release`) once they are stopped or waited for, and reads the message saying what they
 * did.
 */
void driveWayOut(const QString &answer, const std::function<void()> &release, WayOut *seen)
{
    auto stage = std::make_shared<int>(0);
    NotesTest::everyTick(
        QCoreApplication::instance(),
        [=] {
            auto *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return false;
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (*stage == 0 && box) {
                seen->question = box->windowTitle() + QLatin1Char('|') + box->text();
                seen->choices = box->informativeText();
                *stage = 1;
                if (QPushButton *button = NotesTest::buttonTexted(box, answer))
                    button->click();
                else
                    box->reject();
                return answer == QLatin1String("Cancel");
            }
            if (*stage == 1 &&
                modal->objectName() == QLatin1String(JobsBeforeQuit::WaitDialogName)) {
                if (!seen->waited) {
                    seen->waited = true;
                    seen->waiting = modal->findChild<QLabel *>(QStringLiteral("jobsLabel"))->text();
                }
                if (release)
                    release();
                return false;
            }
            if (*stage == 1 && box) {
                // A job stopped before it reached the store has ended without the wait.
                if (release)
                    release();
                seen->outcome = box->text();
                seen->done = true;
                box->button(QMessageBox::Ok)->click();
                return true;
            }
            return false;
        },
        GiveUpTicks);
}

/// Runs the event loop, as the program does, until something asks it to end: true when
/// that happened within a minute.
bool runUntilQuit()
{
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(60000);
    return QCoreApplication::exec() == 0;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

} // namespace

class TestMainWindowQuitJobs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initTestCase();
    void leavingDuringAJob_data();
    void leavingDuringAJob();
    void questionFollowsTheJobAndGoesWhenItEnds();
    void goingOnWorkingKeepsTheJobAndTheProgram();
    void windowThatStaysOpenCancelsTheQuit();

private:
    /// Starts the job through the window's commands, the way the user does; an import or
    /// restore of `notes` notes.
    void startJob(const QString &job, int notes = ArchiveNotes);
    int storedNotes() const;

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_files;
    QString m_openNoteId;
};

void TestMainWindowQuitJobs::initTestCase()
{
    // Counts are written in the locale's form: "1,200" in English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestMainWindowQuitJobs::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startEmptyState());
    m_files = std::make_unique<QTemporaryDir>();
    m_openNoteId = m_fixture->addNote({QStringLiteral("Open beside")});
    QVERIFY(m_fixture->showWindow());
    QVERIFY(m_fixture->noteWindows()->open(m_openNoteId));
}

void TestMainWindowQuitJobs::cleanup()
{
    m_fixture.reset();
    m_files.reset();
}

int TestMainWindowQuitJobs::storedNotes() const
{
    return int(m_fixture->state()->notes()->getAll().size());
}

void TestMainWindowQuitJobs::startJob(const QString &job, int notes)
{
    if (job == QLatin1String("import")) {
        NotesTest::TarWriter archive;
        // A notebook that holds no note: a stopped import removes it again.
        const QString notebook = QStringLiteral("%1").arg(0, 32, 16, QLatin1Char('e'));
        archive.addFile(notebook + QLatin1String(".md"),
                        QStringLiteral("Empty\n\nid: %1\ntype_: 2").arg(notebook).toUtf8());
        for (int i = 1; i <= notes; ++i) {
            const QString id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
            archive.addFile(id + QLatin1String(".md"),
                            QStringLiteral("Note %1\n\nText\n\nid: %2\nparent_id: \ntype_: 1")
                                .arg(i)
                                .arg(id)
                                .toUtf8());
        }
        const QString path = m_files->filePath(QStringLiteral("notes.jex"));
        QVERIFY(archive.write(path));
        m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Import..."))->trigger();
        auto *wizard = m_fixture->window()->findChild<ImportDialog *>();
        QVERIFY(wizard);
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        wizard->next();
        answerFileDialog(path);
        NotesTest::buttonTexted(wizard->page(ImportDialog::FilePage), QStringLiteral("Browse..."))
            ->click();
        wizard->next();
    } else if (job == QLatin1String("restore")) {
        NotesTest::ZipWriter archive;
        archive.addFile(
            QStringLiteral("manifest.json"),
            json({{QStringLiteral("version"), 1}, {QStringLiteral("noteCount"), notes}}));
        for (int i = 0; i < notes; ++i) {
            const QString id = UuidGenerator::create();
            archive.addFile(
                QStringLiteral("notes/%1.json").arg(id),
                json({{QStringLiteral("id"), id},
                      {QStringLiteral("notebookId"), QString()},
                      {QStringLiteral("body"),
                       MainWindowFixture::bodyOf({QStringLiteral("Restored %1").arg(i)})},
                      {QStringLiteral("createdAt"), "2025-05-01T09:30:15.250Z"},
                      {QStringLiteral("updatedAt"), "2025-05-01T09:30:15.250Z"},
                      {QStringLiteral("modifiedAt"), "2025-05-01T09:30:15.250Z"},
                      {QStringLiteral("version"), 1}}));
        }
        const QString path = m_files->filePath(QStringLiteral("backup.zip"));
        QVERIFY(archive.write(path));
        answerFileDialog(path, [] { NotesTest::answerNextMessageBox(QMessageBox::Yes); });
        m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Restore Database..."))
            ->trigger();
    } else {
        // Enough notes that the backup takes a moment.
        QList<Note> notes;
        for (int i = 0; i < ArchiveNotes; ++i) {
            Note note;
            note.id = UuidGenerator::create();
            note.body = MainWindowFixture::bodyOf({QStringLiteral("Kept %1").arg(i)});
            note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
            notes.append(note);
        }
        Database *database = m_fixture->state()->notes()->database();
        QVERIFY(database->transaction());
        QVERIFY(!m_fixture->state()->notes()->insertAll(notes).contains(false));
        QVERIFY(database->commit());
        answerFileDialog(m_files->filePath(QStringLiteral("backup.zip")));
        m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Backup Database..."))
            ->trigger();
    }
    QTRY_VERIFY(m_fixture->jobs()->isBusy());
}

void TestMainWindowQuitJobs::leavingDuringAJob_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("quit"); // the menu's Quit; else the window is closed
    // The report at which the job is held once its first batch is stored; 0: held by another
    // program's lock on the store, at its first batch.
    QTest::addColumn<int>("heldAt");
    QTest::addColumn<QString>("waiting"); // the last line of the window that waits; empty: any
    // The store refuses to remove notebooks: a stopped import's empty one stays, and is said.
    QTest::addColumn<bool>("removalRefused");
    QTest::newRow("import stopped, Quit") << "import" << true << true << 0 << QString() << false;
    QTest::newRow("import waited for, Quit")
        << "import" << false << true << 0 << QString() << false;
    QTest::newRow("import stopped, window closed")
        << "import" << true << false << 0 << QString() << false;
    QTest::newRow("restore stopped, Quit") << "restore" << true << true << 0 << QString() << false;
    QTest::newRow("restore waited for, window closed")
        << "restore" << false << false << 0 << QString() << false;
    QTest::newRow("backup stopped, Quit") << "backup" << true << true << 0 << QString() << false;
    QTest::newRow("backup waited for, window closed")
        << "backup" << false << false << 0 << QString() << false;
    // The notes gathered for the next batch are dropped: the window says what is kept.
    QTest::newRow("import stopped gathering its second batch, Quit")
        << "import" << true << true << ImportWriter::BatchSize + 1
        << "Stopping after the batch being stored; 500 notes are stored so far." << false;
    QTest::newRow("restore stopped before its second batch, window closed")
        << "restore" << true << false << ImportWriter::BatchSize
        << "Stopping after the batch being stored; 500 notebooks and notes are restored so far."
        << false;
    QTest::newRow("import stopped, its empty notebook not removable, Quit")
        << "import" << true << true << ImportWriter::BatchSize + 1 << QString() << true;
}

void TestMainWindowQuitJobs::leavingDuringAJob()
{
    QFETCH(QString, job);
    QFETCH(bool, stop);
    QFETCH(bool, quit);
    QFETCH(int, heldAt);
    QFETCH(QString, waiting);
    QFETCH(bool, removalRefused);
    const int before = storedNotes();
    if (removalRefused) {
        QVERIFY(QSqlQuery(m_fixture->state()->notes()->database()->db())
                    .exec(QStringLiteral("CREATE TRIGGER refuse_removal BEFORE UPDATE OF "
                                         "deleted_at ON notebooks WHEN NEW.deleted_at IS NOT "
                                         "NULL BEGIN SELECT RAISE(ABORT, 'no removal'); END")));
    }
    // Another program holds the store: an import or restore cannot get past its first
    // batch before the user has answered.
    auto lock = std::make_unique<HeldWriteLock>(Platform::databasePath());
    QVERIFY(lock->isHeld());
    if (job == QLatin1String("backup"))
        lock->release();
    startJob(job);
    if (QTest::currentTestFailed())
        return;
    std::function<void()> release = [&lock] {
        lock->release();
    };
    // Or held at a report once its first batch is stored: the job waits there until the way
    // out lets it go on.
    auto heldJob = std::make_shared<QSemaphore>();
    if (heldAt > 0) {
        ArchiveWorker *worker = m_fixture->jobs()->running().value(0);
        QVERIFY(worker);
        connect(
            worker, &ArchiveWorker::progress, worker,
            [heldAt, heldJob](int current) {
                if (current == heldAt)
                    heldJob->tryAcquire(1, 60000);
            },
            Qt::DirectConnection);
        lock->release();
        QTRY_COMPARE_WITH_TIMEOUT(worker->lastProgress().current, heldAt, 60000);
        release = [heldJob] {
            heldJob->release();
        };
    }
    // Whatever happens, the job is let go before the test ends.
    const auto letGo = qScopeGuard([heldJob] { heldJob->release(); });

    WayOut seen;
    const QString verb = quit ? QStringLiteral("Quit") : QStringLiteral("Close");
    driveWayOut((stop ? QStringLiteral("Stop and ") : QStringLiteral("Wait and ")) + verb, release,
                &seen);
    if (quit) {
        QTimer::singleShot(0, this, [this] {
            m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Quit"))->trigger();
        });
        QVERIFY(runUntilQuit());
    } else {
        QVERIFY(m_fixture->window()->close());
    }

    // Asked first, in the words of the way out.
    QVERIFY2(seen.question.startsWith(verb + QLatin1String(" Zentrio Notes|")),
             qPrintable(seen.question));
    // A stopped backup keeps nothing, and the question does not promise otherwise.
    QCOMPARE(seen.choices,
             job == QLatin1String("backup")
                 ? QStringLiteral("Stop it now, saving no backup, or wait until it is done.")
                 : QStringLiteral("Stop it now, keeping what is already stored, or wait until "
                                  "it is done."));
    QVERIFY(seen.done);
    if (!waiting.isEmpty()) {
        QVERIFY(seen.waited);
        QCOMPARE(seen.waiting.split(QLatin1Char('\n')).constLast(), waiting);
    }
    QVERIFY(!m_fixture->jobs()->isBusy());
    QVERIFY(!m_fixture->window()->isVisible());

    const int added = storedNotes() - before;
    if (heldAt > 0)
        QCOMPARE(added, ImportWriter::BatchSize);
    QString expected;
    if (job == QLatin1String("import")) {
        if (stop) {
            // Whole batches only, as many as the message says.
            QVERIFY2(added % ImportWriter::BatchSize == 0 && added < ArchiveNotes,
                     qPrintable(QString::number(added)));
            expected = QStringLiteral("Imported %L1 of %L2 notes; the import was stopped.")
                           .arg(added)
                           .arg(ArchiveNotes);
        } else {
            QCOMPARE(added, ArchiveNotes);
            expected = QStringLiteral("Imported %L1 notes.").arg(ArchiveNotes);
        }
    } else if (job == QLatin1String("restore")) {
        if (stop) {
            QVERIFY2(added % ImportWriter::BatchSize == 0 && added < ArchiveNotes,
                     qPrintable(QString::number(added)));
            expected = QStringLiteral("Restored %L1 notebooks and notes; the restore was stopped. "
                                      "Restoring the same backup again brings in the rest.")
                           .arg(added);
        } else {
            QCOMPARE(added, ArchiveNotes);
            expected = QStringLiteral("Restored %L1 notebooks and notes.").arg(ArchiveNotes);
        }
    } else {
        const bool saved = QFile::exists(m_files->filePath(QStringLiteral("backup.zip")));
        // A backup may be done before the stop reaches it; either way the message says
        // what happened.
        QVERIFY(saved || stop);
        expected = saved ? QStringLiteral("Backup saved: %L1 notes").arg(storedNotes())
                         : QStringLiteral("The backup was stopped; no backup was saved.");
    }
    if (removalRefused) {
        expected += QStringLiteral("\nThe import was stopped, and an empty notebook it had made "
                                   "could not be removed: no removal");
    }
    QVERIFY2(seen.outcome.startsWith(expected) &&
                 (removalRefused || seen.outcome.size() == expected.size()),
             qPrintable(seen.outcome));

    // What reopens at the next start was stored, after the job had let go of the store.
    PreferencesRepository *preferences = m_fixture->state()->preferences();
    if (quit) {
        QCOMPARE(preferences->get(QStringLiteral("restore_note_windows"), QString()), m_openNoteId);
        QCOMPARE(preferences->get(QStringLiteral("restore_todos_window"), QString()),
                 QStringLiteral("0"));
        QVERIFY(m_fixture->noteWindows()->openIds().isEmpty());
    }
}

// The question asked on the way out follows the import's progress while it is open, and
// once the import has ended without an answer it goes, and the way out goes on: the
// message says what the import did, and the program ends.
void TestMainWindowQuitJobs::questionFollowsTheJobAndGoesWhenItEnds()
{
    // Enough notes that the import takes a while once it may write.
    constexpr int Notes = 5000;
    const int before = storedNotes();
    auto lock = std::make_unique<HeldWriteLock>(Platform::databasePath());
    QVERIFY(lock->isHeld());
    startJob(QStringLiteral("import"), Notes);
    if (QTest::currentTestFailed())
        return;

    QStringList questions; // each text the question showed, in order
    bool questionAnswered = false;
    QString outcome;
    NotesTest::everyTick(
        QCoreApplication::instance(),
        [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return false;
            if (box->windowTitle() == QLatin1String("Quit Zentrio Notes") &&
                box->icon() == QMessageBox::Warning) {
                if (questions.isEmpty() || questions.constLast() != box->text())
                    questions << box->text();
                // Let the import go on, and leave the question to itself.
                lock->release();
                return false;
            }
            questionAnswered = box->icon() != QMessageBox::Information;
            outcome = box->text();
            box->button(QMessageBox::Ok)->click();
            return true;
        },
        GiveUpTicks);
    QTimer::singleShot(0, this, [this] {
        m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("Quit"))->trigger();
    });
    QVERIFY(runUntilQuit());

    QVERIFY(!questionAnswered);
    QVERIFY2(questions.size() >= 2, qPrintable(questions.join(QLatin1Char('|'))));
    const QRegularExpression progress(
        QStringLiteral("^An import is running(: note \\d{1,3}(,\\d{3})? of 5,000)?\\.$"));
    for (const QString &question : std::as_const(questions))
        QVERIFY2(progress.match(question).hasMatch(), qPrintable(question));
    QCOMPARE(outcome, QStringLiteral("Imported 5,000 notes."));
    QCOMPARE(storedNotes() - before, Notes);
    QVERIFY(!m_fixture->jobs()->isBusy());
    QVERIFY(!m_fixture->window()->isVisible());
}

void TestMainWindowQuitJobs::goingOnWorkingKeepsTheJobAndTheProgram()
{
    const int before = storedNotes();
    HeldWriteLock lock(Platform::databasePath());
    QVERIFY(lock.isHeld());
    startJob(QStringLiteral("import"));
    WayOut seen;
    driveWayOut(QStringLiteral("Cancel"), {}, &seen);
    m_fixture->window()->onQuit();

    QVERIFY(!seen.question.isEmpty());
    // Nothing closed, nothing stored for the next start, the import goes on.
    QVERIFY(m_fixture->window()->isVisible());
    QCOMPARE(m_fixture->noteWindows()->openIds(), QStringList{m_openNoteId});
    QVERIFY(m_fixture->jobs()->isBusy());
    lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->jobs()->isBusy(), 60000);
    QCOMPARE(storedNotes() - before, ArchiveNotes);
    QVERIFY(!seen.done);
    QCOMPARE(m_fixture->state()->preferences()->get(QStringLiteral("restore_note_windows"),
                                                    QStringLiteral("none")),
             QStringLiteral("none"));
}

void TestMainWindowQuitJobs::windowThatStaysOpenCancelsTheQuit()
{
    // Three note windows; the second holds typing the store refuses and that cannot be kept
    // for the next start, and the user keeps it open. The first closes, then the quit stops
    // there: the rest and the main window stay, and the main window says why.
    const QString second = m_fixture->addNote({QStringLiteral("Second")});
    const QString third = m_fixture->addNote({QStringLiteral("Third")});
    NoteWindows *windows = m_fixture->noteWindows();
    QVERIFY(windows->open(second));
    QVERIFY(windows->open(third));
    QCOMPARE(windows->openIds(), QStringList({m_openNoteId, second, third}));

    QFile blocker(UnsavedEdits::folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Database otherProgram;
    QVERIFY(otherProgram.open(Platform::databasePath()));
    QVERIFY(QSqlQuery(otherProgram.db())
                .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON notes "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    NoteWindow *refusing = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<NoteWindow *>(widget);
        if (window && window->windowTitle().startsWith(QLatin1String("Second")))
            refusing = window;
    }
    QVERIFY(refusing);
    auto *editor = refusing->findChild<NoteEditor *>();
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral(" typed"));

    QStringList closedInOrder;
    QObject listening; // goes before the list it writes to
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<NoteWindow *>(widget)) {
            connect(window, &NoteWindow::windowClosed, &listening,
                    [&closedInOrder](const QString &id) { closedInOrder << id; });
        }
    }
    NotesTest::MessageBoxSeen unsaved;
    NotesTest::answerNextMessageBox(QMessageBox::Cancel, &unsaved);
    m_fixture->window()->onQuit();

    QCOMPARE(unsaved.title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(closedInOrder, QStringList{m_openNoteId});
    QCOMPARE(windows->openIds(), QStringList({second, third}));
    QVERIFY(refusing->isVisible());
    QVERIFY(m_fixture->window()->isVisible());
    bool said = false;
    for (const QLabel *label : m_fixture->window()->statusBar()->findChildren<QLabel *>()) {
        said = said || label->text() ==
                           QStringLiteral("Quit was cancelled: a note window keeps changes that "
                                          "could not be saved.");
    }
    QVERIFY(said || m_fixture->window()->statusBar()->currentMessage() ==
                        QStringLiteral("Quit was cancelled: a note window keeps changes that "
                                       "could not be saved."));
    QVERIFY(QSqlQuery(otherProgram.db()).exec(QStringLiteral("DROP TRIGGER refuse")));
}

QTEST_MAIN(TestMainWindowQuitJobs)
#include "tst_mainwindow_quitjobs.moc"
