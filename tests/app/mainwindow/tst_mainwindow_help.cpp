// SPDX-License-Identifier: MIT
// The Help and Developer menus of the main window: about, the update checks and
// what's new, feedback, and the sample notes.

#include "tests/app/mainwindow/mainwindowmenutestcase.h"
#include "tests/support/shownshortcuts.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/snapshotrepository.h"
#include "widgets/messages/webpage.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/welcome/welcomescreen.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <optional>

using NotesTest::MainWindowMenuTestCase;
using NotesTest::MessageBoxSeen;

namespace {

/// Catches the addresses handed to the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every address handed to open(), in arrival order; the feedback test checks that exactly one
    // arrives and reads the first.
    QList<QUrl> urls;

public slots:
    // The slot is looked up by the name "open" given to QDesktopServices::setUrlHandler(), so
    // renaming it stops the handler from being reached.
    void open(const QUrl &url) { urls << url; }
};

/// Stands for a desktop without a browser: opening an address fails.
class NoBrowser : public QObject
{
    Q_OBJECT

public:
    // The handlers stay registered for http and https for as long as this object lives, so scope
    // it to the test rows that need a failing browser.
    NoBrowser()
    {
        // A handler without the named slot: QDesktopServices::openUrl() fails.
        for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
            QDesktopServices::setUrlHandler(scheme, this, "missingSlot");
    }
    ~NoBrowser() override
    {
        // Unsetting removes any handler for these schemes rather than restoring one set earlier,
        // so later tests in the same process get the default opener back.
        for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
            QDesktopServices::unsetUrlHandler(scheme);
    }
};

} // namespace

// Each private slot is a test function run by QTest; a slot ending in _data supplies rows to the
// slot of the same name without it.
class TestMainWindowHelp : public MainWindowMenuTestCase
{
    Q_OBJECT

private slots:
    void developerMenu_data();
    void developerMenu();
    void loadSampleNotes();
    void about();
    void updateCommandsReportInTheStatusBar_data();
    void updateCommandsReportInTheStatusBar();
    void sendFeedbackOpensTheFeedbackPage();
    void withoutABrowserTheAddressIsShown_data();
    void withoutABrowserTheAddressIsShown();
};

// Only the exact value "1" offers the developer items; "true" does not, and a null QByteArray
// stands for a variable that is never set.
void TestMainWindowHelp::developerMenu_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("offered");
    QTest::newRow("1: offered") << QByteArray("1") << true;
    QTest::newRow("true: not offered") << QByteArray("true") << false;
    QTest::newRow("unset: not offered") << QByteArray() << false;
}

void TestMainWindowHelp::developerMenu()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, offered);
    // The null row leaves the environment untouched, and the variable is set before openWith()
    // builds the window it is checked against.
    if (!value.isNull())
        qputenv("NOTES_DEV", value);
    QVERIFY(openWith());
    const QStringList help = m_fixture->menuTexts(QStringLiteral("&Help"));
    if (offered) {
        // With the developer items, Load Sample Notes sits between two separators, after the
        // feedback item and before About Qt.
        QCOMPARE(help, (QStringList{"About Zentrio Notes", "What's &New...",
                                    "Check for &Updates...", "Send &Feedback...", "---",
                                    "Load &Sample Notes", "---", "About Qt"}));
    } else {
        // Without them, both the item and one of its separators are gone, leaving a single
        // separator.
        QVERIFY(!help.contains(QStringLiteral("Load &Sample Notes")));
        QCOMPARE(help.count(QStringLiteral("---")), 1);
    }
}

void TestMainWindowHelp::loadSampleNotes()
{
    qputenv("NOTES_DEV", "1");
    MainWindow *window = openWith();
    QVERIFY(window);
    const int before = int(m_fixture->state()->notes()->getAll().size());
    QAction *load = action(QStringLiteral("&Help"), QStringLiteral("Load &Sample Notes"));

    // Answering No first shows that nothing is loaded unless the question is confirmed, and that
    // No is the default button.
    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(QMessageBox::No, &seen);
    load->trigger();
    QCOMPARE(seen.title, QStringLiteral("Load Sample Notes"));
    QCOMPARE(seen.defaultButton, int(QMessageBox::No));
    QCOMPARE(int(m_fixture->state()->notes()->getAll().size()), before);

    NotesTest::answerNextMessageBox(QMessageBox::Yes);
    load->trigger();
    // Confirming adds exactly seven notes, and the status bar reports that same count.
    QCOMPARE(int(m_fixture->state()->notes()->getAll().size()), before + 7);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Loaded 7 sample note(s)."));
}

void TestMainWindowHelp::about()
{
    QVERIFY(openWith());
    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(QMessageBox::Ok, &seen);
    action(QStringLiteral("&Help"), QStringLiteral("About Zentrio Notes"))->trigger();
    QCOMPARE(seen.title, QStringLiteral("About Zentrio Notes"));
    // The version is read at run time, so the expected text follows whatever version the
    // application reports.
    QCOMPARE(seen.text,
             QStringLiteral("Zentrio Notes %1\n\nSearch-first, zero-friction note-taking.")
                 .arg(QCoreApplication::applicationVersion()));
}

// Each row pairs a Help item with the progress text shown while it runs; the item ends in three
// dots, while the progress text ends in a single ellipsis character.
void TestMainWindowHelp::updateCommandsReportInTheStatusBar_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("progress");
    QTest::newRow("What's New") << "What's &New..."
                                << "Loading release notes…";
    QTest::newRow("Check for Updates") << "Check for &Updates..."
                                       << "Checking for updates…";
}

