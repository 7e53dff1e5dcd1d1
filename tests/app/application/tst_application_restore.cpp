// SPDX-License-Identifier: MIT
// What a start brings back from the last run: the note windows and the todos
// window open at the last quit, the text kept at the last close, and what is new
// since the version that ran last.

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

class TestApplicationRestore : public ApplicationFixture
{
    Q_OBJECT

private slots:
    // Each row stores a note-window list before the start; ids in it are swapped for the ids of
    // two notes the case stores itself.
    void restoresTheNoteWindowsOfTheLastQuit_data();
    void restoresTheNoteWindowsOfTheLastQuit();
    void restoresTheTodosWindowOfTheLastQuit_data();
    void restoresTheTodosWindowOfTheLastQuit();
    void textKeptAtTheLastCloseComesBack();
    void whatsNewAfterAnUpgrade_data();
    void whatsNewAfterAnUpgrade();
};

void TestApplicationRestore::restoresTheNoteWindowsOfTheLastQuit_data()
{
    QTest::addColumn<QString>("stored"); ///< FIRST and SECOND stand for two note ids
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("removed");
    // The empty item between the commas is skipped, so two ids give two windows.
    QTest::newRow("two ids with an empty item between") << "FIRST,,SECOND" << 2 << true;
    QTest::newRow("one id") << "SECOND" << 1 << true;
    // The id that names no stored note opens nothing, but the value is still taken away.
    QTest::newRow("an id of no note: no window") << "FIRST,no-such-note" << 1 << true;
    // An empty value opens no window and stays stored after the start.
    QTest::newRow("empty value: left in place") << "" << 0 << false;
}

void TestApplicationRestore::restoresTheNoteWindowsOfTheLastQuit()
{
    QFETCH(QString, stored);
    QFETCH(int, windows);
    QFETCH(bool, removed);
    const QString first = storeNote(QStringLiteral("First"));
    const QString second = storeNote(QStringLiteral("Second"));
    // The placeholders are replaced on a copy, so "FIRST,,SECOND" becomes the first id, an empty
    // item and the second id.
    QVERIFY(storePreference(QStringLiteral("restore_note_windows"),
                            QString(stored)
                                .replace(QStringLiteral("FIRST"), first)
                                .replace(QStringLiteral("SECOND"), second)));

    // The preference has to be stored before start(), since the start is when it is read.
    QVERIFY(start());
    AppState *state = app()->state();
    NoteWindows *noteWindows = app()->noteWindows();
    QCOMPARE(noteWindows->openIds().size(), windows);
    // Only the two-window row names which notes must be open; the other rows check the count
    // alone.
    if (windows == 2)
        QVERIFY(noteWindows->isOpen(first) && noteWindows->isOpen(second));
    // "removed" is true when the start took the value away, so it would not restore the same
    // windows twice.
    QCOMPARE(!state->preferences()->get(QStringLiteral("restore_note_windows")).has_value(),
             removed);
    // Restored note windows come in addition to the main window, not in its place.
    QVERIFY(app()->mainWindow()->isVisible());
}

void TestApplicationRestore::restoresTheTodosWindowOfTheLastQuit_data()
{
    QTest::addColumn<QString>("stored"); ///< null: nothing stored
    QTest::addColumn<bool>("shown");
    QTest::newRow("open at the last quit") << "1" << true;
    QTest::newRow("closed at the last quit") << "0" << false;
    QTest::newRow("nothing stored") << QString() << false;
}

void TestApplicationRestore::restoresTheTodosWindowOfTheLastQuit()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    // A null row stores nothing, so the key is absent, which differs from the stored "0" row.
    if (!stored.isNull())
        QVERIFY(storePreference(QStringLiteral("restore_todos_window"), stored));

    QVERIFY(start());
    QWidget *todos = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("To-Dos — Zentrio Notes"))
            todos = widget;
    }
    // A missing window and a hidden one both count as not shown.
    QCOMPARE(todos && todos->isVisible(), shown);
    // Asked for once: the next start opens it only when the next quit asks again.
    if (shown)
        QVERIFY(!app()->state()->preferences()->get(QStringLiteral("restore_todos_window")));
    QVERIFY(app()->mainWindow()->isVisible());
}

// Text a window could not save when it closed is a note again at the next
// start, and the status bar says so.
void TestApplicationRestore::textKeptAtTheLastCloseComesBack()
{
    const QString body = QStringLiteral(R"([{"insert":"Kept at the last close\n"}])");
    // The text is kept before start(), so the start finds it waiting to be recovered.
    QVERIFY(UnsavedEdits::keep(QStringLiteral("gone"), QString(), body));

    QVERIFY(start());
    bool found = false;
    // The recovered note is matched by its body alone, since the case does not rely on its id.
    for (const Note &note : app()->state()->notes()->getAll())
        found = found || note.body == body;
    QVERIFY(found);
    QCOMPARE(app()->mainWindow()->statusBar()->currentMessage(),
             QStringLiteral("Recovered the unsaved changes of 1 note."));
    // The kept file is gone after recovery, so a later start would not recover the same text
    // again.
    QVERIFY(QDir(UnsavedEdits::folder()).entryList(QDir::Files).isEmpty());
}

void TestApplicationRestore::whatsNewAfterAnUpgrade_data()
{
    QTest::addColumn<QString>("stored"); ///< null: no value stored
    QTest::addColumn<bool>("shown");
    QTest::newRow("first run") << QString() << true;
    QTest::newRow("empty value") << "" << true;
    QTest::newRow("an older version") << "1.0.1" << true;
    QTest::newRow("a word") << "latest" << true;
    // A version of four parts counts as no version, so the notes are shown as for a first run.
    QTest::newRow("four parts read as none") << "1.0.2.1" << true;
    // The running version is 1.0.2, the value stored after a showing.
    QTest::newRow("this version") << "1.0.2" << false;
    QTest::newRow("a newer version") << "2.0" << false;
}

void TestApplicationRestore::whatsNewAfterAnUpgrade()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    if (!stored.isNull())
        QVERIFY(storePreference(QStringLiteral("last_whats_new_version"), stored));

    QVERIFY(start());
    // Asked for means the release notes are being fetched now.
    QCOMPARE(fetchersUnderWay(), shown ? 1 : 0);
    const QString after =
        app()->state()->preferences()->get(QStringLiteral("last_whats_new_version"), QString());
    // When shown, the running version is stored at once; otherwise the stored value is left
    // exactly as it was.
    QCOMPARE(after, shown ? QStringLiteral("1.0.2") : stored);
    // Notes that cannot be fetched show nothing, and the version stays stored.
    QTRY_COMPARE(fetchersUnderWay(), 0);
    // After the fetch fails, no dialog is left open.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

int main(int argc, char *argv[])
{
    // Without a chosen platform the test runs offscreen, so it needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object is built before the test object, because the cases create widgets.
    TestingApplication application(argc, argv);
    TestApplicationRestore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application_restore.moc"
