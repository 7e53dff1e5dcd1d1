// SPDX-License-Identifier: MIT
#include "app/application/application.h"

#include "app/application/endsignals.h"
#include "app/application/firstpaint.h"
#include "app/identity/releaseconfig.h"
#include "app/instance/singleinstance.h"
#include "app/log/applog.h"
#include "app/mainwindow/mainwindow.h"
#include "resources/embeddedresources.h"
#include "services/archivejobs.h"
#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "state/serviceconfig.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "theme/style.h"
#include "widgets/notelist/notelistwidget.h"
#include "windows/common/unsavededits.h"
#include "windows/notewindow/notewindows.h"

#include <ZentUpdate/client.h>
#include <ZentUpdate/updatedialog.h>
#include <ZentUpdate/version.h>
#include <ZentUpdate/whatsnew.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QRect>
#include <QStatusBar>
#include <QTimer>

#ifdef NOTES_FIRST_PAINT_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#include <cstdio>
#include <memory>
#include <utility>

namespace {

const QString NewNoteOption = QStringLiteral("--new-note");
const QString NoteOption = QStringLiteral("--note");
const QString NewNoteMessage = QStringLiteral("new-note");
const QString NoteMessagePrefix = QStringLiteral("note:");
const QString FocusMessage = QStringLiteral("focus");

/**
 * The application icon in the sizes window managers show. Every window made sends each size
 * of its icon to the X server, converted pixel by pixel: the 512-pixel picture itself would
 * cost more than the window's first paint, and so would making it smaller at every start.
 * The pictures are read as the PNGs they are: a QIcon made from a path asks every image
 * plugin what the file might be, loading them all.
 */
QIcon applicationIcon()
{
    QIcon icon;
    for (const QString &path : EmbeddedResources::windowIconPaths()) {
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Zentrio"));
    setOrganizationDomain(QLatin1String(ServiceConfig::OrganizationDomain));
    setApplicationName(QStringLiteral("Notes"));
    setApplicationVersion(version());
    // A font that fails to load leaves the platform's in its place.
    // The font database reads the compiled-in bytes where they are, only the parts it needs.
    for (const QStringList &paths :
         {EmbeddedResources::fontPaths(), EmbeddedResources::extraFontPaths()}) {
        for (const QString &path : paths)
            QFontDatabase::addApplicationFontFromData(EmbeddedResources::fontData(path));
    }
    Style::Font::useEmbeddedFamily();
    setWindowIcon(applicationIcon());
}

Application::~Application()
{
    if (m_jobs)
        m_jobs->stopAndWait();
    delete m_mainWindow.data();
    // The windows before the state they show, and the state while this object is still the
    // application: its workers end their threads through queued calls, which are no longer
    // delivered once the application object is gone.
    delete m_noteWindows.data();
    delete m_state.data();
}

AppState *Application::state() const
{
    return m_state;
}

ArchiveJobs *Application::jobs() const
{
    return m_jobs;
}

NoteWindows *Application::noteWindows() const
{
    return m_noteWindows;
}

MainWindow *Application::mainWindow() const
{
    return m_mainWindow;
}

SingleInstance *Application::singleInstance() const
{
    return m_instance;
}

QString Application::version()
{
    return ReleaseConfig::version();
}

Application::LaunchOptions Application::launchOptions(const QStringList &arguments)
{
    LaunchOptions options;
    options.newNote = arguments.contains(NewNoteOption);
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == NoteOption) {
            options.noteId = arguments.at(i + 1);
            break;
        }
    }
    return options;
}

QStringList Application::launchArguments() const
{
    return arguments();
}

QString Application::buildLaunchMessage() const
{
    const LaunchOptions options = launchOptions(launchArguments());
    if (options.newNote)
        return NewNoteMessage;
    if (!options.noteId.isNull())
        return NoteMessagePrefix + options.noteId;
    return FocusMessage;
}