void TestMainWindowHelp::updateCommandsReportInTheStatusBar()
{
    QFETCH(QString, item);
    QFETCH(QString, progress);
    MainWindow *window = openWith();
    QVERIFY(window);
    // Only visible labels count, so a progress label that is hidden once the work ends no longer
    // matches.
    auto progressShown = [window] {
        QStringList texts;
        for (QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
            if (label->isVisible())
                texts << label->text();
        }
        return texts;
    };
    action(QStringLiteral("&Help"), item)->trigger();
    // The progress text must already show when trigger() returns, before any reply can arrive.
    QVERIFY(progressShown().contains(progress));
    // The release host cannot be reached: the progress ends in a brief message.
    QTRY_VERIFY_WITH_TIMEOUT(!window->statusBar()->currentMessage().isEmpty(), 20000);
    QVERIFY(!progressShown().contains(progress));
}

void TestMainWindowHelp::sendFeedbackOpensTheFeedbackPage()
{
    QVERIFY(openWith());
    UrlCatcher catcher;
    // The handler covers https only and is removed right after the trigger, so it cannot reach
    // later tests; "open" must match UrlCatcher's slot name.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    action(QStringLiteral("&Help"), QStringLiteral("Send &Feedback..."))->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Exactly one address is opened, and its query carries tags=notes.
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.at(0).host(), QStringLiteral("feedback.zentrio.com"));
    QCOMPARE(QUrlQuery(catcher.urls.at(0)).queryItemValue(QStringLiteral("tags")),
             QStringLiteral("notes"));
}

void TestMainWindowHelp::withoutABrowserTheAddressIsShown_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("browserStarts"); // a browser starts, then fails
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");
    // Four rows in all: both commands, each with no browser and with a browser that starts and
    // then fails.
    for (const bool starts : {false, true}) {
        const char *how = starts ? "browser fails after starting" : "no browser";
        QTest::addRow("Send Feedback, %s", how) << "feedback" << starts << "Send Feedback"
                                                << "https://feedback.zentrio.com/?tags=notes";
        QTest::addRow("Sign In, %s", how) << "sign in" << starts << "Sign In"
                                          << "/account/login?client_id=";
    }
}

void TestMainWindowHelp::withoutABrowserTheAddressIsShown()
{
    QFETCH(QString, command);
    QFETCH(bool, browserStarts);
    QFETCH(QString, title);
    QFETCH(QString, address);
    MainWindow *window = openWith();
    QVERIFY(window);
    // The optional holds NoBrowser only in the rows without a browser, so its handlers are removed
    // when the function returns.
    std::optional<NoBrowser> noBrowser;
    QTemporaryDir openerDir;
    if (browserStarts) {
        // The desktop's opener starts the browser, which exits with an error: the
        // opener then ends with one too, as xdg-open does.
        const QString opener = openerDir.filePath(QStringLiteral("xdg-open"));
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script waits 0.2 s and then exits with status 4, so the failure is reported only
        // after a short delay.
        script.write("#!/bin/sh\nsleep 0.2\nexit 4\n");
        script.close();
        // Owner execute permission is needed for the script to run as a program.
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        WebPage::setOpener(opener);
    } else {
        noBrowser.emplace();
    }
    // Declared after openerDir, so on any return, including a failed QVERIFY, the opener is reset
    // before the directory holding the script is removed.
    const auto restoreOpener = qScopeGuard([] { WebPage::setOpener(QString()); });
    QString seenTitle;
    QString seenAddress;
    bool addressWhole = false;
    // The callback runs while the dialog is open; it writes to locals captured by reference, which
    // outlive the dialog.
    NotesTest::onNextModal([&](QWidget *dialog) {
        auto *field = dialog->findChild<QTextEdit *>(QStringLiteral("addressField"));
        QVERIFY(field);
        seenTitle = dialog->windowTitle();
        seenAddress = field->toPlainText();
        // The address has no spaces: it wraps anywhere, and every line of it shows.
        const QTextDocument *document = field->document();
        // Whole means no part of the address is wider than the viewport and its full height fits,
        // with one pixel of slack.
        addressWhole = document->idealWidth() <= field->viewport()->width() &&
                       document->size().height() <= field->viewport()->height() + 1;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Copy Address"))
                button->click();
        }
    });
    // Clearing the clipboard first keeps a previous row's copy from satisfying the comparison
    // below.
    QApplication::clipboard()->clear();
    if (command == QLatin1String("feedback")) {
        action(QStringLiteral("&Help"), QStringLiteral("Send &Feedback..."))->trigger();
    } else {
        action(QStringLiteral("&File"), QStringLiteral("&Sign In..."))->trigger();
        // The File item alone does not start signing in here; the welcome screen's signal is
        // emitted to request it.
        emit m_fixture->part<WelcomeScreen>("welcomeScreen")->signInRequested();
    }
    // QTRY waits because the dialog can appear only after the opener fails, which takes about 0.2
    // s with the script.
    QTRY_COMPARE(seenTitle, title);
    // Only a substring is checked, because the sign-in address holds more than its fixed path; the
    // full address is printed on failure.
    QVERIFY2(seenAddress.contains(address), qPrintable(seenAddress));
    QVERIFY(addressWhole);
    QCOMPARE(QApplication::clipboard()->text(), seenAddress);
    if (command != QLatin1String("feedback")) {
        // The page opened by hand still signs in: the listener waits for it.
        QVERIFY(m_fixture->state()->zentAccount()->auth()->isSignInPending());
    }
}

QTEST_MAIN(TestMainWindowHelp)

#include "tst_mainwindow_help.moc"
