// SPDX-License-Identifier: MIT
// Leaving the program while an import runs, in a process of its own: the process ends
// normally with exit code 0, the store holds whole batches of the import and exactly as
// many notes as the message said, and the note window open at Quit reopens next time.
// And a signal that asks the program to end, while the user types or a job runs: the same
// clean end, with no question asked. Nothing of the program opens a file of the store
// beside SQLite meanwhile. So does a signal that comes while the program starts, and no
// further one cuts that end short; one that the program was started with ignored (nohup)
// stays ignored.

#include "tests/support/runtimedir.h"
#include "tests/support/storeopenwatch.h"
#include "tests/support/tarwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int ArchiveNotes = 1200;
constexpr int BatchSize = 500;
/// The notes of the import and the restore that a signal stops (as many as quit_driver's).
constexpr int SignalJobNotes = 10000;

/// The first column of the first row of a query on the store of a data directory; -1
/// when there is none.
QString queryText(const QString &dataDir, const QString &sql, const QVariantList &values = {})
{
    const QStringList databases =
        QDir(dataDir).entryList({QStringLiteral("zentrio_notes_*.db")}, QDir::Files);
    if (databases.isEmpty())
        return QStringLiteral("no store");
    QString text = QStringLiteral("no row");
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("quit-test"));
        db.setDatabaseName(QDir(dataDir).filePath(databases.first()));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (query.exec() && query.next())
                text = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("quit-test"));
    return text;
}

/// The folders of one run of the program: data and configuration in one, runtime apart.
struct ProgramFolders
{
    bool isValid() const { return root.isValid() && runtime.isValid(); }
    QString filePath(const QString &name) const { return root.filePath(name); }

    QTemporaryDir root;
    NotesTest::RuntimeDir runtime;
};

/**
 * Starts `program` with `arguments` in `process`, over the data, runtime and configuration
 * folders of `folders`, headless, with no keychain and no network. The signals that end it
 * reach it with their usual handling, as from a desktop's launcher, but for those in
 * `ignoredSignals`, which it starts with ignored (as nohup starts a program without SIGHUP).
 */
bool startProgram(QProcess *process, const QString &program, const ProgramFolders &folders,
                  const QStringList &arguments, const NotesTest::StoreOpenWatch *watch = nullptr,
                  const QList<int> &ignoredSignals = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTES_DATA_DIR"), folders.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folders.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No keychain, and no network: tokens in memory, every request refused at once.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
    if (watch)
        watch->watch(&environment);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setChildProcessModifier([ignoredSignals] {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            ::signal(signal, ignoredSignals.contains(signal) ? SIG_IGN : SIG_DFL);
    });
    process->start(program, arguments);
    return process->waitForStarted(10000);
}

/// startProgram() of quit_driver.
bool startDriver(QProcess *process, const ProgramFolders &folders, const QStringList &arguments,
                 const NotesTest::StoreOpenWatch *watch = nullptr)
{
    return startProgram(process, QStringLiteral(QUIT_DRIVER), folders, arguments, watch);
}

/// Reads lines of `process` until one starts with `prefix`: that line; a null string when
/// the process ended or a minute passed first.
QString lineStartingWith(QProcess *process, const QString &prefix)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        while (process->canReadLine()) {
            const QString line = QString::fromUtf8(process->readLine()).trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (process->state() == QProcess::NotRunning)
            return QString();
        process->waitForReadyRead(1000);
    }
    return QString();
}

/**
 * Sends signals to one process, by a handle of it that no later process with the same id can
 * take over: a test that signals a process while it ends signals nothing else.
 */
class ProcessHandle
{
public:
    explicit ProcessHandle(qint64 pid)
        : m_pid(pid), m_handle(int(::syscall(SYS_pidfd_open, pid_t(pid), 0)))
    {}
    ~ProcessHandle()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;

    bool isValid() const { return m_handle >= 0; }
    bool send(int signal) const
    {
        return ::syscall(SYS_pidfd_send_signal, m_handle, signal, nullptr, 0) == 0;
    }

