// SPDX-License-Identifier: MIT
#include "tests/app/mainwindow/mainwindowfixture.h"

#include "app/application/application.h"
#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/state/fakeserviceenvironment.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/state/storeddata.h"
#include "tests/support/temporarydatadir.h"
#include "tests/widgets/notelist/notelisttesting.h"
#include "windows/notewindow/notewindows.h"
#include "windows/search/searchscreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/tokenstore.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

using AccountTest::FakeAccountServer;
using AccountTest::MemoryTokenStore;

namespace NotesTest {

namespace {

/// Owns the pollers below; a fixture that goes stops the ones still waiting, so that
/// none outlives its test case and acts on the next one's dialogs.
QObject &pollerOwner()
{
    // The function-local static lives until the program ends and parents every poll timer.
    static QObject owner;
    return owner;
}

/// Polls for a widget `find` returns, runs `action` on it once, then gives up after a while.
void onNext(std::function<QWidget *()> find, std::function<void(QWidget *)> action,
            std::function<void(QWidget *)> close)
{
    // Parenting the timer to the owner lets a fixture's destructor find and delete it.
    auto *timer = new QTimer(&pollerOwner());
    timer->setInterval(10);
    // 1000 ticks of 10 ms give up after about ten seconds; the counter is shared because the
    // lambda's captured copies cannot be changed.
    auto remaining = std::make_shared<int>(1000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, action, close, remaining] {
        QWidget *widget = find();
        // A widget that exists but is hidden counts as not there yet.
        if (!widget || !widget->isVisible()) {
            if (--*remaining <= 0) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // The timer stops before the action runs, so it cannot fire again while the action is
        // running.
        timer->stop();
        timer->deleteLater();
        // The action may delete the widget; the QPointer then becomes null and the close step is
        // skipped.
        const QPointer<QWidget> guard(widget);
        action(widget);
        // Closing only what the action left open ends a dialog's own event loop.
        if (guard && guard->isVisible())
            close(guard);
    });
    timer->start();
}

} // namespace

MainWindowFixture::MainWindowFixture()
    : m_dataDir(std::make_unique<TemporaryDataDir>())
    , m_server(std::make_unique<FakeAccountServer>())
    , m_jobs(std::make_unique<ArchiveJobs>())
{
    // The organization and application names decide where QSettings places its files.
    QCoreApplication::setOrganizationName(QStringLiteral("Zentrio"));
    QCoreApplication::setApplicationName(QStringLiteral("Notes"));
    // The window's layout goes to a settings file of this test case.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dataDir->filePath(QStringLiteral("settings")));
    // Both formats are redirected, so either format the window uses writes into this case's
    // folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_dataDir->filePath(QStringLiteral("settings")));
    // If the fake server does not start, m_services stays null and startSyncService() returns
    // false.
    if (!m_server->start())
        return;
    m_services = std::make_unique<FakeServiceEnvironment>(*m_server);
}

MainWindowFixture::~MainWindowFixture()
{
    // Only timers still waiting are direct children, since each one deletes itself once done.
    qDeleteAll(pollerOwner().findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly));
    // Windows and state are closed before the sync and service environments go.
    closeAll();
    m_sync.reset();
    m_services.reset();
}

QString MainWindowFixture::dataPath() const
{
    return m_dataDir->path();
}

bool MainWindowFixture::startSyncService()
{
    m_sync = std::make_unique<FakeSyncEnvironment>();
    // A ready sync environment counts only when the services were started too.
    return m_services && m_sync->isReady();
}

bool MainWindowFixture::signIn()
{
    if (!m_state)
        return false;
    ZentAccount::Client *account = m_state->zentAccount();
    account->auth()->login(FakeAccountServer::userEmail(), FakeAccountServer::userPassword(), {});
    // Sign-in may take up to five seconds before false is returned.
    return QTest::qWaitFor([account] { return account->isAuthenticated(); }, 5000);
}

bool MainWindowFixture::startState(bool signedIn)
{
    // The shared store holds the issued tokens, so the state starts signed in without a login.
    auto tokens = std::make_shared<MemoryTokenStore::Shared>();
    if (signedIn) {
        const FakeAccountServer::Tokens issued = m_server->issueTokens();
        tokens->items.insert(QLatin1String(ZentAccount::TokenStore::AccessTokenKey), issued.access);
        tokens->items.insert(QLatin1String(ZentAccount::TokenStore::RefreshTokenKey),
                             issued.refresh);
    }
    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>(tokens));
    // The state has to be prepared before initialize() runs.
    Application::prepareState(state.get());
    if (!state->initialize())
        return false;
    // m_state changes only on success, so a failed start leaves the previous state in place.
    m_state = std::move(state);
    m_noteWindows = std::make_unique<NoteWindows>(m_state.get());
    return true;
}

bool MainWindowFixture::startEmptyState()
{
    if (!startState())
        return false;
    const QList<Note> welcome = m_state->notes()->getAll();
    // Every note the start created is deleted for good; the first failed deletion makes the call
    // fail.
    for (const Note &note : welcome) {
        if (!m_state->notes()->hardDelete(note.id))
            return false;
    }
    return true;
}

MainWindow *MainWindowFixture::openWindow()
{
    // A state is started on first use when none exists yet.
    if (!m_state && !startState())
        return nullptr;
    m_window = std::make_unique<MainWindow>(m_state.get(), m_noteWindows.get(), m_jobs.get());
    return m_window.get();
}