void Application::handleInstanceMessage(const QString &message)
{
    if (message == NewNoteMessage) {
        if (m_noteWindows)
            m_noteWindows->openNew();
        return;
    }
    if (message.startsWith(NoteMessagePrefix) && message.size() > NoteMessagePrefix.size() &&
        m_noteWindows && m_noteWindows->open(message.mid(NoteMessagePrefix.size())))
        return;
    // "focus", nothing at all, a note message without an id or with the id of no
    // note, or a message of some other kind.
    if (m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

int Application::run()
{
    int exitCode = 0;
    if (!start(exitCode))
        return exitCode;
    return exec();
}

AppState *Application::createState()
{
    return new AppState(this);
}

void Application::prepareState(AppState *state)
{
    state->setWelcomeNotesHook(&SampleNotesLoader::insertWelcomeNotesIfFirstRun);
}

bool Application::start(int &exitCode)
{
    // A signal that asks the program to end (a logout, a shutdown, Ctrl+C in a terminal) ends
    // it as Quit does, nothing typed lost: also one that came before this point (main()
    // catches them from its start), which is reported once the event loop runs.
    connect(new EndSignals(this), &EndSignals::requested, this, &Application::endOnRequest);

    m_instance = new SingleInstance(QLatin1String(InstanceServerName), this);
    if (!m_instance->tryStart(buildLaunchMessage())) {
        exitCode = 0;
        return false;
    }

    // Made before the state, so that at the end the jobs stop before the state shuts down
    // and its windows save: both follow aboutToQuit, in the order they were connected.
    m_jobs = new ArchiveJobs(this);
    connect(this, &QCoreApplication::aboutToQuit, m_jobs, &ArchiveJobs::stopAndWait);

    // The first screen needs a few pages here and there of a store that may be large and
    // not yet in memory: nothing is read ahead of them (afterFirstScreen()).
    Database::setReadsAtRandom(true);
    m_state = createState();
    prepareState(m_state);
    // The keychain and a sign-in refresh wait until the user sees the window.
    m_state->deferAccountStart();
    // Bringing an older store up to date can take a while: the user sees how far it is.
    QPointer<QProgressDialog> progress;
    const QMetaObject::Connection showProgress =
        connect(m_state, &AppState::storeUpdateProgress, this, [&progress](int done, int total) {
            if (!progress) {
                progress =
                    new QProgressDialog(tr("Updating the search index..."), QString(), 0, total);
                progress->setWindowTitle(MainWindow::DisplayName);
                progress->setWindowModality(Qt::ApplicationModal);
                progress->setMinimumDuration(500);
            }
            progress->setValue(done);
        });
    const bool initialized = m_state->initialize();
    disconnect(showProgress);
    delete progress;
    if (!initialized) {
        // Not when the program was asked to end meanwhile: nobody may be there to close it.
        if (!m_endRequested) {
            QMessageBox::critical(nullptr, tr("Database Error"),
                                  tr("Failed to initialize the database.\n\nData directory: "
                                     "%1\n\nPlease check file permissions and try again.")
                                      .arg(Platform::dataDir()),
                                  QMessageBox::Ok);
        }
        exitCode = 1;
        return false;
    }

    // Made after the state, so destroyed after it: a state that goes without the event
    // loop quitting still closes the windows through it.
    m_noteWindows = new NoteWindows(m_state, this);
    connect(m_instance, &SingleInstance::messageReceived, this,
            &Application::handleInstanceMessage);

    // Text that could not be saved when its window closed last time.
    const int recovered = UnsavedEdits::restoreAll(m_state);

    // Note windows asked for on the command line open before the main window.
    const LaunchOptions options = launchOptions(launchArguments());
    bool noteWindowOpened = false;
    if (options.newNote)
        m_noteWindows->openNew();
    else if (!options.noteId.isEmpty())
        noteWindowOpened = m_noteWindows->open(options.noteId);

    m_mainWindow = new MainWindow(m_state, m_noteWindows, m_jobs, nullptr);
    // "--note" with an empty id, or with the id of no note, opens nothing, so the
    // main window shows.
    const bool optionGiven = options.newNote || noteWindowOpened;
    if (!optionGiven && !m_state->preferences()->getBool(PreferenceKeys::StartMinimized, false))
        m_mainWindow->show();

    if (qEnvironmentVariable("NOTES_REPORT_FIRST_PAINT") == QLatin1String("1"))
        reportFirstPaint();
    afterFirstScreen();

    if (recovered > 0) {
        m_mainWindow->statusBar()->showMessage(
            recovered == 1 ? tr("Recovered the unsaved changes of 1 note.")
                           : tr("Recovered the unsaved changes of %L1 notes.").arg(recovered),
            10000);
    }
    reopenNoteWindows();
    reopenTodosWindow();
    showWhatsNewAfterUpgrade();
    QTimer::singleShot(UpdateCheckDelayMs, this, &Application::startUpdateCheck);
    if (m_endRequested)
        QTimer::singleShot(0, m_mainWindow, &MainWindow::quitWithoutQuestions);
    exitCode = 0;
    return true;
}

void Application::endOnRequest()
{
    if (m_mainWindow) {
        m_mainWindow->quitWithoutQuestions();
        return;
    }
    // Still starting: the end comes once the windows are there. A message of the start-up
    // waiting for the user (the database cannot be opened) is closed: the program ends.
    m_endRequested = true;
    QCoreApplication::exit(0);
}

void Application::afterFirstScreen()
{
    QPointer<AppState> state = m_state;
    auto done = std::make_shared<bool>(false);
    const auto startAccount = [state, done] {
        if (!state || std::exchange(*done, true))
            return;
        // Searches and lists that read much of the file are quicker with it read ahead.
        Database::setReadsAtRandom(false);
        if (Database *database = state->notes()->database())
            database->mapFileAgain();
        state->startAccount();
    };
    // A list in a hidden pane (focus mode) is never painted; a window the user does not
    // see yet (another workspace) starts it with the update check at the latest.
    NoteListWidget *list = m_mainWindow->noteList();
    if (list && list->viewport()->isVisible()) {
        FirstPaint::whenPainted(list->viewport(), startAccount);
        QTimer::singleShot(UpdateCheckDelayMs, this, startAccount);
    } else {
        QTimer::singleShot(0, this, startAccount);
    }
}

void Application::reportFirstPaint()
{
    // For the start-up benchmark, which times the launch until the user sees the list, and
    // looks at the screen where the list is to see its rows.
    NoteListWidget *list = m_mainWindow->noteList();
    if (!list || !list->viewport()->isVisible())
        return;
    QWidget *viewport = list->viewport();
    FirstPaint::whenPainted(viewport, [viewport] {
#ifdef NOTES_FIRST_PAINT_XCB
        // The painted pixels are on their way to the X server: the report waits for a round
        // trip, so that the server has drawn them when the benchmark looks at the screen.
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t *connection = x11->connection())
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                                    nullptr));
        }
#endif
        const QRect area(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        const QByteArray line = QStringLiteral("notes: first screen painted, note list at "
                                               "%1,%2 %3x%4\n")
                                    .arg(area.x())
                                    .arg(area.y())
                                    .arg(area.width())
                                    .arg(area.height())
                                    .toLatin1();
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
    });
}