    /// A line of the process's status ("SigIgn", "SigCgt": sets of signals), as a number.
    quint64 signalSet(const char *field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray prefix = QByteArray(field) + ':';
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed().toULongLong(nullptr, 16);
        }
        return 0;
    }

    /**
     * Stops the process (SIGSTOP) at the first look that finds Qt's platform plugin in it,
     * which Qt loads while the application object is made, long before the program has
     * built anything of its own: the first instant of its start. False when the process
     * ended first, or a minute passed.
     */
    bool stopWhileQtStarts() const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (!send(SIGSTOP))
                return false;
            char state = 0;
            while ((state = this->state()) != 'T' && state != 't') {
                if (state == 0 || state == 'Z' || waited.elapsed() >= 60000)
                    return false;
                QThread::usleep(100);
            }
            QFile maps(QStringLiteral("/proc/%1/maps").arg(m_pid));
            if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqoffscreen"))
                return true;
            send(SIGCONT);
            QThread::usleep(500);
        }
        return false;
    }

private:
    /// The letter of the process's state ('T': stopped, 'Z': ended); 0 when it is gone.
    char state() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
    }

    qint64 m_pid;
    int m_handle;
};

/// The bit of `signal` in a set of signals of the process's status.
constexpr quint64 bitOf(int signal)
{
    return quint64(1) << (signal - 1);
}

/// The program asked to say when its first screen is painted: then it runs, all started.
class ReportFirstPaint
{
public:
    ReportFirstPaint() { qputenv("NOTES_REPORT_FIRST_PAINT", "1"); }
    ~ReportFirstPaint() { qunsetenv("NOTES_REPORT_FIRST_PAINT"); }
};

/// A .jex archive of `count` notes, "Imported 1" and on, at `path`.
bool writeImportArchive(const QString &path, int count)
{
    NotesTest::TarWriter archive;
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        archive.addFile(id + QLatin1String(".md"),
                        QStringLiteral("Imported %1\n\nText\n\nid: %2\nparent_id: \ntype_: 1")
                            .arg(i)
                            .arg(id)
                            .toUtf8());
    }
    return archive.write(path);
}

} // namespace

class TestApplicationQuit : public QObject
{
    Q_OBJECT

private slots:
    void leavingDuringAnImportEndsCleanly_data();
    void leavingDuringAnImportEndsCleanly();
    // A signal that asks the program to end (a logout, a shutdown, Ctrl+C) ends it as Quit
    // does, without questions, and with exit code 0.
    void signalWhileTypingSavesTheText_data();
    void signalWhileTypingSavesTheText();
    void signalDuringAJobStopsIt_data();
    void signalDuringAJobStopsIt();
    void signalWhileTheDatabaseErrorIsShownEndsTheProgram();
    void signalWhileStartingEndsAsQuitDoes_data();
    void signalWhileStartingEndsAsQuitDoes();
    void furtherSignalsWhileEndingAreIgnored_data();
    void furtherSignalsWhileEndingAreIgnored();
    void signalStartedIgnoredStaysIgnored_data();
    void signalStartedIgnoredStaysIgnored();
};

void TestApplicationQuit::leavingDuringAnImportEndsCleanly_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Quit, stopping the import") << "quit"
                                               << "stop";
    QTest::newRow("Quit, waiting for the import") << "quit"
                                                  << "wait";
    QTest::newRow("main window closed, stopping the import") << "close"
                                                             << "stop";
}

