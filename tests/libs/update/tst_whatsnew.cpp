// SPDX-License-Identifier: MIT
#include <ZentUpdate/client.h>
#include <ZentUpdate/platform.h>
#include <ZentUpdate/releasenotesfetcher.h>
#include <ZentUpdate/whatsnew.h>
#include <ZentUpdate/whatsnewdialog.h>

#include "fakereleasehost.h"
#include "statusrecorder.h"
#include "testmanifest.h"
#include "tests/support/temporarydatadir.h"
#include "urlcatcher.h"
#include "widgetlookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>

#include <memory>

using ZentUpdate::Config;
using ZentUpdate::WhatsNewDialog;
using namespace UpdateTest;

namespace {

// The path the flows ask for first: the notes of 1.0.2, the version channelConfig reports as
// running, as the running label in every flow test shows. Tests compare requestedPaths against it
// to prove which requests were made.
const QString runningNotes = QStringLiteral("/notes/1.0.2/release-notes.md");
const QString newerNotes = QStringLiteral("/notes/1.1.0/release-notes.md");
// StatusRecorder records each report as "kind:text". The manual flow reports this one before
// showWhatsNewManual returns, since the test checks it with no wait.
const QString progressText = QStringLiteral("progress:Loading release notes…");
// Matched as a prefix of the last report. In manualDeadEnds every last report also ends in
// ":5000".
const QString noNotesBrief =
    QStringLiteral("brief:No release notes available for Zentrio Notes 1.0.2:5000");

// Gives an empty string when the label is missing, so a QCOMPARE on the result fails with a
// message instead of dereferencing null.
QString runningLabel(const QWidget *dialog)
{
    const auto *label = dialog->findChild<QLabel *>(QStringLiteral("runningLabel"));
    return label ? label->text() : QString();
}

} // namespace

/** The What's New dialog and the two flows that open it. */
class TestWhatsNew : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogLayout();
    void downloadOffer_data();
    void downloadOffer();
    void closeAccepts();
    void downloadOpensThenAccepts();
    void refusesLinksOutsideTheWeb();

    void startUpShowsRunningVersionNotes();
    void startUpWithoutNotesShowsNothing();
    void startUpAfterWindowClosedShowsNothing();

    void manualShowsRunningVersionNotes();
    void manualFallsBackToNewerBuild();
    void manualDeadEnds_data();
    void manualDeadEnds();
    void manualAfterWindowClosedShowsNothing();

private:
    void publishNewerBuild(const QUrl &notesAddress);

    // A fresh data directory for each test, made in init before the host and the dialogs exist.
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeReleaseHost> m_host;
    // Records the URLs the dialog opens, so tests can check which links and downloads reached it.
    // An empty list means nothing was opened.
    std::unique_ptr<UrlCatcher> m_browser;
    // The parent given to the flows. Resetting it mid-test stands for the user closing the main
    // window while a request is still in flight.
    std::unique_ptr<QWidget> m_window;
};

void TestWhatsNew::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_host = std::make_unique<FakeReleaseHost>();
    // If the fake host cannot start, QVERIFY returns from init and QtTest skips the test function.
    QVERIFY(m_host->start());
    m_browser = std::make_unique<UrlCatcher>();
    m_window = std::make_unique<QWidget>();
}

void TestWhatsNew::cleanup()
{
    // The window goes first, so any dialog parented to it is destroyed before the host and data
    // directory it came from.
    m_window.reset();
    m_browser.reset();
    m_host.reset();
    m_dataDir.reset();
    // The flows release their fetchers and clients once these have answered.
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::ReleaseNotesFetcher *>().isEmpty());
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::Client *>().isEmpty());
}

void TestWhatsNew::publishNewerBuild(const QUrl &notesAddress)
{
    // A manifest in ChannelFolder offering 1.1.0 for this platform's key, with a download at
    // /downloads/1.1.0. An empty notesAddress gives a build with no release-notes address, as the
    // "no-notes-address" case uses.
    m_host->serveManifest(
        ChannelFolder,
        manifestJson({{ZentUpdate::platformKey(),
                       artifactJson("1.1.0", m_host->url("/downloads/1.1.0"), notesAddress)}}));
}

