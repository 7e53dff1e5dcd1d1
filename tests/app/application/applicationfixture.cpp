// SPDX-License-Identifier: MIT
#include "tests/app/application/applicationfixture.h"

#include "app/instance/singleinstance.h"
#include "app/mainwindow/mainwindow.h"
#include "state/appstate.h"
#include "storage/note.h"
#include "storage/noterepository.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "windows/notewindow/notewindows.h"

#include <ZentUpdate/releasenotesfetcher.h>

#include <QDateTime>
#include <QNetworkProxy>
#include <QSettings>
#include <QTest>

namespace ApplicationTest {

// The state gets a token store held in memory, so no test reads or writes tokens outside the
// process.
AppState *TestingApplication::createState()
{
    auto *state = new AppState(this);
    state->setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    return state;
}

TestingApplication *app()
{
    // This assumes the running application object was created as a TestingApplication.
    return static_cast<TestingApplication *>(QCoreApplication::instance());
}

int fetchersUnderWay()
{
    // This counts the application's fetcher descendants; a fetcher counts until it is destroyed.
    return int(app()->findChildren<ZentUpdate::ReleaseNotesFetcher *>().size());
}

void ApplicationFixture::initTestCase()
{
    // The release host is never reached from a test: every request fails at once.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

void ApplicationFixture::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_runtimeDir = std::make_unique<NotesTest::RuntimeDir>();
    QVERIFY(m_dataDir->isValid() && m_runtimeDir->isValid());
    // Each test case gets its own runtime folder, so nothing the program puts there carries over
    // between test cases.
    qputenv("XDG_RUNTIME_DIR", m_runtimeDir->path().toUtf8());
    // Native user settings are kept under the test's data directory, so settings written in one
    // test case are not seen by the next.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dataDir->filePath(QStringLiteral("settings")));
    // Requests of earlier test cases are over.
    QTRY_COMPARE(fetchersUnderWay(), 0);
}

void ApplicationFixture::cleanup()
{
    // What start() built goes, note windows first (they save into the state's database).
    if (NoteWindows *noteWindows = app()->noteWindows())
        noteWindows->closeAll();
    // Any of these pointers may be null when start() built little or nothing, and deleting null
    // does nothing.
    delete app()->jobs();
    delete app()->mainWindow();
    delete app()->state();
    delete app()->noteWindows();
    delete app()->singleInstance();
    // Reset so that the next test case starts with no arguments unless it passes some.
    app()->commandLine = {QStringLiteral("notes")};
    // The directories go last, after everything that might still use files in them.
    m_runtimeDir.reset();
    m_dataDir.reset();
}

bool ApplicationFixture::start(const QStringList &arguments)
{
    app()->commandLine = QStringList{QStringLiteral("notes")} + arguments;
    int exitCode = -1;
    const bool started = app()->start(exitCode);
    // Success needs both conditions: start() returning true and an exit code still 0.
    return started && exitCode == 0;
}

QString ApplicationFixture::storeNote(const QString &text)
{
    // Stored before start-up, through a state of the test's own.
    AppState state;
    state.setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    // The state is prepared the same way as the application's own before initialize(), so the note
    // is written where a later start() will look for it.
    Application::prepareState(&state);
    if (!state.initialize())
        return QString();
    Note note;
    note.id = UuidGenerator::create();
    // The body is a one-insert delta in JSON; for example, "hi" becomes [{"insert":"hi\n"}].
    note.body = QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    return state.notes()->insert(note) ? note.id : QString();
}

bool ApplicationFixture::storePreference(const QString &key, const QString &value)
{
    AppState state;
    state.setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    Application::prepareState(&state);
    if (!state.initialize())
        return false;
    state.preferences()->set(key, value);
    // Reading the value back through the same state means success shows it was stored, not only
    // that set() was called.
    return state.preferences()->get(key, QString()) == value;
}

} // namespace ApplicationTest