void TestApplicationQuit::leavingDuringAnImportEndsCleanly()
{
    QFETCH(QString, way);
    QFETCH(QString, answer);
    ProgramFolders root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(QStringLiteral("notes.jex"));
    QVERIFY(writeImportArchive(path, ArchiveNotes));
    const QString dataDir = root.filePath(QStringLiteral("data"));
    QProcess process;
    QVERIFY(startDriver(&process, root, {path, way, answer}));
    const bool ended = process.waitForFinished(120000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    QVERIFY2(ended, qPrintable(output));
    // Ended by itself, normally: no crash, no abort.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(errors.right(3000)));
    QCOMPARE(process.exitCode(), 0);

    static const QRegularExpression outcomeLine(QStringLiteral("^outcome:(.*)$"),
                                                QRegularExpression::MultilineOption);
    const QString outcome = outcomeLine.match(output).captured(1);
    const int imported =
        queryText(dataDir, QStringLiteral("SELECT COUNT(*) FROM notes WHERE body LIKE "
                                          "'%Imported %'"))
            .toInt();
    if (answer == QLatin1String("stop")) {
        QVERIFY2(imported % BatchSize == 0 && imported < ArchiveNotes,
                 qPrintable(QString::number(imported)));
        QCOMPARE(outcome, QStringLiteral("Imported %L1 of %L2 notes; the import was stopped.")
                              .arg(imported)
                              .arg(ArchiveNotes));
    } else {
        QCOMPARE(imported, ArchiveNotes);
        QCOMPARE(outcome, QStringLiteral("Imported %L1 notes.").arg(ArchiveNotes));
    }
    // The store is whole, and the note window open at Quit reopens at the next start.
    QCOMPARE(queryText(dataDir, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    if (way == QLatin1String("quit")) {
        static const QRegularExpression windowLine(QStringLiteral("^note-window:(.*)$"),
                                                   QRegularExpression::MultilineOption);
        const QString noteId = windowLine.match(output).captured(1);
        QVERIFY(!noteId.isEmpty());
        QCOMPARE(queryText(dataDir, QStringLiteral("SELECT value FROM preferences WHERE key = "
                                                   "'restore_note_windows'")),
                 noteId);
    }
}

void TestApplicationQuit::signalWhileTypingSavesTheText_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestApplicationQuit::signalWhileTypingSavesTheText()
{
    QFETCH(int, signal);
    ProgramFolders root;
    QVERIFY(root.isValid());
    const NotesTest::StoreOpenWatch watch(QStringLiteral(STORE_OPEN_WATCH));
    QVERIFY(watch.isValid());
    QProcess process;
    QVERIFY(startDriver(&process, root,
                        {QStringLiteral("-"), QStringLiteral("signal"), QStringLiteral("typing")},
                        &watch));
    const QString typed = lineStartingWith(&process, QStringLiteral("typed:"));
    QVERIFY2(!typed.isNull(), qPrintable(QString::fromUtf8(process.readAllStandardError())));
    const QStringList noteIds = typed.mid(6).split(QLatin1Char(':'));
    QCOMPARE(noteIds.size(), 2);

    // The autosave is held off: only the end of the program can store the text.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit,
             qPrintable(QString::fromUtf8(process.readAllStandardError()).right(3000)));
    QCOMPARE(process.exitCode(), 0);

    const QString dataDir = root.filePath(QStringLiteral("data"));
    const QString bodyOf = QStringLiteral("SELECT body FROM notes WHERE id = ?");
    QVERIFY2(queryText(dataDir, bodyOf, {noteIds.at(0)})
                 .contains(QLatin1String("Typed in the main window")),
             qPrintable(queryText(dataDir, bodyOf, {noteIds.at(0)})));
    QVERIFY2(queryText(dataDir, bodyOf, {noteIds.at(1)})
                 .contains(QLatin1String("Typed in a note window")),
             qPrintable(queryText(dataDir, bodyOf, {noteIds.at(1)})));
    // Remembered as Quit remembers it: the note window reopens at the next start.
    QCOMPARE(queryText(dataDir, QStringLiteral("SELECT value FROM preferences WHERE key = ?"),
                       {QStringLiteral("restore_note_windows")}),
             noteIds.at(1));
    QCOMPARE(watch.openings(), QString());
}

void TestApplicationQuit::signalDuringAJobStopsIt_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("written");
    QTest::newRow("import") << "import"
                            << "notes.jex"
                            << "%Imported %";
    QTest::newRow("restore") << "restore"
                             << "backup.zip"
                             << "%Restored %";
    QTest::newRow("backup") << "backup"
                            << "backup.zip" << QString();
}

void TestApplicationQuit::signalDuringAJobStopsIt()
{
    QFETCH(QString, job);
    QFETCH(QString, file);
    QFETCH(QString, written);
    ProgramFolders root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(file);
    if (job == QLatin1String("import"))
        QVERIFY(writeImportArchive(path, SignalJobNotes));
    const NotesTest::StoreOpenWatch watch(QStringLiteral(STORE_OPEN_WATCH));
    QVERIFY(watch.isValid());
    QProcess process;
    QVERIFY(startDriver(&process, root, {path, QStringLiteral("signal"), job}, &watch));
    const QString noteWindow = lineStartingWith(&process, QStringLiteral("note-window:"));
    QVERIFY(!noteWindow.isNull());
    QVERIFY2(!lineStartingWith(&process, QStringLiteral("job-running")).isNull(),
             qPrintable(QString::fromUtf8(process.readAllStandardError()).right(3000)));

    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit,
             qPrintable(QString::fromUtf8(process.readAllStandardError()).right(3000)));
    QCOMPARE(process.exitCode(), 0);

    const QString dataDir = root.filePath(QStringLiteral("data"));
    QCOMPARE(queryText(dataDir, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    if (!written.isEmpty()) {
        // Stopped between batches: whole batches stored, the rest not. On a busy machine the
        // job may have stored its last batch before the window heard of its first one and
        // held it: then it ended before the signal, whole.
        const int stored =
            queryText(dataDir, QStringLiteral("SELECT COUNT(*) FROM notes WHERE body LIKE ?"),
                      {written})
                .toInt();
        QVERIFY2(stored > 0 && stored % BatchSize == 0 && stored <= SignalJobNotes,
                 qPrintable(QString::number(stored)));
    } else if (QFile::exists(path)) {
        // A backup that ended before the signal is whole: its ZIP directory ends it.
        QFile backup(path);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(backup.size() > 22 && backup.seek(backup.size() - 22));
        QCOMPARE(backup.read(4), QByteArray("PK\x05\x06"));
    }
    QCOMPARE(queryText(dataDir, QStringLiteral("SELECT value FROM preferences WHERE key = ?"),
                       {QStringLiteral("restore_note_windows")}),
             noteWindow.mid(12));
    QCOMPARE(watch.openings(), QString());
}

// The program that could not open its store waits for the user to close its message: a
// signal ends it there, with the exit code of that failure.
void TestApplicationQuit::signalWhileTheDatabaseErrorIsShownEndsTheProgram()
{
    ProgramFolders root;
    QVERIFY(root.isValid());
    // The client identifier cannot be read, so no store can be named.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("data/client_id"))));
    QProcess process;
    process.setReadChannel(QProcess::StandardError);
    QVERIFY(startProgram(&process, QStringLiteral(NOTES_BINARY), root, {}));
    QVERIFY(!lineStartingWith(&process, QStringLiteral("notes.storage: Failed to open database"))
                 .isNull());

    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
}

void TestApplicationQuit::signalWhileStartingEndsAsQuitDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("laterMs"); // after the first instant
    QTest::newRow("SIGTERM at the first instant") << int(SIGTERM) << 0;
    QTest::newRow("SIGINT at the first instant") << int(SIGINT) << 0;
    QTest::newRow("SIGHUP at the first instant") << int(SIGHUP) << 0;
    QTest::newRow("SIGTERM 50 ms later") << int(SIGTERM) << 50;
    QTest::newRow("SIGTERM 200 ms later") << int(SIGTERM) << 200;
    QTest::newRow("SIGTERM 400 ms later") << int(SIGTERM) << 400;
}

// A signal that comes while the program starts (a logout right after the login started it)
// ends it as Quit does, once it has started: exit code 0, the store whole.
void TestApplicationQuit::signalWhileStartingEndsAsQuitDoes()
{
    QFETCH(int, signal);
    QFETCH(int, laterMs);
    ProgramFolders root;
    QVERIFY(root.isValid());
    QProcess process;
    QVERIFY(startProgram(&process, QStringLiteral(NOTES_BINARY), root, {}));
    const ProcessHandle handle(process.processId());
    QVERIFY(handle.isValid());
    const auto ending = qScopeGuard([&process, &handle] {
        handle.send(SIGCONT);
        if (!process.waitForFinished(60000))
            process.kill();
    });

    QVERIFY(handle.stopWhileQtStarts());
    if (laterMs == 0) {
        // Waiting until the process goes on.
        QVERIFY(handle.send(signal));
        QVERIFY(handle.send(SIGCONT));
    } else {
        QVERIFY(handle.send(SIGCONT));
        QThread::msleep(ulong(laterMs));
        QVERIFY(handle.send(signal));
    }
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1; %2")
                            .arg(process.exitCode())
                            .arg(QString::fromUtf8(process.readAllStandardError()).right(3000))));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(
        queryText(root.filePath(QStringLiteral("data")), QStringLiteral("PRAGMA integrity_check")),
        QStringLiteral("ok"));
}

