// SPDX-License-Identifier: MIT
#include "app/instance/runtimefolder.h"
#include "app/instance/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <unistd.h>

namespace {

// A permission set masked with these bits is empty exactly when only the owner has access.
const QFile::Permissions OthersAndGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

/// Restores an environment variable when the test case ends.
class SavedVariable
{
public:
    // m_was tells an unset variable from one set to an empty value, which m_value alone cannot.
    explicit SavedVariable(const char *name)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {}
    ~SavedVariable()
    {
        // An unset variable is unset again rather than set to empty.
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only string literals are passed in, so the pointer outlives the object.
    const char *m_name;
    bool m_was;
    QByteArray m_value;
};

/// The server names of the test cases: short, so that a long temporary folder still leaves
/// room for them in a socket address.
constexpr int ServerNameLength = 12;

/// A new folder in the temporary folder with a short name.
QString shortTemplate()
{
    // QTemporaryDir replaces the XXXXXX with random characters; the short name leaves room in the
    // socket path.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("si-XXXXXX"));
}

/// Removes an empty folder when it goes, unless it was there before.
class FolderMadeHere
{
public:
    // A path that already exists is dropped, so the destructor leaves a folder it did not make.
    explicit FolderMadeHere(QString path)
        : m_path(QFileInfo::exists(path) ? QString() : std::move(path))
    {}
    ~FolderMadeHere()
    {
        // rmdir only removes an empty folder, so a folder still holding a socket stays.
        if (!m_path.isEmpty())
            QDir().rmdir(m_path);
    }
    // Copying is deleted so two objects can never remove the same folder.
    FolderMadeHere(const FolderMadeHere &) = delete;
    FolderMadeHere &operator=(const FolderMadeHere &) = delete;

private:
    QString m_path;
};

/// The next line the helper prints, without its line end; empty after the time-out.
QByteArray nextLine(QProcess &process, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // The helper is polled in steps of 100 ms until a whole line is there or the time runs out.
    while (!process.canReadLine() && timer.elapsed() < timeoutMs)
        process.waitForReadyRead(100);
    // After the time-out readLine returns what is there or nothing, so the caller sees an empty
    // line.
    return process.readLine().trimmed();
}

} // namespace

// Each case runs with its own XDG_RUNTIME_DIR and XDG_CACHE_HOME, set in init() and restored in
// cleanup(), so cases cannot see each other's sockets.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstProcessBecomesTheRunningInstance();
    void laterInstanceHandsOverItsMessage_data();
    void laterInstanceHandsOverItsMessage();
    void silentPeerGivesOneEmptyMessage();
    void socketIsPrivateToTheUser();
    void unusableRuntimeFolderFallsBackToOurOwn_data();
    void unusableRuntimeFolderFallsBackToOurOwn();
    void ownFolderIsMadePrivate();
    void linkedOwnFolderIsRefused_data();
    void linkedOwnFolderIsRefused();
    void tooLongSocketPathMovesToAShortFolder_data();
    void tooLongSocketPathMovesToAShortFolder();
    void failureToListenIsLogged();

    void messageFromAnotherProcess_data();
    void messageFromAnotherProcess();
    void messageToAnotherProcess();
    void staleSocketOfAKilledProcessIsReplaced();

private:
    QString fallbackFolder() const
    {
        // This is where the cases expect the socket when the runtime folder cannot be used.
        return QDir(m_cache->path())
            .filePath(QString::fromLatin1(RuntimeFolder::FallbackFolderName));
    }

    /// A private folder in `parent` whose path is `length` bytes long.
    static QString folderOfLength(const QString &parent, int length)
    {
        // The name is the requested length less the parent's encoded bytes and one for the
        // separator: a 20-byte parent and a length of 200 give 179 'r' characters and a path of 20
        // + 1 + 179 = 200 bytes.
        const int nameLength = length - int(QFile::encodeName(parent).size()) - 1;
        const QString path = QDir(parent).filePath(QString(nameLength, QLatin1Char('r')));
        // The folder is made owner-only so it passes the privacy check; an empty return tells the
        // caller it could not be made.
        if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QString();
        return path;
    }

