// SPDX-License-Identifier: MIT
// The application object in-process: its identity, the launch message, the start-up
// sequence (command-line windows, the main window, restored windows, What's New, the
// delayed update check), a database that cannot be opened, and launch messages.
//
// The test's application object is the program's own, so main() is written out.

#include "app/application/application.h"

#include "tests/app/application/applicationfixture.h"

#include "app/instance/singleinstance.h"
#include "app/mainwindow/mainwindow.h"
#include "document/editortheme.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/support/temporarydatadir.h"
#include "windows/common/unsavededits.h"
#include "windows/notewindow/notewindows.h"

#include <ZentAccount/client.h>
#include <ZentUpdate/client.h>
#include <ZentUpdate/releasenotesfetcher.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <unistd.h>

using namespace ApplicationTest;

namespace {

/// Closes the next message box, recording its title and text.
void closeNextMessageBox(QString *title, QString *text)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, title, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->deleteLater();
        timer->stop();
        *title = box->windowTitle();
        *text = box->text();
        box->accept();
    });
    timer->start();
}

/// What a store holds, read without writing: its schema version, tables, notes and
/// preferences, one line each.
QStringList storeContent(const QString &path)
{
    const QString name = QStringLiteral("store-content");
    QStringList content;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            for (const char *sql :
                 {"SELECT version FROM schema_version",
                  "SELECT type || ' ' || name FROM sqlite_master ORDER BY type, name",
                  "SELECT id || ' ' || version || ' ' || body FROM notes ORDER BY id",
                  "SELECT key || '=' || value FROM preferences ORDER BY key"}) {
                if (!query.exec(QLatin1String(sql)))
                    content << QStringLiteral("failed: %1").arg(QLatin1String(sql));
                while (query.next())
                    content << query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return content;
}

/// Makes a file read-only for this process, also when it runs as root (for whom permissions
/// do not count): undone when the object goes.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path) : m_path(path)
    {
        if (geteuid() == 0) {
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {"+i", m_path}) == 0;
            m_readOnly = m_immutable;
        } else {
            m_readOnly = QFile::setPermissions(
                m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {"-i", m_path});
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool isReadOnly() const { return m_readOnly; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_readOnly = false;
};

} // namespace

class TestApplication : public ApplicationFixture
{
    Q_OBJECT

private slots:
    void identity();
    void windowIconIsCheap();
    void embeddedFamilyEverywhere();
    void libraryConfigurations();
    void launchMessage_data();
    void launchMessage();
    void startUp_data();
    void startUp();
    void databaseThatCannotBeOpened();
    void databaseThatMustNotBeWritten_data();
    void databaseThatMustNotBeWritten();
    void launchMessages_data();
    void launchMessages();
    void laterLaunchReachesTheRunningInstance();
    void updateCheckRunsAfterAPause();
    void screenshot();

private:
    /// start(), which must refuse the store: the "Database Error" box, exit code 1, no window.
    void startRefusingTheStore();
};

void TestApplication::startRefusingTheStore()
{
    QString title;
    QString text;
    closeNextMessageBox(&title, &text);
    int exitCode = -1;
    QVERIFY(!app()->start(exitCode));
    QCOMPARE(exitCode, 1);
    QCOMPARE(title, QStringLiteral("Database Error"));
    QCOMPARE(text, QStringLiteral("Failed to initialize the database.\n\nData directory: %1\n\n"
                                  "Please check file permissions and try again.")
                       .arg(Platform::dataDir()));
    QVERIFY(!app()->mainWindow());
}

void TestApplication::identity()
{
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Zentrio"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("zentrio.com"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Notes"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.2"));
    QCOMPARE(Application::version(), QStringLiteral("1.0.2"));
    QVERIFY(!QApplication::windowIcon().isNull());
    const QStringList families = QFontDatabase::families();
    for (const char *family : {"IBM Plex Sans", "IBM Plex Mono"})
        QVERIFY2(families.contains(QLatin1String(family)), family);
    // Nothing draws with the icon font: loading it would only make every start slower.
    for (int id = 0; id < 32; ++id)
        QVERIFY(
            !QFontDatabase::applicationFontFamilies(id).contains(QLatin1String("Material Icons")));
}

namespace {

/// The image format plugins in the process when the application object had been made.
QStringList imagePluginsAfterConstruction;

QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/"))
            plugins.append(QString::fromUtf8(line.mid(line.indexOf('/'))));
    }
    plugins.removeDuplicates();
    return plugins;
}

} // namespace

