// SPDX-License-Identifier: MIT
// The main window's shell: construction and widget tree, the saved layout, focus
// mode and the sidebar toggle, the preferences the window follows, the editor
// stack's page, the tray icon, quitting and closing.
#include "app/mainwindow/mainwindow.h"

#include "app/mainwindow/jobsbeforequit.h"
#include "app/mainwindow/offlinebanner.h"
#include "document/editortheme.h"
#include "resources/embeddedresources.h"
#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "theme/thememanager.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/placement/windowplacement.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/browsersignin.h"
#include "windows/common/notelistcontroller.h"
#include "windows/common/notepane.h"
#include "windows/notewindow/notewindows.h"
#include "windows/search/searchscreen.h"
#include "windows/todos/todosscreen.h"
#include "windows/trash/trashscreen.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

const QString MainWindow::DisplayName = QStringLiteral("Zentrio Notes");
const QString MainWindow::SettingsGroup = QStringLiteral("mainWindow");

namespace {

constexpr int DefaultWidth = 1280;
constexpr int DefaultHeight = 1024;
constexpr int DefaultSidebarWidth = 200;
constexpr int DefaultListWidth = 260;
/// Below this the rows' titles and the search field are too narrow to read: in a small
/// window the editor's side gives way instead.
constexpr int ListMinimumWidth = 220;
constexpr int DefaultEditorWidth = 800;
constexpr int MinimumEditorWidth = 100;
constexpr int SearchPauseMs = 300;
constexpr int QuitCancelledMessageMs = 10000;

const QString GeometryKey = QStringLiteral("geometry");
const QString WindowStateKey = QStringLiteral("windowState");
const QString SplitterSizesKey = QStringLiteral("normalSplitterSizes");
const QString SidebarVisibleKey = QStringLiteral("notebookSidebarVisible");
const QString FocusModeKey = QStringLiteral("focusMode");

QVBoxLayout *paneLayout(QWidget *pane)
{
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

/// Three decimal non-negative ints joined by ","; anything else gives an empty list.
QList<int> parseSplitterSizes(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return {};
    QList<int> sizes;
    for (const QString &part : parts) {
        bool ok = false;
        const int size = part.toInt(&ok, 10);
        if (!ok || size < 0)
            return {};
        sizes.append(size);
    }
    return sizes;
}

} // namespace

MainWindow::MainWindow(AppState *state, NoteWindows *noteWindows, ArchiveJobs *jobs,
                       QWidget *parent)
    : QMainWindow(parent), m_state(state), m_noteWindows(noteWindows), m_jobs(jobs)
{
    setWindowTitle(DisplayName);

    // The menus bind to the editor and the note list, so those come first.
    createUI();
    createMenuBar();
    connectSignals();
    restoreLayout();

    // The editor's text size and the list pane's order are set before the lists
    // are filled and the note is loaded, so that each is built once, at its size.
    const int points = m_state->preferences()->getInt(PreferenceKeys::EditorBodyPoints,
                                                      PreferenceKeys::DefaultEditorBodyPoints);
    EditorTheme::setBodyPixelSize(qRound(points * 96 / 72.0));
    m_pane->applyBodySize();
    placeSearchRow();
    showFirstScreen();

    QSettings settings;
    settings.beginGroup(SettingsGroup);
    m_notebookSidebarVisible = settings.value(SidebarVisibleKey, true).toBool();
    m_focusMode = settings.value(FocusModeKey, false).toBool();
    m_sidebarAction->setChecked(m_notebookSidebarVisible);
    m_focusModeAction->setChecked(m_focusMode);
    updateSidebarVisibility();

    const QString currentNoteId = m_state->currentNoteId();
    if (!currentNoteId.isEmpty()) {
        m_noteList->selectNote(currentNoteId);
        loadNoteInEditor(currentNoteId, false);
        // The note of the last run may no longer be in the notebook shown.
        showListedNote();
    }

    connect(m_state->preferences(), &PreferencesRepository::changed, this,
            &MainWindow::onPreferenceChanged);
    applyTrayPreferences();
    m_editorStackReady = true;
    updateEditorStackPage();

    // The program may end without closing this window (the event loop told to end): what
    // was typed in the last second is stored before the database goes.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
                [this] { m_pane->finishEditing(); });
    }
}

