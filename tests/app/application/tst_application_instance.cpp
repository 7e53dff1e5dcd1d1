// SPDX-License-Identifier: MIT
// One running notes per user, with the real program in two processes: a second launch
// hands its message to the first and ends; the socket lives in the user's runtime folder.

#include "tests/support/runtimedir.h"
#include "tests/support/temporarydatadir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString ServerName = QStringLiteral("zentrio-notes-instance");

/// The first column of the first row of a query on the database of a data directory;
/// -1 when there is no database yet or no row.
int queryInt(const QString &dataDir, const QString &sql)
{
    const QStringList databases =
        QDir(dataDir).entryList({QStringLiteral("zentrio_notes_*.db")}, QDir::Files);
    if (databases.isEmpty())
        return -1;
    int count = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("instance-test"));
        db.setDatabaseName(QDir(dataDir).filePath(databases.first()));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("instance-test"));
    return count;
}

/// The number of notes outside the trash; -1 without a database.
int storedNotes(const QString &dataDir)
{
    return queryInt(dataDir, QStringLiteral("SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL"));
}

/// Whether start-up got past the welcome notes, which come last before the main window.
bool startedUp(const QString &dataDir)
{
    return queryInt(dataDir, QStringLiteral("SELECT COUNT(*) FROM preferences "
                                            "WHERE key = 'has_seen_welcome'")) == 1;
}

} // namespace

class TestApplicationInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondLaunchHandsOverItsMessage();
    void newNoteMessageOpensANoteInTheFirst();
    void otherRuntimeFolderIsAnotherInstance();

private:
    /// Starts notes on a data directory and runtime folder; the process is owned here.
    QProcess *launch(const QString &dataDir, const QString &runtimeDir,
                     const QStringList &arguments = {});
    /// Launches the first instance and waits until it listens.
    bool launchFirst();
    void stop(QProcess *process);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<NotesTest::RuntimeDir> m_runtime;
    std::unique_ptr<NotesTest::RuntimeDir> m_otherRuntime; ///< another session's, when made
    QString m_runtimeDir;
    QString m_firstDataDir;
    QList<QProcess *> m_processes;
    QProcess *m_first = nullptr;
};

void TestApplicationInstance::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // A private runtime folder, as the session gives one.
    m_runtime = std::make_unique<NotesTest::RuntimeDir>();
    QVERIFY(m_runtime->isValid());
    m_runtimeDir = m_runtime->path();
    m_firstDataDir = m_root->filePath(QStringLiteral("first"));
}

void TestApplicationInstance::cleanup()
{
    for (QProcess *process : std::as_const(m_processes))
        stop(process);
    qDeleteAll(m_processes);
    m_processes.clear();
    m_first = nullptr;
    m_otherRuntime.reset();
    m_runtime.reset();
    m_root.reset();
}

QProcess *TestApplicationInstance::launch(const QString &dataDir, const QString &runtimeDir,
                                          const QStringList &arguments)
{
    auto *process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTES_DATA_DIR"), dataDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       m_root->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No keychain: the program keeps its tokens in memory for the run.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(NOTES_BINARY), arguments);
    m_processes << process;
    return process;
}

bool TestApplicationInstance::launchFirst()
{
    m_first = launch(m_firstDataDir, m_runtimeDir);
    if (!m_first->waitForStarted(5000))
        return false;
    // Listening once its socket exists, and ready once its start-up is through.
    const QString socket = QDir(m_runtimeDir).filePath(ServerName);
    return QTest::qWaitFor(
               [this, &socket] { return QFileInfo::exists(socket) && startedUp(m_firstDataDir); },
               15000) &&
           m_first->state() == QProcess::Running;
}

void TestApplicationInstance::stop(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

void TestApplicationInstance::secondLaunchHandsOverItsMessage()
{
    QVERIFY(launchFirst());
    // The socket is in the runtime folder, for this user only.
    const QFileInfo socket(QDir(m_runtimeDir).filePath(ServerName));
    QVERIFY(socket.exists());
    QVERIFY(!(socket.permissions() &
              (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));

    // The second process ends at once with 0, before it opens any store of its own.
    const QString secondDataDir = m_root->filePath(QStringLiteral("second"));
    QProcess *second = launch(secondDataDir, m_runtimeDir);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(storedNotes(secondDataDir), -1);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestApplicationInstance::newNoteMessageOpensANoteInTheFirst()
{
    QVERIFY(launchFirst());
    const int before = storedNotes(m_firstDataDir);
    QVERIFY(before >= 0);

    QProcess *second = launch(m_root->filePath(QStringLiteral("second")), m_runtimeDir,
                              {QStringLiteral("--new-note")});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    // The first process made the new note (and opened its window).
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(m_firstDataDir), before + 1, 10000);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestApplicationInstance::otherRuntimeFolderIsAnotherInstance()
{
    QVERIFY(launchFirst());
    // Another user's session (another runtime folder) does not reach this instance.
    m_otherRuntime = std::make_unique<NotesTest::RuntimeDir>();
    QVERIFY(m_otherRuntime->isValid());
    const QString otherRuntime = m_otherRuntime->path();
    const QString otherData = m_root->filePath(QStringLiteral("other"));
    QProcess *other = launch(otherData, otherRuntime);
    QVERIFY(!other->waitForFinished(3000));
    QCOMPARE(other->state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(otherRuntime).filePath(ServerName)), 10000);
}

QTEST_GUILESS_MAIN(TestApplicationInstance)
#include "tst_application_instance.moc"