MainWindow *MainWindowFixture::showWindow(const QString &currentNoteId)
{
    // The current note is set before the window is built, so the window opens on it; with no state
    // yet the id is ignored.
    if (!currentNoteId.isEmpty() && m_state)
        m_state->setCurrentNoteId(currentNoteId);
    MainWindow *window = openWindow();
    if (!window)
        return nullptr;
    window->show();
    // A window that is never exposed gives nullptr rather than a half-shown window.
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

void MainWindowFixture::destroyWindow()
{
    m_window.reset();
}

void MainWindowFixture::closeAll()
{
    // As the application ends: the jobs first, then the window, before the state.
    m_jobs->stopAndWait();
    m_window.reset();
    if (m_noteWindows)
        m_noteWindows->closeAll();
    m_state.reset();
    m_noteWindows.reset();
}

QString MainWindowFixture::bodyOf(const QStringList &lines)
{
    QJsonArray ops;
    for (const QString &line : lines)
        ops.append(QJsonObject{{QStringLiteral("insert"), line + QLatin1Char('\n')}});
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

QString MainWindowFixture::addNote(const QStringList &lines, const QString &notebookId,
                                   int minutesAgo)
{
    return StoredData::addNote(m_state.get(), bodyOf(lines), notebookId, minutesAgo);
}

QString MainWindowFixture::addNotebook(const QString &name)
{
    return StoredData::addNotebook(m_state.get(), name);
}

Note MainWindowFixture::note(const QString &id) const
{
    return StoredData::note(m_state.get(), id);
}

QList<QMenu *> MainWindowFixture::menusTitled(const QString &menuTitle) const
{
    QList<QMenu *> menus;
    const auto entries = m_window->menuBar()->actions();
    for (QAction *menuEntry : entries) {
        // Several menu-bar entries may share a title, and all their menus are collected.
        if (menuEntry->text() == menuTitle && menuEntry->menu())
            menus << menuEntry->menu();
    }
    return menus;
}

QAction *MainWindowFixture::menuAction(const QString &menuTitle, const QString &itemText) const
{
    const QList<QMenu *> menus = menusTitled(menuTitle);
    for (QMenu *menu : menus) {
        const auto items = menu->actions();
        for (QAction *item : items) {
            // The first item with the text wins, searching the menus in menu-bar order.
            if (item->text() == itemText)
                return item;
        }
    }
    return nullptr;
}

QStringList MainWindowFixture::menuTexts(const QString &menuTitle) const
{
    QStringList texts;
    const QList<QMenu *> menus = menusTitled(menuTitle);
    for (QMenu *menu : menus) {
        const auto items = menu->actions();
        for (QAction *item : items) {
            // Hidden items are left out, and separators show as "---".
            if (item->isVisible())
                texts << (item->isSeparator() ? QStringLiteral("---") : item->text());
        }
    }
    return texts;
}

QStringList MainWindowFixture::listedIds() const
{
    return NotesTest::listedIds(*part<NoteListWidget>("noteList"));
}

QStringList MainWindowFixture::listedRows() const
{
    const auto *list = part<NoteListWidget>("noteList");
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        // Each row reads as the note id, a space and the listed title.
        rows << list->noteIdAt(row) + QLatin1Char(' ') +
                    NotesTest::rowData(*list, row, NoteListWidget::TitleRole).toString();
    }
    return rows;
}

void MainWindowFixture::typeAtEnd(const QString &text) const
{
    auto *editor = part<NoteEditor>("editor");
    // The cursor goes to the end first, so the text is appended after the body.
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(text);
}

bool MainWindowFixture::chooseInSearchWindow(const QString &text, const QString &noteId) const
{
    m_window->showSearchWindow();
    SearchScreen *screen = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The last search screen among the top-level widgets is used.
        if (auto *found = qobject_cast<SearchScreen *>(widget))
            screen = found;
    }
    if (!screen)
        return false;
    screen->findChild<QLineEdit *>()->setText(text);
    screen->onSearch();
    auto *results = screen->findChild<NoteListWidget *>();
    // The results come from the search's own threads.
    const bool listed = QTest::qWaitFor([results, &noteId] {
        for (int row = 0; row < results->count(); ++row) {
            if (results->noteIdAt(row) == noteId)
                return true;
        }
        return false;
    });
    if (!listed)
        return false;
    results->selectNote(noteId);
    // The result is true only if selecting really made the note the selected one.
    return results->selectedNoteId() == noteId;
}

void onNextModal(std::function<void(QWidget *dialog)> action)
{
    // A dialog the action leaves open is rejected, and any other modal widget is closed.
    onNext([] { return QApplication::activeModalWidget(); }, std::move(action),
           [](QWidget *widget) {
               if (auto *dialog = qobject_cast<QDialog *>(widget))
                   dialog->reject();
               else
                   widget->close();
           });
}

void answerNextMessageBox(int button, MessageBoxSeen *seen)
{
    onNextModal([button, seen](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box)
            return;
        if (seen) {
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->format = box->textFormat();
            // The default button is recorded as its standard-button value, or 0 when there is
            // none.
            seen->defaultButton =
                box->defaultButton() ? box->standardButton(box->defaultButton()) : 0;
        }
        // If the box has no such button, nothing is clicked and the poller rejects the box
        // afterwards.
        if (QAbstractButton *answer = box->button(QMessageBox::StandardButton(button)))
            answer->click();
    });
}

void onNextPopup(std::function<void(QMenu *menu)> action)
{
    onNext([] { return QApplication::activePopupWidget(); },
           [action](QWidget *widget) {
               // A popup that is not a menu is not handed to the action, but it is still closed.
               if (auto *menu = qobject_cast<QMenu *>(widget))
                   action(menu);
           },
           [](QWidget *widget) { widget->close(); });
}

bool triggerMenuItem(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            action->trigger();
            // The menu closes after the item is triggered; when no item has the text, nothing is
            // triggered and false is returned.
            menu->close();
            return true;
        }
    }
    return false;
}

} // namespace NotesTest