MainWindow::~MainWindow()
{
    saveCurrentNote();
    delete m_todosScreen;
    delete m_searchScreen;
    delete m_trashScreen;
}

void MainWindow::createUI()
{
    // Sidebar pane.
    m_sidebarPane = new QWidget;
    m_sidebarPane->setObjectName(QStringLiteral("sidebarPane"));
    m_notebookList = new NotebookListWidget;
    m_notebookList->setObjectName(QStringLiteral("notebookList"));
    paneLayout(m_sidebarPane)->addWidget(m_notebookList);

    // List pane: the search row over the note list (steno mode turns them round).
    m_listPane = new QWidget;
    m_listPane->setObjectName(QStringLiteral("listPane"));
    m_listPane->setMinimumWidth(ListMinimumWidth);
    auto *searchRow = new QWidget;
    searchRow->setObjectName(QStringLiteral("searchRow"));
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(8, 8, 8, 8);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(tr("Search..."));
    m_searchEdit->setClearButtonEnabled(true);
    searchLayout->addWidget(m_searchEdit);
    m_noteList = new NoteListWidget;
    m_noteList->setObjectName(QStringLiteral("noteList"));
    QVBoxLayout *listLayout = paneLayout(m_listPane);
    listLayout->addWidget(searchRow);
    listLayout->addWidget(m_noteList);

    m_editorPane = createEditorPane();

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_sidebarPane);
    m_splitter->addWidget(m_listPane);
    m_splitter->addWidget(m_editorPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 1);
    m_splitter->setSizes({DefaultSidebarWidth, DefaultListWidth, DefaultEditorWidth});
    setCentralWidget(m_splitter);

    setStatusBar(m_statusBar);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchPauseMs);
    m_listController =
        new NoteListController(m_state, m_noteList, NoteListController::Blank::NotebookNotes, this);
}

QWidget *MainWindow::createEditorPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("editorPane"));
    // Above the note: where the user works, in focus mode as well.
    m_offlineBanner = new OfflineBanner;
    m_offlineBanner->setObjectName(QStringLiteral("offlineBanner"));
    m_offlineBanner->hide();
    m_editorStack = new QStackedWidget;
    m_editorStack->setObjectName(QStringLiteral("editorStack"));
    QVBoxLayout *layout = paneLayout(pane);
    layout->addWidget(m_offlineBanner);
    layout->addWidget(m_editorStack);

    // The welcome page is made when it is first shown (welcomeScreen()).

    m_statusBar = new StatusBar(this);
    m_pane = new NotePane(m_state, m_statusBar);
    m_editorPage = m_pane;
    m_editorPage->setObjectName(QStringLiteral("editorPage"));

    m_editorStack->addWidget(m_editorPage);
    // The words are those of the note in the editor: not while the welcome page covers it.
    connect(m_editorStack, &QStackedWidget::currentChanged, this,
            [this] { m_statusBar->setWordsShown(m_editorStack->currentWidget() == m_editorPage); });
    return pane;
}

WelcomeScreen *MainWindow::welcomeScreen()
{
    if (m_welcomeScreen)
        return m_welcomeScreen;
    m_welcomeScreen = new WelcomeScreen(m_state);
    m_welcomeScreen->setObjectName(QStringLiteral("welcomeScreen"));
    connect(m_welcomeScreen, &WelcomeScreen::signInRequested, this,
            [this] { BrowserSignIn::start(m_state->zentAccount(), this); });
    connect(m_welcomeScreen, &WelcomeScreen::dismissRequested, this,
            [this] { m_editorStack->setCurrentWidget(m_editorPage); });
    m_editorStack->insertWidget(0, m_welcomeScreen);
    return m_welcomeScreen;
}