// The window icon is a PNG read as one: nothing asks every image plugin what the file is, so
// none of them loads before the window shows. Its sizes are those a window manager shows.
void TestApplication::windowIconIsCheap()
{
    QVERIFY2(imagePluginsAfterConstruction.isEmpty(),
             qPrintable(imagePluginsAfterConstruction.join(QLatin1Char(' '))));
    QVERIFY(!QApplication::windowIcon().isNull());
    // Sizes a window manager shows: each window made sends them to the X server, pixel by
    // pixel, before it can show.
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)));
    for (const QSize &size : sizes)
        QVERIFY2(size.width() <= 128 && size.height() <= 128,
                 qPrintable(QString::number(size.width())));
}

void TestApplication::embeddedFamilyEverywhere()
{
    // The family the text is drawn in, after the font database matched the request.
    const auto drawnIn = [](const QFont &font) {
        return QFontInfo(font).family();
    };
    const QString sans = QStringLiteral("IBM Plex Sans");
    QCOMPARE(drawnIn(QApplication::font()), sans);
    QMenu menu;
    QMessageBox box;
    QDialog dialog;
    for (QWidget *widget : std::initializer_list<QWidget *>{&menu, &box, &dialog})
        QCOMPARE(drawnIn(widget->font()), sans);
    QCOMPARE(drawnIn(EditorTheme::bodyFont()), sans);
    QCOMPARE(drawnIn(EditorTheme::headerCharFormat(1).font()), sans);
    QCOMPARE(drawnIn(EditorTheme::paragraphCharFormat().font()), sans);
    QCOMPARE(drawnIn(EditorTheme::monospaceFont(14)), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(drawnIn(EditorTheme::inlineCodeCharFormat().font()), QStringLiteral("IBM Plex Mono"));
}

void TestApplication::libraryConfigurations()
{
    const ZentUpdate::Config update = Application::updateConfig();
    QCOMPARE(update.appId, QStringLiteral("notes"));
    QCOMPARE(update.channel, QStringLiteral("stable"));
    QCOMPARE(update.manifestBaseUrl,
             QUrl(QStringLiteral("https://releases.zentrio.com/notes/stable/")));
    QCOMPARE(update.currentVersion, QStringLiteral("1.0.2"));

    const ZentFeedback::Config feedback = Application::feedbackConfig();
    QCOMPARE(feedback.tags, QStringLiteral("notes"));
    QCOMPARE(feedback.url, QUrl(QStringLiteral("https://feedback.zentrio.com")));
    QVERIFY(feedback.url.path().isEmpty());
}

void TestApplication::launchMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "focus";
    QTest::newRow("--new-note") << QStringList{"--new-note"} << "new-note";
    QTest::newRow("--note with an id") << QStringList{"--note", "abc-1"} << "note:abc-1";
    QTest::newRow("--note last: no option") << QStringList{"--note"} << "focus";
    QTest::newRow("both: a new note, the id ignored")
        << QStringList{"--note", "abc-1", "--new-note"} << "new-note";
    QTest::newRow("the first --note with a following argument, taken as it is")
        << QStringList{"x", "--note", "--note", "y"} << "note:--note";
    QTest::newRow("options are case-sensitive") << QStringList{"--NEW-NOTE"} << "focus";
    QTest::newRow("an id in other scripts") << QStringList{"--note", "ñø-笔记"} << "note:ñø-笔记";
}

void TestApplication::launchMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    app()->commandLine = QStringList{QStringLiteral("notes")} + arguments;
    QCOMPARE(app()->buildLaunchMessage(), message);
}

void TestApplication::startUp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("startMinimized");
    QTest::addColumn<bool>("mainWindowShown");
    QTest::addColumn<QString>("noteWindow"); ///< "", "new" or "stored"
    QTest::newRow("plain start") << QStringList{} << false << true << "";
    QTest::newRow("start minimized: the window stays hidden")
        << QStringList{} << true << false << "";
    QTest::newRow("--new-note") << QStringList{"--new-note"} << false << false << "new";
    QTest::newRow("--note with a stored note")
        << QStringList{"--note", "STORED"} << false << false << "stored";
    QTest::newRow("--note last: the main window") << QStringList{"--note"} << false << true << "";
    QTest::newRow("--note with the id of no note: the main window")
        << QStringList{"--note", "no-such-note"} << false << true << "";
    QTest::newRow("both: a new note window only")
        << QStringList{"--note", "STORED", "--new-note"} << false << false << "new";
}