    QString shortFolderIn(const QString &parent) const
    {
        // The name ends in the effective user id, so the prefix and "1000" for user 1000.
        return QDir(parent).filePath(QString::fromLatin1(RuntimeFolder::ShortFolderPrefix) +
                                     QString::number(::geteuid()));
    }

    std::unique_ptr<SavedVariable> m_savedRuntime;
    std::unique_ptr<SavedVariable> m_savedCache;
    std::unique_ptr<QTemporaryDir> m_runtime; ///< the test case's XDG_RUNTIME_DIR (0700)
    std::unique_ptr<QTemporaryDir> m_cache;   ///< the test case's XDG_CACHE_HOME
    QString m_serverName;
};

void TestSingleInstance::init()
{
    // The variables are saved before init() changes them, so cleanup() can put them back.
    m_savedRuntime = std::make_unique<SavedVariable>("XDG_RUNTIME_DIR");
    m_savedCache = std::make_unique<SavedVariable>("XDG_CACHE_HOME");
    m_runtime = std::make_unique<QTemporaryDir>(shortTemplate());
    m_cache = std::make_unique<QTemporaryDir>(shortTemplate());
    QVERIFY(m_runtime->isValid());
    QVERIFY(m_cache->isValid());
    // The runtime folder must be owner-only; otherwise every case would test the fallback instead.
    QCOMPARE(QFileInfo(m_runtime->path()).permissions() & OthersAndGroup, QFile::Permissions());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    // "tst-" is four characters and the uuid's first eight hex digits make twelve, the length the
    // path-length rows subtract.
    m_serverName = QStringLiteral("tst-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QCOMPARE(m_serverName.size(), ServerNameLength);
}

void TestSingleInstance::cleanup()
{
    // The temporary folders and their contents go first, then the environment is put back.
    m_runtime.reset();
    m_cache.reset();
    m_savedRuntime.reset();
    m_savedCache.reset();
}

void TestSingleInstance::firstProcessBecomesTheRunningInstance()
{
    SingleInstance first(m_serverName);
    // Constructing the object does not listen; only tryStart() does.
    QVERIFY(!first.isListening());
    // tryStart() returning true means this object became the running instance.
    QVERIFY(first.tryStart(QStringLiteral("focus")));
    QVERIFY(first.isListening());
    // The socket is named after the server and sits directly in the runtime folder.
    QCOMPARE(first.socketPath(), QDir(m_runtime->path()).filePath(m_serverName));
    QVERIFY(QFileInfo::exists(first.socketPath()));
}

void TestSingleInstance::laterInstanceHandsOverItsMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("new note") << QStringLiteral("new-note");
    QTest::newRow("note with id") << QStringLiteral("note:3f2b8c1e-0d4a-4e9b-9c77-5a1f0e2d6b48");
    QTest::newRow("focus") << QStringLiteral("focus");
    QTest::newRow("non-ASCII text arrives unchanged")
        << QStringLiteral("note:Grüße \u65E5\u672C \U0001F600");
    // A null message is sent as no bytes and arrives as an empty string.
    QTest::newRow("empty message is no bytes, delivered as empty") << QString();
}

void TestSingleInstance::laterInstanceHandsOverItsMessage()
{
    QFETCH(QString, message);
    SingleInstance running(m_serverName);
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    SingleInstance later(m_serverName);
    // false means the message went to the running instance, and the later object does not listen
    // itself.
    QVERIFY(!later.tryStart(message));
    QVERIFY(!later.isListening());

    QTRY_COMPARE(received.count(), 1);
    // The message arrives unchanged, including the non-ASCII row.
    QCOMPARE(received.at(0).at(0).toString(), message);
    // The connection is finished after its message: it goes, and with it anything
    // more it could have said when it closes.
    QTRY_VERIFY(running.findChildren<QLocalSocket *>().isEmpty());
    // The count is checked again after the socket is gone, so closing added no second message.
    QCOMPARE(received.count(), 1);
}