void TestWhatsNew::dialogLayout()
{
    // The arguments are the notes markdown, the version shown, the running version and the
    // application name. The title and headline use the second, and the running label uses the
    // third.
    WhatsNewDialog dialog(QStringLiteral("# Highlights\n\n- Faster search"),
                          QStringLiteral("1.1.0"), QStringLiteral("1.0.2"),
                          QStringLiteral("Zentrio Notes"));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("What's New in Zentrio Notes 1.1.0"));
    QVERIFY(!dialog.isModal());
    QCOMPARE(dialog.size(), QSize(520, 420));

    auto *headline = dialog.findChild<QLabel *>(QStringLiteral("headlineLabel"));
    QVERIFY(headline);
    QCOMPARE(headline->text(), QStringLiteral("What's new in Zentrio Notes 1.1.0"));
    QVERIFY(headline->font().bold());
    // The headline's point size is two more than a default QLabel's.
    QCOMPARE(headline->font().pointSizeF(), QLabel().font().pointSizeF() + 2);

    auto *browser = dialog.findChild<QTextBrowser *>();
    QVERIFY(browser);
    QVERIFY(browser->toPlainText().contains(QLatin1String("Faster search")));

    auto *running = dialog.findChild<QLabel *>(QStringLiteral("runningLabel"));
    QCOMPARE(running->text(), QStringLiteral("You are running version 1.0.2"));
    QCOMPARE(running->styleSheet(), QStringLiteral("color: gray; font-size: 11px;"));
}

void TestWhatsNew::downloadOffer_data()
{
    QTest::addColumn<QUrl>("downloadUrl");
    QTest::addColumn<QStringList>("buttons");

    // A download button appears only for a web address. An empty URL and a file: URL both leave
    // only Close.
    QTest::newRow("with a download address")
        << QUrl(QStringLiteral("https://releases.example.com/notes/1.1.0/Notes.tar.gz"))
        << QStringList({"Download 1.1.0", "Close"});
    QTest::newRow("without one") << QUrl() << QStringList{"Close"};
    QTest::newRow("local file is no download")
        << QUrl(QStringLiteral("file:///usr/bin/xterm")) << QStringList{"Close"};
}

void TestWhatsNew::downloadOffer()
{
    QFETCH(QUrl, downloadUrl);
    QFETCH(QStringList, buttons);

    WhatsNewDialog dialog(QStringLiteral("Notes"), QStringLiteral("1.1.0"), QStringLiteral("1.0.2"),
                          QStringLiteral("Zentrio Notes"), nullptr, downloadUrl);
    QCOMPARE(buttonTexts(&dialog), buttons);
}