void Application::reopenNoteWindows()
{
    PreferencesRepository *preferences = m_state->preferences();
    const QString ids = preferences->get(PreferenceKeys::RestoreNoteWindows, QString());
    if (ids.isEmpty())
        return;
    const QStringList noteIds = ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &noteId : noteIds)
        m_noteWindows->open(noteId);
    preferences->remove(PreferenceKeys::RestoreNoteWindows);
}

void Application::reopenTodosWindow()
{
    PreferencesRepository *preferences = m_state->preferences();
    if (!preferences->getBool(PreferenceKeys::RestoreTodosWindow, false))
        return;
    m_mainWindow->showTodosWindow();
    preferences->remove(PreferenceKeys::RestoreTodosWindow);
}

void Application::showWhatsNewAfterUpgrade()
{
    PreferencesRepository *preferences = m_state->preferences();
    const QString lastVersion = preferences->get(PreferenceKeys::LastWhatsNewVersion, QString());
    if (!(ZentUpdate::Version::parse(lastVersion) < ZentUpdate::Version::parse(version())))
        return;
    // Stored first: release notes that cannot be fetched are not asked for again.
    preferences->set(PreferenceKeys::LastWhatsNewVersion, version());
    ZentUpdate::showWhatsNew(updateConfig(), MainWindow::DisplayName, m_mainWindow);
}

void Application::startUpdateCheck()
{
    auto *client = new ZentUpdate::Client(updateConfig(), this);
    if (m_mainWindow) {
        connect(client, &ZentUpdate::Client::updateAvailable, m_mainWindow,
                [window = m_mainWindow](const ZentUpdate::Artifact &artifact) {
                    auto *dialog = new ZentUpdate::UpdateDialog(artifact, version(),
                                                                MainWindow::DisplayName, window);
                    dialog->setAttribute(Qt::WA_DeleteOnClose);
                    dialog->show();
                });
    }
    connect(client, &ZentUpdate::Client::checkFailed, this, [](const QString &reason) {
        qCWarning(lcApp).noquote() << "update check failed:" << reason;
    });
    client->checkForUpdate();
}

ZentUpdate::Config Application::updateConfig()
{
    return ReleaseConfig::update();
}

ZentFeedback::Config Application::feedbackConfig()
{
    return ReleaseConfig::feedback();
}