void TestApplicationQuit::furtherSignalsWhileEndingAreIgnored_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("further");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("repeated"); // every afterMs until the program has ended
    QTest::newRow("SIGTERM twice, 50 ms apart") << int(SIGTERM) << int(SIGTERM) << 50 << false;
    QTest::newRow("SIGTERM, then SIGINT 50 ms later") << int(SIGTERM) << int(SIGINT) << 50 << false;
    QTest::newRow("SIGTERM, then SIGHUP every millisecond until the end")
        << int(SIGTERM) << int(SIGHUP) << 1 << true;
}

// The end a signal began is not cut short by the signals that follow, however late they come
// while the program ends: exit code 0, the store whole.
void TestApplicationQuit::furtherSignalsWhileEndingAreIgnored()
{
    QFETCH(int, first);
    QFETCH(int, further);
    QFETCH(int, afterMs);
    QFETCH(bool, repeated);
    ProgramFolders root;
    QVERIFY(root.isValid());
    const ReportFirstPaint report;
    QProcess process;
    QVERIFY(startProgram(&process, QStringLiteral(NOTES_BINARY), root, {}));
    const ProcessHandle handle(process.processId());
    QVERIFY(handle.isValid());
    QVERIFY2(!lineStartingWith(&process, QStringLiteral("notes: first screen painted")).isNull(),
             qPrintable(QString::fromUtf8(process.readAllStandardError()).right(3000)));

    QVERIFY(handle.send(first));
    bool ended = process.waitForFinished(afterMs);
    QElapsedTimer sending;
    sending.start();
    while (!ended && sending.elapsed() < 60000) {
        handle.send(further);
        ended = process.waitForFinished(repeated ? afterMs : 60000);
    }
    QVERIFY(ended);
    QVERIFY2(process.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1").arg(process.exitCode())));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(
        queryText(root.filePath(QStringLiteral("data")), QStringLiteral("PRAGMA integrity_check")),
        QStringLiteral("ok"));
}

