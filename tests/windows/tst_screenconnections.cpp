// SPDX-License-Identifier: MIT
// The screens against the objects that outlive them: every connection a screen
// makes to the application state, the account client, the themes or the
// preferences goes with the screen, so nothing calls into a screen that was
// closed and destroyed.

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/preferencesrepository.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/windows/statefixture.h"
#include "theme/thememanager.h"
#include "windows/notewindow/notewindows.h"
#include "windows/search/searchscreen.h"
#include "windows/todos/todosscreen.h"
#include "windows/trash/trashscreen.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QMetaMethod>
#include <QTest>

#include <functional>
#include <memory>

using AccountTest::FakeAccountServer;
using NotesTest::StateFixture;

namespace {

/// How many connections a signal has. QObject::receivers() is protected; a class
/// derived from QObject may name it.
class ReceiverCount : public QObject
{
public:
    template<typename Sender, typename Signal>
    static int of(const Sender *sender, Signal signal)
    {
        const QByteArray name =
            QByteArray::number(QSIGNAL_CODE) + QMetaMethod::fromSignal(signal).methodSignature();
        return (sender->*(&ReceiverCount::receivers))(name.constData());
    }
};

using ScreenFactory = std::function<QWidget *(AppState *, NoteWindows *)>;

/// The connections of every signal a screen could follow, in one list.
QList<int> receiverCounts(AppState *state)
{
    return {ReceiverCount::of(state, &AppState::notesChanged),
            ReceiverCount::of(state, &AppState::notebooksChanged),
            ReceiverCount::of(state, &AppState::noteDeletedExternally),
            ReceiverCount::of(state, &AppState::canShareChanged),
            ReceiverCount::of(state->notes(), &NoteRepository::changed),
            ReceiverCount::of(state->preferences(), &PreferencesRepository::changed),
            ReceiverCount::of(state->zentAccount(), &ZentAccount::Client::authStateChanged),
            ReceiverCount::of(state->themeManager(), &ThemeManager::themeChanged)};
}

} // namespace

Q_DECLARE_METATYPE(ScreenFactory)

class TestScreenConnections : public QObject
{
    Q_OBJECT

private slots:
    void destroyedScreenIsNeverCalled_data();
    void destroyedScreenIsNeverCalled();
};

void TestScreenConnections::destroyedScreenIsNeverCalled_data()
{
    QTest::addColumn<ScreenFactory>("make");
    QTest::newRow("to-do screen") << ScreenFactory([](AppState *state, NoteWindows *windows) {
        auto *screen = new TodosScreen(state, windows);
        screen->refresh();
        return static_cast<QWidget *>(screen);
    });
    QTest::newRow("search screen") << ScreenFactory([](AppState *state, NoteWindows *windows) {
        auto *screen = new SearchScreen(state, windows);
        screen->refresh();
        return static_cast<QWidget *>(screen);
    });
    QTest::newRow("trash screen") << ScreenFactory([](AppState *state, NoteWindows *) {
        auto *screen = new TrashScreen(state);
        screen->refresh();
        return static_cast<QWidget *>(screen);
    });
    QTest::newRow("welcome screen") << ScreenFactory([](AppState *state, NoteWindows *) {
        return static_cast<QWidget *>(new WelcomeScreen(state));
    });
}

void TestScreenConnections::destroyedScreenIsNeverCalled()
{
    QFETCH(ScreenFactory, make);
    StateFixture fixture;
    AppState *state = fixture.state();
    QVERIFY(state);
    const QList<int> before = receiverCounts(state);

    QWidget *screen = make(state, fixture.noteWindows());
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen));
    // Closed, the screen is only hidden: the state's signals still find it whole.
    screen->close();
    emit state->notesChanged(StoreChange());
    QCoreApplication::processEvents();
    delete screen;
    QCOMPARE(receiverCounts(state), before);

    // Everything that could have reached the screen happens; nothing reaches it.
    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    QTRY_VERIFY(state->zentAccount()->isAuthenticated());
    state->themeManager()->applyTheme(ThemeManager::Dark);
    state->themeManager()->applyTheme(ThemeManager::Light);
    state->preferences()->set(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    const QString noteId = fixture.addNote(QStringLiteral("After the screen"));
    state->setCurrentNoteId(noteId);
    emit state->notebooksChanged(StoreChange());
    emit state->canShareChanged(true);
    QVERIFY(state->notes()->softDelete(noteId));
    QCoreApplication::processEvents();
    state->zentAccount()->auth()->logout();
    QTRY_VERIFY(!state->zentAccount()->isAuthenticated());
}

QTEST_MAIN(TestScreenConnections)
#include "tst_screenconnections.moc"