void TestApplication::startUp()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, startMinimized);
    QFETCH(bool, mainWindowShown);
    QFETCH(QString, noteWindow);

    const QString stored = storeNote(QStringLiteral("Stored"));
    QVERIFY(!stored.isEmpty());
    if (startMinimized)
        QVERIFY(storePreference(QStringLiteral("start_minimized"), QStringLiteral("1")));
    arguments.replaceInStrings(QStringLiteral("STORED"), stored);

    QVERIFY(start(arguments));
    AppState *state = app()->state();
    QVERIFY(state);
    QCOMPARE(state->parent(), app());
    QCOMPARE(app()->singleInstance()->parent(), app());
    QVERIFY(app()->singleInstance()->isListening());
    // The main window always exists, without a parent.
    QVERIFY(app()->mainWindow());
    QVERIFY(!app()->mainWindow()->parent());
    QCOMPARE(app()->mainWindow()->isVisible(), mainWindowShown);
    // The account (the keychain, a sign-in refresh) starts once the window has painted its
    // list, or at once when the window is not shown; the stored tokens decide either way.
    QSignalSpy signInDecided(state->zentAccount(), &ZentAccount::Client::authStateChanged);
    QTRY_COMPARE(signInDecided.count(), 1);
    QVERIFY(!state->zentAccount()->isAuthenticated());

    const QStringList open = app()->noteWindows()->openIds();
    if (noteWindow.isEmpty()) {
        QVERIFY(open.isEmpty());
    } else if (noteWindow == QLatin1String("stored")) {
        QCOMPARE(open, QStringList{stored});
    } else {
        QCOMPARE(open.size(), 1);
        QVERIFY(open.first() != stored);
        // A new, empty note of the current notebook.
        const std::optional<Note> created = state->notes()->getById(open.first());
        QVERIFY(created);
        QVERIFY(created->isEmpty());
    }
}

void TestApplication::databaseThatCannotBeOpened()
{
    // The database file's place is taken by a folder.
    QVERIFY(QDir().mkpath(Platform::databasePath()));
    startRefusingTheStore();
    if (QTest::currentTestFailed())
        return;
}

void TestApplication::databaseThatMustNotBeWritten_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("made by a newer version of the program") << "newer";
    QTest::newRow("held by another program") << "held";
    QTest::newRow("a read-only file") << "read-only";
    QTest::newRow("a read-only data folder, the database's side files still there")
        << "read-only folder";
}