void TestApplicationQuit::signalStartedIgnoredStaysIgnored_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGHUP, started by nohup") << int(SIGHUP);
    QTest::newRow("SIGINT, started as a shell's background job") << int(SIGINT);
}

// Whoever started the program with a signal ignored asked for that: the signal does not end
// it (`nohup notes &` outlives its terminal), while the others still do.
void TestApplicationQuit::signalStartedIgnoredStaysIgnored()
{
    QFETCH(int, signal);
    ProgramFolders root;
    QVERIFY(root.isValid());
    const ReportFirstPaint report;
    QProcess process;
    QVERIFY(startProgram(&process, QStringLiteral(NOTES_BINARY), root, {}, nullptr, {signal}));
    const ProcessHandle handle(process.processId());
    QVERIFY(handle.isValid());
    const auto ending = qScopeGuard([&process] {
        if (!process.waitForFinished(0))
            process.kill();
        process.waitForFinished(10000);
    });
    QVERIFY(!lineStartingWith(&process, QStringLiteral("notes: first screen painted")).isNull());

    QVERIFY(handle.signalSet("SigIgn") & bitOf(signal));
    QVERIFY(!(handle.signalSet("SigCgt") & bitOf(signal)));
    QVERIFY(handle.signalSet("SigCgt") & bitOf(SIGTERM));
    QVERIFY(handle.send(signal));
    QVERIFY(!process.waitForFinished(1000));

    QVERIFY(handle.send(SIGTERM));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestApplicationQuit)
#include "tst_application_quit.moc"