void MainWindow::restoreLayout()
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    const QByteArray geometry = settings.value(GeometryKey).toByteArray();
    const QByteArray windowState = settings.value(WindowStateKey).toByteArray();
    const QString sizes = settings.value(SplitterSizesKey).toString();

    if (geometry.isEmpty() || !restoreGeometry(geometry))
        WindowPlacement::fitFirstShow(this, QSize(DefaultWidth, DefaultHeight));
    if (!windowState.isEmpty())
        restoreState(windowState, 0);
    if (!sizes.isEmpty())
        m_normalSplitterSizes = parseSplitterSizes(sizes);
}

void MainWindow::saveLayout()
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(WindowStateKey, saveState(0));

    // Only the widths of the full three-pane layout are worth keeping.
    if (m_splitter && !m_focusMode && m_notebookSidebarVisible && m_sidebarPane->isVisible() &&
        m_listPane->isVisible()) {
        m_normalSplitterSizes = m_splitter->sizes();
    }
    if (m_normalSplitterSizes.size() == 3) {
        QStringList parts;
        for (const int size : std::as_const(m_normalSplitterSizes))
            parts << QString::number(size);
        settings.setValue(SplitterSizesKey, parts.join(QLatin1Char(',')));
    }
}

void MainWindow::updateSidebarVisibility()
{
    const bool showSidebar = !m_focusMode && m_notebookSidebarVisible;
    const bool showList = !m_focusMode;
    m_sidebarPane->setVisible(showSidebar);
    m_listPane->setVisible(showList);
    m_pane->setFocusMode(m_focusMode);

    if (m_splitter->count() != 3)
        return;
    const bool known = m_normalSplitterSizes.size() == 3;
    const int sidebarWidth = known ? m_normalSplitterSizes.at(0) : DefaultSidebarWidth;
    const int listWidth = known ? m_normalSplitterSizes.at(1) : DefaultListWidth;
    const int first = showSidebar ? sidebarWidth : 0;
    const int second = showList ? listWidth : 0;
    const int third = std::max(MinimumEditorWidth, width() - first - second);
    m_splitter->setSizes({first, second, third});
}

void MainWindow::applyPaneToggle(QAction *action, bool on, const QString &settingsKey)
{
    {
        const QSignalBlocker blocker(action);
        action->setChecked(on);
    }
    updateSidebarVisibility();
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    settings.setValue(settingsKey, on);
}

void MainWindow::setFocusMode(bool on)
{
    m_focusMode = on;
    applyPaneToggle(m_focusModeAction, on, FocusModeKey);
}

void MainWindow::toggleFocusMode()
{
    setFocusMode(!m_focusMode);
}

void MainWindow::setNotebookSidebarVisible(bool visible)
{
    m_notebookSidebarVisible = visible;
    applyPaneToggle(m_sidebarAction, visible, SidebarVisibleKey);
}

void MainWindow::toggleNotebookSidebar()
{
    setNotebookSidebarVisible(!m_notebookSidebarVisible);
}

void MainWindow::onPreferenceChanged(const QString &key)
{
    if (key == PreferenceKeys::ThemeMode) {
        if (ThemeManager *themes = m_state->themeManager()) {
            themes->applyTheme(
                m_state->preferences()->get(PreferenceKeys::ThemeMode, QStringLiteral("system")));
            // The note pane builds its note again in the new colours by itself.
            m_noteList->viewport()->update();
            m_notebookList->viewport()->update();
        }
    } else if (key == PreferenceKeys::StenoMode) {
        applyStenoMode();
    } else if (key == PreferenceKeys::CloseToTray || key == PreferenceKeys::StartMinimized) {
        applyTrayPreferences();
    } else if (key == PreferenceKeys::EditorBodyPoints) {
        applyEditorBodySize();
    } else if (key == PreferenceKeys::ShowOfflineNotification) {
        updateOfflineBanner();
    }
}