void TestSingleInstance::silentPeerGivesOneEmptyMessage()
{
    SingleInstance running(m_serverName);
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    QLocalSocket peer;
    peer.connectToServer(running.socketPath());
    QVERIFY(peer.waitForConnected(1000));
    // Taken by the listener, then left without a word.
    QTRY_VERIFY(!running.findChildren<QLocalSocket *>().isEmpty());
    peer.disconnectFromServer();

    // A peer that leaves without writing still gives exactly one message, an empty one.
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QString());
    QTRY_VERIFY(running.findChildren<QLocalSocket *>().isEmpty());
    QCOMPARE(received.count(), 1);
}

void TestSingleInstance::socketIsPrivateToTheUser()
{
    SingleInstance running(m_serverName);
    // An empty launch message is enough here, since only where the socket lies is checked.
    QVERIFY(running.tryStart(QString()));
    const QFileInfo socket(running.socketPath());
    QVERIFY(socket.exists());
    // The socket lies in the runtime folder itself, not in a subfolder of it.
    QCOMPARE(socket.absolutePath(), QFileInfo(m_runtime->path()).absoluteFilePath());
    QCOMPARE(socket.permissions() & OthersAndGroup, QFile::Permissions());
    QVERIFY(RuntimeFolder::isPrivate(socket.absolutePath()));
}

void TestSingleInstance::unusableRuntimeFolderFallsBackToOurOwn_data()
{
    QTest::addColumn<QString>("runtime"); // "-" leaves the variable unset
    QTest::addColumn<bool>("openToOthers");
    QTest::newRow("not set") << QStringLiteral("-") << false;
    // The relative path is used as it stands, not joined to the test's runtime folder.
    QTest::newRow("relative path") << QStringLiteral("relative/run") << false;
    // This folder lies in the test's runtime folder but is never created.
    QTest::newRow("missing folder") << QStringLiteral("missing") << false;
    // The folder is made 0755, so group and others can read and enter it.
    QTest::newRow("folder open to others") << QStringLiteral("open") << true;
}

void TestSingleInstance::unusableRuntimeFolderFallsBackToOurOwn()
{
    QFETCH(QString, runtime);
    QFETCH(bool, openToOthers);
    if (runtime == QLatin1String("-")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        QString path = runtime;
        if (runtime != QLatin1String("relative/run"))
            path = QDir(m_runtime->path()).filePath(runtime);
        if (openToOthers) {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(QFile::setPermissions(
                path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
        // A warning is expected whenever the variable is set but unusable; an unset variable gives
        // none.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "XDG_RUNTIME_DIR .* is not a private")));
    }

    SingleInstance running(m_serverName);
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QVERIFY(running.isListening());
    const QFileInfo socket(running.socketPath());
    QCOMPARE(socket.absolutePath(), fallbackFolder());
    QCOMPARE(QFileInfo(fallbackFolder()).permissions() & OthersAndGroup, QFile::Permissions());
    // The fallback must not be a name in the shared temporary folder.
    QVERIFY(
        !socket.absoluteFilePath().startsWith(QDir::tempPath() + QLatin1Char('/') + m_serverName));

    // A later process finds the running one in the same place.
    QSignalSpy received(&running, &SingleInstance::messageReceived);
    SingleInstance later(m_serverName);
    // The later object checks the runtime folder again, so the same warning comes a second time.
    if (runtime != QLatin1String("-"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "XDG_RUNTIME_DIR .* is not a private")));
    QVERIFY(!later.tryStart(QStringLiteral("new-note")));
    QTRY_COMPARE(received.count(), 1);
}

void TestSingleInstance::ownFolderIsMadePrivate()
{
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(QDir().mkdir(fallbackFolder()));
    // The fallback exists beforehand with read and enter rights for others.
    QVERIFY(QFile::setPermissions(fallbackFolder(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));

    // Asking for the path takes the others' rights away from an existing fallback.
    QCOMPARE(RuntimeFolder::path(), fallbackFolder());
    QCOMPARE(QFileInfo(fallbackFolder()).permissions() & OthersAndGroup, QFile::Permissions());
}

void TestSingleInstance::linkedOwnFolderIsRefused_data()
{
    QTest::addColumn<bool>("shortFolder");
    QTest::newRow("own folder in the cache location") << false;
    // Someone else's link in the shared temporary folder must not lead the socket elsewhere.
    QTest::newRow("short folder in the temporary folder, for a long runtime path") << true;
}

void TestSingleInstance::linkedOwnFolderIsRefused()
{
    QFETCH(bool, shortFolder);
    // TMPDIR goes back to its value when the case ends.
    SavedVariable savedTemporary("TMPDIR");
    QTemporaryDir temporary(shortTemplate());
    QTemporaryDir elsewhere;
    QVERIFY(temporary.isValid() && elsewhere.isValid());
    if (shortFolder) {
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        // The short folder's name is a link to another folder before the instance starts.
        QVERIFY(QFile::link(elsewhere.path(), shortFolderIn(temporary.path())));
        // A 200-byte runtime path is too long for a socket, so the instance turns to the short
        // folder.
        const QString longFolder = folderOfLength(m_runtime->path(), 200);
        QVERIFY(!longFolder.isEmpty());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longFolder));
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
        // Here the fallback folder itself is the link.
        QVERIFY(QFile::link(elsewhere.path(), fallbackFolder()));
    }

    // Two warnings are expected: one for the refused folder, then one for the server that could
    // not start.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("is not a private folder")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^SingleInstance: failed to start server:")));
    SingleInstance running(m_serverName);
    // tryStart() still returns true, so the process runs as the only instance but without
    // listening.
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QVERIFY(!running.isListening());
    // Nothing was created through the link.
    QVERIFY(QDir(elsewhere.path())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));
}