void TestWhatsNew::closeAccepts()
{
    WhatsNewDialog dialog(QStringLiteral("Notes"), QStringLiteral("1.0.2"), QStringLiteral("1.0.2"),
                          QStringLiteral("Zentrio Notes"));
    dialog.show();

    // Close accepts the dialog rather than rejecting it, hides it, and opens nothing.
    QTest::mouseClick(button(&dialog, QStringLiteral("Close")), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QVERIFY(m_browser->urls.isEmpty());
}

void TestWhatsNew::downloadOpensThenAccepts()
{
    const QUrl download(QStringLiteral("https://releases.example.com/notes/1.1.0/Notes.tar.gz"));
    WhatsNewDialog dialog(QStringLiteral("Notes"), QStringLiteral("1.1.0"), QStringLiteral("1.0.2"),
                          QStringLiteral("Zentrio Notes"), nullptr, download);
    dialog.show();

    // One click both hands the address to the URL catcher and accepts the dialog.
    QTest::mouseClick(button(&dialog, QStringLiteral("Download 1.1.0")), Qt::LeftButton);

    QCOMPARE(m_browser->urls, QList<QUrl>{download});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void TestWhatsNew::refusesLinksOutsideTheWeb()
{
    WhatsNewDialog dialog(
        QStringLiteral("[blog](https://example.com/blog) and [script](file:///tmp/run.sh)"),
        QStringLiteral("1.0.2"), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    dialog.show();
    // The dialog must be on screen before clickLink clicks into the browser's text.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *browser = dialog.findChild<QTextBrowser *>();

    // ignoreMessage silences the refusal warning and also makes QTest fail the function if that
    // warning is never logged.
    QTest::ignoreMessage(QtWarningMsg,
                         "ZentUpdate: refused to open link in release notes: file:///tmp/run.sh");
    QVERIFY(clickLink(browser, QStringLiteral("file:///tmp/run.sh")));
    QVERIFY(m_browser->urls.isEmpty());

    // After a refused link, a web link in the same browser still opens, so one refusal does not
    // block later clicks.
    QVERIFY(clickLink(browser, QStringLiteral("https://example.com/blog")));
    QCOMPARE(m_browser->urls, QList<QUrl>{QUrl(QStringLiteral("https://example.com/blog"))});
}

void TestWhatsNew::startUpShowsRunningVersionNotes()
{
    // The start-up flow: the running version's notes are served, so the dialog appears
    // asynchronously as the window's child.
    m_host->serve(runningNotes, FakeReleaseHost::markdown("# 1.0.2\n\n- Checklists"));
    ZentUpdate::showWhatsNew(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                             m_window.get());

    QTRY_COMPARE(m_window->findChildren<WhatsNewDialog *>().size(), 1);
    auto *dialog = m_window->findChild<WhatsNewDialog *>();
    QVERIFY(dialog->isVisible());
    // The start-up dialog deletes itself when closed and is not modal. With shown and running
    // versions equal (1.0.2), it offers only Close.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("What's New in Zentrio Notes 1.0.2"));
    QCOMPARE(buttonTexts(dialog), QStringList{"Close"});
    QCOMPARE(runningLabel(dialog), QStringLiteral("You are running version 1.0.2"));
    QVERIFY(dialog->findChild<QTextBrowser *>()->toPlainText().contains("Checklists"));
    QCOMPARE(m_host->requestedPaths(), QStringList{runningNotes});
}

void TestWhatsNew::startUpWithoutNotesShowsNothing()
{
    // A newer build and its notes are published, but the running version's notes are not. The
    // start-up flow must not fall back to the newer build.
    publishNewerBuild(m_host->url(newerNotes));
    m_host->serve(newerNotes, FakeReleaseHost::markdown("Newer"));
    ZentUpdate::showWhatsNew(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                             m_window.get());

    // The fetcher goes right after the handler that would open the dialog.
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::ReleaseNotesFetcher *>().isEmpty());
    QVERIFY(qApp->findChildren<ZentUpdate::Client *>().isEmpty());
    // allWidgetsOf searches every widget, not only the window's children, so a dialog opened with
    // no parent would also be caught.
    QVERIFY(allWidgetsOf<WhatsNewDialog>().isEmpty());
    // No update check: only the running version's notes were asked for.
    QCOMPARE(m_host->requestedPaths(), QStringList{runningNotes});
}

void TestWhatsNew::startUpAfterWindowClosedShowsNothing()
{
    m_host->serve(runningNotes, FakeReleaseHost::markdown("Notes"));
    ZentUpdate::showWhatsNew(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                             m_window.get());
    // The parent is destroyed while the notes request is pending. The answer still arrives (one
    // request), but no dialog may be made.
    m_window.reset();

    QTRY_COMPARE(m_host->requests().size(), 1);
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::ReleaseNotesFetcher *>().isEmpty());
    QVERIFY(allWidgetsOf<WhatsNewDialog>().isEmpty());
}

void TestWhatsNew::manualShowsRunningVersionNotes()
{
    m_host->serve(runningNotes, FakeReleaseHost::markdown("Running notes"));
    StatusRecorder status;
    // Unlike the start-up flow, the manual flow reports its progress through the given handler.
    ZentUpdate::showWhatsNewManual(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                                   m_window.get(), status.handler());
    QCOMPARE(status.events, QStringList{progressText});

    QTRY_COMPARE(m_window->findChildren<WhatsNewDialog *>().size(), 1);
    // "done" has been reported by the time the dialog exists.
    QCOMPARE(status.events, QStringList({progressText, "done"}));
    auto *dialog = m_window->findChild<WhatsNewDialog *>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("What's New in Zentrio Notes 1.0.2"));
    QCOMPARE(buttonTexts(dialog), QStringList{"Close"});
    QCOMPARE(m_host->requestedPaths(), QStringList{runningNotes});
}

void TestWhatsNew::manualFallsBackToNewerBuild()
{
    // The running version's notes are not served, so the manual flow goes on to the update check
    // and the newer build's notes.
    publishNewerBuild(m_host->url(newerNotes));
    m_host->serve(newerNotes, FakeReleaseHost::markdown("# 1.1.0\n\nNewer notes"));
    StatusRecorder status;
    ZentUpdate::showWhatsNewManual(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                                   m_window.get(), status.handler());

    QTRY_COMPARE(m_window->findChildren<WhatsNewDialog *>().size(), 1);
    QCOMPARE(status.events, QStringList({progressText, "done"}));
    QCOMPARE(m_host->requestedPaths(),
             QStringList({runningNotes, ChannelFolder + "latest.json", newerNotes}));
    QCOMPARE(m_host->requests().last().userAgent, QStringLiteral("ZentUpdateQt/0.1 (notes)"));

    auto *dialog = m_window->findChild<WhatsNewDialog *>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("What's New in Zentrio Notes 1.1.0"));
    // The title shows the fallback build 1.1.0, while the running label still shows 1.0.2. The
    // differing versions are what bring the Download button.
    QCOMPARE(runningLabel(dialog), QStringLiteral("You are running version 1.0.2"));
    QCOMPARE(buttonTexts(dialog), QStringList({"Download 1.1.0", "Close"}));
    QVERIFY(dialog->findChild<QTextBrowser *>()->toPlainText().contains("Newer notes"));

    QTest::mouseClick(button(dialog, QStringLiteral("Download 1.1.0")), Qt::LeftButton);
    // The download address is the one the manifest published, not the notes address.
    QCOMPARE(m_browser->urls, QList<QUrl>{m_host->url("/downloads/1.1.0")});
}