void MainWindow::applyEditorBodySize()
{
    const int points = m_state->preferences()->getInt(PreferenceKeys::EditorBodyPoints,
                                                      PreferenceKeys::DefaultEditorBodyPoints);
    EditorTheme::setBodyPixelSize(qRound(points * 96 / 72.0));
    m_pane->applyBodySize();
    refreshNoteList();
    refreshNotebookSidebar();
}

void MainWindow::applyStenoMode()
{
    placeSearchRow();
    refreshNoteList();
}

void MainWindow::placeSearchRow()
{
    const bool steno = m_state->preferences()->getBool(PreferenceKeys::StenoMode, false);
    QWidget *searchRow = m_searchEdit->parentWidget();
    auto *layout = static_cast<QVBoxLayout *>(m_listPane->layout());
    layout->removeWidget(searchRow);
    layout->removeWidget(m_noteList);
    if (steno) {
        layout->addWidget(m_noteList, 0);
        layout->addWidget(searchRow, 0);
    } else {
        layout->addWidget(searchRow, 0);
        layout->addWidget(m_noteList, 0);
    }
}

void MainWindow::applyTrayPreferences()
{
    PreferencesRepository *preferences = m_state->preferences();
    const bool closeToTray = preferences->getBool(PreferenceKeys::CloseToTray, false);
    const bool wanted = closeToTray || preferences->getBool(PreferenceKeys::StartMinimized, false);
    m_closeToTray = closeToTray;

    if (wanted && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray a hidden window could not be found again.
        m_closeToTray = false;
        return;
    }
    if (wanted) {
        if (!m_trayIcon) {
            QIcon icon(EmbeddedResources::appIconPath());
            if (icon.isNull())
                icon = windowIcon();
            if (icon.isNull())
                icon = style()->standardIcon(QStyle::SP_FileIcon);
            m_trayIcon = new QSystemTrayIcon(icon, this);
            m_trayIcon->setToolTip(DisplayName);
            auto *menu = new QMenu(this);
            connect(menu->addAction(tr("Show")), &QAction::triggered, this,
                    &MainWindow::showFromTray);
            menu->addSeparator();
            connect(menu->addAction(tr("Quit")), &QAction::triggered, this,
                    [this] { quitProgram(false); });
            m_trayIcon->setContextMenu(menu);
            connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason reason) {
                        if (reason == QSystemTrayIcon::Trigger ||
                            reason == QSystemTrayIcon::DoubleClick)
                            showFromTray();
                    });
        }
        m_trayIcon->show();
    } else if (m_trayIcon) {
        m_trayIcon->hide();
        m_trayIcon->deleteLater();
        m_trayIcon = nullptr;
    }
}

void MainWindow::showFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::updateEditorStackPage()
{
    if (!m_editorStack || !m_editorPage || !m_editorStackReady)
        return;
    const bool showWelcome = m_pane->noteId().isEmpty() && !m_state->isSignedIn();
    m_editorStack->setCurrentWidget(showWelcome ? static_cast<QWidget *>(welcomeScreen())
                                                : m_editorPage);
}

void MainWindow::updateAuthUI()
{
    const bool signedIn = m_state->isSignedIn();
    m_signInAction->setVisible(!signedIn);
    m_signOutAction->setVisible(signedIn);
    // There is nothing to sync with while signed out.
    m_syncNowAction->setEnabled(signedIn);
}

void MainWindow::showTodosWindow()
{
    if (!m_todosScreen)
        m_todosScreen = new TodosScreen(m_state, m_noteWindows, nullptr);
    m_todosScreen->refresh();
    showAsWindow(m_todosScreen, tr("To-Dos — Zentrio Notes"), QSize(600, 500));
}

void MainWindow::showSearchWindow()
{
    if (!m_searchScreen) {
        m_searchScreen = new SearchScreen(m_state, m_noteWindows, nullptr);
        connect(m_searchScreen, &SearchScreen::noteChosen, this, &MainWindow::followCurrentNote);
    }
    m_searchScreen->refresh();
    m_searchScreen->focusSearch();
    showAsWindow(m_searchScreen, tr("Search — Zentrio Notes"), QSize(600, 500));
}