// A store this program may not write now is refused at start, where the user is told,
// and left exactly as it was: not opened for a window whose every save would fail, nor
// written with the schema or data of an older program.
void TestApplication::databaseThatMustNotBeWritten()
{
    QFETCH(QString, store);
    QVERIFY(!storeNote(QStringLiteral("Kept as it is")).isEmpty());
    const QString path = Platform::databasePath();
    if (store == QLatin1String("newer")) {
        Database newer;
        QVERIFY(newer.open(path));
        QVERIFY(newer.setVersion(99));
    }
    // Another program's write transaction, open throughout the start.
    Database otherProgram;
    if (store == QLatin1String("held")) {
        QVERIFY(otherProgram.open(path));
        QVERIFY(QSqlQuery(otherProgram.db()).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    std::unique_ptr<ReadOnlyFile> readOnly;
    if (store == QLatin1String("read-only")) {
        readOnly = std::make_unique<ReadOnlyFile>(path);
        if (!readOnly->isReadOnly())
            QSKIP("the database file cannot be made read-only here");
    }
    // Another program reading the store keeps its side files, so the file itself can
    // still be written; only new files in the folder (attachments, recovered texts) fail.
    Database reader;
    std::unique_ptr<ReadOnlyFile> readOnlyFolder;
    if (store == QLatin1String("read-only folder")) {
        QVERIFY(reader.open(path));
        QVERIFY(QSqlQuery(reader.db()).exec(QStringLiteral("SELECT count(*) FROM notes")));
        Platform::attachmentsDir();
        readOnlyFolder = std::make_unique<ReadOnlyFile>(Platform::dataDir());
        if (!readOnlyFolder->isReadOnly() || geteuid() != 0)
            QSKIP("the data folder cannot be made read-only for this user here");
    }
    const QStringList before = storeContent(path);
    QVERIFY(before.size() > 4);

    startRefusingTheStore();
    if (QTest::currentTestFailed())
        return;
    delete app()->state();
    QCOMPARE(storeContent(path), before);
}

void TestApplication::launchMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("noteWindow"); ///< "", "new" or "stored"
    QTest::addColumn<bool>("mainWindowShown");
    QTest::newRow("new-note") << "new-note"
                              << "new" << false;
    QTest::newRow("note:<id>") << "note:STORED"
                               << "stored" << false;
    QTest::newRow("note: with the id of no note: as focus") << "note:no-such-note"
                                                            << "" << true;
    QTest::newRow("focus") << "focus"
                           << "" << true;
    QTest::newRow("empty message: as focus") << ""
                                             << "" << true;
    QTest::newRow("note: without an id: as focus") << "note:"
                                                   << "" << true;
    QTest::newRow("other text: as focus") << "hello"
                                          << "" << true;
    QTest::newRow("prefix is case-sensitive") << "NOTE:STORED"
                                              << "" << true;
}

void TestApplication::launchMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, noteWindow);
    QFETCH(bool, mainWindowShown);
    const QString stored = storeNote(QStringLiteral("Stored"));
    // Started with a note window, so the main window is hidden to begin with.
    QVERIFY(start({QStringLiteral("--note"), stored}));
    NoteWindows *noteWindows = app()->noteWindows();
    noteWindows->closeAll();
    QVERIFY(!app()->mainWindow()->isVisible());

    app()->handleInstanceMessage(QString(message).replace(QStringLiteral("STORED"), stored));
    QCOMPARE(app()->mainWindow()->isVisible(), mainWindowShown);
    const QStringList open = noteWindows->openIds();
    if (noteWindow.isEmpty())
        QVERIFY(open.isEmpty());
    else if (noteWindow == QLatin1String("stored"))
        QCOMPARE(open, QStringList{stored});
    else
        QVERIFY(open.size() == 1 && open.first() != stored);
}

void TestApplication::laterLaunchReachesTheRunningInstance()
{
    const QString stored = storeNote(QStringLiteral("Stored"));
    QVERIFY(start());
    QVERIFY(app()->singleInstance()->isListening());

    // A later process's guard, here in-process, hands over its message.
    SingleInstance later{QLatin1String(Application::InstanceServerName)};
    QVERIFY(!later.tryStart(QStringLiteral("note:") + stored));
    QTRY_VERIFY(app()->noteWindows()->isOpen(stored));
}

void TestApplication::updateCheckRunsAfterAPause()
{
    // The checks that earlier cases armed start first: only this start's may count.
    // They all come due before a pause of the same length armed now.
    bool paused = false;
    QTimer::singleShot(Application::UpdateCheckDelayMs, app(), [&paused] { paused = true; });
    QTRY_VERIFY_WITH_TIMEOUT(paused, Application::UpdateCheckDelayMs + 10000);
    const int before = int(app()->findChildren<ZentUpdate::Client *>().size());
    QVERIFY(start());
    QCOMPARE(int(app()->findChildren<ZentUpdate::Client *>().size()), before);
    // It stays a child of the application object until the end.
    QTRY_COMPARE_WITH_TIMEOUT(int(app()->findChildren<ZentUpdate::Client *>().size()), before + 1,
                              5000);
}

void TestApplication::screenshot()
{
    // The first start: the welcome notes, the welcome page, the program's own fonts.
    QVERIFY(start());
    MainWindow *window = app()->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    QVERIFY(!picture.isNull());
    // Set NOTES_SCREENSHOT_DIR to keep the picture for a look at the layout.
    const QString folder = qEnvironmentVariable("NOTES_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("firststart.png"))));
}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestingApplication application(argc, argv);
    imagePluginsAfterConstruction = loadedImagePlugins();
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