void TestWhatsNew::manualDeadEnds_data()
{
    QTest::addColumn<QString>("setup");
    // Each setup arranges the host so the manual flow finds no dialog to open. The final report
    // must start with brief.
    QTest::addColumn<QString>("brief"); // the start of the last report

    const QString notLoaded = QStringLiteral("brief:Couldn't load the release notes: ");
    // The manifest lists only the running version 1.0.2, so there is no newer build to fall back
    // to.
    QTest::newRow("no newer build") << "current" << noNotesBrief;
    QTest::newRow("newer build without release-notes address")
        << "no-notes-address" << noNotesBrief;
    // The manifest points at newerNotes, but nothing serves that path.
    QTest::newRow("newer build whose notes are missing") << "notes-missing" << noNotesBrief;
    // When the host cannot be asked, the user learns that, as the update check says it.
    QTest::newRow("update check fails") << "check-fails" << notLoaded + "network error: ";
    QTest::newRow("release host never answers")
        << "never" << notLoaded + "network error: request timed out:5000";
    QTest::newRow("release host not reachable") << "unreachable" << notLoaded + "network error: ";
}

void TestWhatsNew::manualDeadEnds()
{
    QFETCH(QString, setup);
    QFETCH(QString, brief);

    if (setup == QLatin1String("current")) {
        m_host->serveManifest(
            ChannelFolder,
            manifestJson({{ZentUpdate::platformKey(),
                           artifactJson("1.0.2", m_host->url("/d"), m_host->url(runningNotes))}}));
    } else if (setup == QLatin1String("no-notes-address")) {
        publishNewerBuild(QUrl());
    } else if (setup == QLatin1String("notes-missing")) {
        publishNewerBuild(m_host->url(newerNotes));
    } else if (setup == QLatin1String("check-fails")) {
        m_host->serve(ChannelFolder + "latest.json", FakeReleaseHost::status(500));
    } else {
        m_host->serve(runningNotes, FakeReleaseHost::never());
        m_host->serve(ChannelFolder + "latest.json", FakeReleaseHost::never());
    }

    Config configuration = m_host->channelConfig();
    if (setup == QLatin1String("never"))
        configuration.transferTimeoutMs = UnansweredTimeoutMs;
    if (setup == QLatin1String("unreachable")) {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer closed;
        // Listening on port 0 picks a free port. Closing it at once leaves a port where
        // connections are refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        configuration.manifestBaseUrl.setPort(closed.serverPort());
        closed.close();
    }
    StatusRecorder status;
    ZentUpdate::showWhatsNewManual(configuration, QStringLiteral("Zentrio Notes"), m_window.get(),
                                   status.handler());

    // Exactly three reports are expected: progress, then "done", then the brief. "done" comes
    // before the dead-end message.
    QTRY_COMPARE(status.events.size(), 3);
    QCOMPARE(status.events.mid(0, 2), QStringList({progressText, "done"}));
    // QVERIFY2 prints the actual report when the prefix does not match.
    QVERIFY2(status.events.at(2).startsWith(brief), qPrintable(status.events.at(2)));
    QVERIFY(status.events.at(2).endsWith(QLatin1String(":5000")));
    // Every client and fetcher goes right after the handler that would open a dialog.
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::Client *>().isEmpty() &&
                qApp->findChildren<ZentUpdate::ReleaseNotesFetcher *>().isEmpty());
    QVERIFY(allWidgetsOf<WhatsNewDialog>().isEmpty());
}

void TestWhatsNew::manualAfterWindowClosedShowsNothing()
{
    publishNewerBuild(m_host->url(newerNotes));
    m_host->serve(newerNotes, FakeReleaseHost::markdown("Newer notes"));
    StatusRecorder status;
    ZentUpdate::showWhatsNewManual(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                                   m_window.get(), status.handler());
    m_window.reset();

    // The manual flow still reports "done" when its window is gone. It just opens no dialog.
    QTRY_COMPARE(status.events, QStringList({progressText, "done"}));
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::Client *>().isEmpty());
    QVERIFY(allWidgetsOf<WhatsNewDialog>().isEmpty());
}

QTEST_MAIN(TestWhatsNew)
#include "tst_whatsnew.moc"