void TestSingleInstance::tooLongSocketPathMovesToAShortFolder_data()
{
    QTest::addColumn<bool>("longRuntime"); // else no runtime folder and a long cache folder
    QTest::addColumn<int>("folderLength");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("longTemporary"); // the temporary folder too long for the socket
    const int limit = RuntimeFolder::maximumSocketPathLength();
    // With a limit L, a folder of L − 13 bytes plus the separator and the 12-byte name makes a
    // socket path of exactly L bytes.
    QTest::newRow("socket path at the limit stays")
        << true << limit - ServerNameLength - 1 << false << false;
    // One byte more in the folder makes L + 1, which moves the socket.
    QTest::newRow("socket path one byte too long")
        << true << limit - ServerNameLength << true << false;
    QTest::newRow("long runtime folder") << true << 200 << true << false;
    QTest::newRow("long cache folder, no runtime folder")
        << false << 200 - int(qstrlen(RuntimeFolder::FallbackFolderName)) - 1 << true << false;
    // With TMPDIR too long as well, the short folder is expected in
    // RuntimeFolder::SystemTemporaryFolder.
    QTest::newRow("long runtime and temporary folders") << true << 200 << true << true;
}

void TestSingleInstance::tooLongSocketPathMovesToAShortFolder()
{
    QFETCH(bool, longRuntime);
    QFETCH(int, folderLength);
    QFETCH(bool, moves);
    QFETCH(bool, longTemporary);
    SavedVariable savedTemporary("TMPDIR");
    QTemporaryDir temporary(shortTemplate());
    QVERIFY(temporary.isValid());
    QString shortParent = temporary.path();
    if (longTemporary) {
        const QString longTemporaryFolder = folderOfLength(temporary.path(), 200);
        QVERIFY(!longTemporaryFolder.isEmpty());
        qputenv("TMPDIR", QFile::encodeName(longTemporaryFolder));
        // The short folder's parent is expected in the system temporary folder, not in TMPDIR.
        shortParent = QString::fromLatin1(RuntimeFolder::SystemTemporaryFolder);
    } else {
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    }
    // Goes once the running instance below has closed its socket.
    const FolderMadeHere shortFolder(shortFolderIn(shortParent));

    const QString longFolder =
        folderOfLength(longRuntime ? m_runtime->path() : m_cache->path(), folderLength);
    QVERIFY(!longFolder.isEmpty());
    if (longRuntime) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longFolder));
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(longFolder));
    }

    SingleInstance running(m_serverName);
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QVERIFY(running.isListening());
    const QFileInfo socket(running.socketPath());
    // The limit is counted in encoded bytes, not in characters.
    QVERIFY(QFile::encodeName(socket.absoluteFilePath()).size() <=
            RuntimeFolder::maximumSocketPathLength());
    QCOMPARE(socket.absolutePath(), moves ? shortFolderIn(shortParent) : longFolder);
    QVERIFY(RuntimeFolder::isPrivate(socket.absolutePath(), false));
    QCOMPARE(QFileInfo(socket.absolutePath()).permissions() & OthersAndGroup, QFile::Permissions());

    // Later processes find the running one there, in this process and in another.
    QSignalSpy received(&running, &SingleInstance::messageReceived);
    SingleInstance later(m_serverName);
    QVERIFY(!later.tryStart(QStringLiteral("new-note")));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("new-note"));

    QProcess second;
    // QProcess passes this process's environment on by default, so the helper sees the same
    // changed variables.
    second.start(QStringLiteral(SINGLEINSTANCE_HELPER), {m_serverName, QStringLiteral("focus")});
    QVERIFY(second.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    // The helper only prints this line once the running instance took its message.
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("focus"));
}