void MainWindow::showTrashWindow()
{
    if (!m_trashScreen)
        m_trashScreen = new TrashScreen(m_state, nullptr);
    m_trashScreen->refresh();
    showAsWindow(m_trashScreen, tr("Trash — Zentrio Notes"), QSize(500, 400));
}

void MainWindow::showAsWindow(QWidget *window, const QString &title, QSize size)
{
    window->setWindowTitle(title);
    WindowPlacement::bringToFront(window, nullptr, window->isVisible() ? QSize() : size);
}

void MainWindow::onQuit()
{
    quitProgram(true);
}

void MainWindow::quitProgram(bool rememberWindows)
{
    // The jobs end first, so that no batch of theirs holds the store while the
    // preferences are written and the windows save.
    if (!settleJobs(true))
        return;
    if (rememberWindows)
        this->rememberWindows();
    m_closeToTray = false;
    // In a fixed order: the note windows as they were opened, then this one. A window
    // whose text could not be stored stays open when the user keeps it, and so does
    // the program.
    if (!m_noteWindows->closeAll()) {
        m_statusBar->showMessage(
            tr("Quit was cancelled: a note window keeps changes that could not be saved."),
            QuitCancelledMessageMs);
        return;
    }
    for (QWidget *screen : {static_cast<QWidget *>(m_todosScreen.data()),
                            static_cast<QWidget *>(m_searchScreen.data()),
                            static_cast<QWidget *>(m_trashScreen.data())}) {
        if (screen)
            screen->close();
    }
    if (!close())
        return;
    QCoreApplication::quit();
}

void MainWindow::rememberWindows()
{
    PreferencesRepository *preferences = m_state->preferences();
    preferences->set(PreferenceKeys::RestoreNoteWindows,
                     m_noteWindows->openIds().join(QLatin1Char(',')));
    preferences->setBool(PreferenceKeys::RestoreTodosWindow,
                         m_todosScreen && m_todosScreen->isVisible());
}

void MainWindow::quitWithoutQuestions()
{
    if (m_quittingWithoutQuestions)
        return;
    m_quittingWithoutQuestions = true;
    // The jobs end first, so that no batch of theirs holds the store while the preferences
    // are written and the windows save. The window answers meanwhile.
    if (m_jobs && m_jobs->isBusy()) {
        // Also when the question about the jobs is on the screen now.
        const bool wasSettling = std::exchange(m_settlingJobs, true);
        m_jobs->stopAll();
        QEventLoop untilStopped;
        connect(m_jobs, &ArchiveJobs::runningChanged, &untilStopped, [this, &untilStopped] {
            if (!m_jobs->isBusy())
                untilStopped.quit();
        });
        if (m_jobs->isBusy())
            untilStopped.exec();
        m_settlingJobs = wasSettling;
    }
    rememberWindows();
    m_closeToTray = false;
    saveLayout();
    // Not quit(), which would close the windows first, and a window may ask what to do with
    // text the store refuses. Once the event loop has ended, the windows save and close with
    // no question (AppState::isShuttingDown()).
    QCoreApplication::exit(0);
}

bool MainWindow::settleJobs(bool quitting)
{
    if (!m_jobs || !m_jobs->isBusy())
        return true;
    m_settlingJobs = true;
    const bool settled = JobsBeforeQuit::settle(this, m_jobs,
                                                quitting ? JobsBeforeQuit::Ending::Quit
                                                         : JobsBeforeQuit::Ending::CloseWindow);
    m_settlingJobs = false;
    return settled;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveLayout();
    if (m_closeToTray && m_trayIcon && m_trayIcon->isVisible()) {
        m_pane->saveNote();
        m_pane->saveVersionIfChanged();
        event->ignore();
        hide();
        return;
    }
    // The jobs' progress and results are this window's: they end before it closes.
    if (!settleJobs(false)) {
        event->ignore();
        return;
    }
    // Edits the store refuses are kept for the next start, or the user keeps the window.
    if (!m_pane->finishEditing()) {
        event->ignore();
        return;
    }
    event->accept();
}