void TestSingleInstance::failureToListenIsLogged()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^SingleInstance: failed to start server:")));
    // A server name inside a missing folder cannot be listened on; tryStart() still returns true.
    SingleInstance running(QStringLiteral("no-such-folder/instance"));
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QVERIFY(!running.isListening());
}

void TestSingleInstance::messageFromAnotherProcess_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("new note") << QStringLiteral("new-note");
    QTest::newRow("note with id") << QStringLiteral("note:3f2b8c1e-0d4a-4e9b-9c77-5a1f0e2d6b48");
    QTest::newRow("non-ASCII") << QStringLiteral("note:Grüße \u65E5\u672C");
}

void TestSingleInstance::messageFromAnotherProcess()
{
    QFETCH(QString, message);
    SingleInstance running(m_serverName);
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    QProcess second;
    second.start(QStringLiteral(SINGLEINSTANCE_HELPER), {m_serverName, message});
    QVERIFY(second.waitForStarted());
    // The second process leaves with 0 once its message is handed over.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // The helper exits with 0 only after printing "handed-over".
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("handed-over"));

    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), message);
}

void TestSingleInstance::messageToAnotherProcess()
{
    QProcess first;
    first.start(QStringLiteral(SINGLEINSTANCE_HELPER), {m_serverName, QStringLiteral("focus")});
    QVERIFY(first.waitForStarted());
    // Waiting for "listening" makes sure the helper's server is up before the second object
    // connects.
    QCOMPARE(nextLine(first), QByteArray("listening"));

    SingleInstance second(m_serverName);
    QVERIFY(!second.tryStart(QStringLiteral("note:abc \u00E9")));
    // The helper prints messages percent-encoded as UTF-8, so the expected line is encoded the
    // same way.
    QCOMPARE(nextLine(first),
             "message:" + QStringLiteral("note:abc \u00E9").toUtf8().toPercentEncoding());

    // Closing the running instance takes its socket with it.
    first.write("quit\n");
    QVERIFY(first.waitForFinished(10000));
    // The helper returns 10 when its event loop ended normally after "quit".
    QCOMPARE(first.exitCode(), 10);
    // second.socketPath() is the same path the helper listened on.
    QVERIFY(!QFileInfo::exists(second.socketPath()));
}

void TestSingleInstance::staleSocketOfAKilledProcessIsReplaced()
{
    QProcess crashed;
    crashed.start(QStringLiteral(SINGLEINSTANCE_HELPER), {m_serverName, QStringLiteral("focus")});
    QVERIFY(crashed.waitForStarted());
    QCOMPARE(nextLine(crashed), QByteArray("listening"));
    // A killed process cannot remove its socket, which leaves a stale file behind.
    crashed.kill();
    QVERIFY(crashed.waitForFinished(10000));

    SingleInstance running(m_serverName);
    QVERIFY(QFileInfo::exists(running.socketPath())); // left behind by the killed process
    // The leftover file does not make the new object hand over; it becomes the running instance
    // and listens.
    QVERIFY(running.tryStart(QStringLiteral("focus")));
    QVERIFY(running.isListening());

    QSignalSpy received(&running, &SingleInstance::messageReceived);
    SingleInstance later(m_serverName);
    QVERIFY(!later.tryStart(QStringLiteral("new-note")));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("new-note"));
}

// The cases need no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
