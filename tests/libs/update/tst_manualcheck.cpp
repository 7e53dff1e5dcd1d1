// SPDX-License-Identifier: MIT
#include <ZentUpdate/client.h>
#include <ZentUpdate/manualcheck.h>
#include <ZentUpdate/platform.h>
#include <ZentUpdate/updatedialog.h>

#include "fakereleasehost.h"
#include "statusrecorder.h"
#include "testmanifest.h"
#include "tests/support/temporarydatadir.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

using ZentUpdate::Config;
using ZentUpdate::UpdateDialog;
using namespace UpdateTest;

namespace {

// The first status event of every check. As the expected lists show, events are recorded as
// "kind:text" strings, and brief messages also end in their duration.
const QString progressText = QStringLiteral("progress:Checking for updates…");

} // namespace

/** The user's "Check for Updates" and what it reports. */
class TestManualCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newerBuildOpensDialog();
    void upToDate();
    void invalidFolderReportsBeforeReturning();
    void failures_data();
    void failures();
    void parentGoneShowsNothing();
    void emptyStatusHandlerIsAccepted();
    void twoChecksReportEachOnTheirOwn();

private:
    void publish(const QString &version);

    // Each test gets a fresh data folder, release host and parent window from init().
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeReleaseHost> m_host;
    std::unique_ptr<QWidget> m_window;
};

void TestManualCheck::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_host = std::make_unique<FakeReleaseHost>();
    QVERIFY(m_host->start());
    m_window = std::make_unique<QWidget>();
}

void TestManualCheck::cleanup()
{
    // The window goes first, so any dialog parented to it goes with it before the host stops.
    m_window.reset();
    m_host.reset();
    m_dataDir.reset();
    // Every flow releases its client once it has answered.
    QTRY_VERIFY(qApp->findChildren<ZentUpdate::Client *>().isEmpty());
}

// Serves a channel manifest whose only artifact is for the running platform. Its download address
// lies on the fake host and is named after the version.
void TestManualCheck::publish(const QString &version)
{
    m_host->serveManifest(
        ChannelFolder,
        manifestJson({{ZentUpdate::platformKey(),
                       artifactJson(version, m_host->url("/downloads/" + version))}}));
}

void TestManualCheck::newerBuildOpensDialog()
{
    publish(QStringLiteral("1.1.0"));
    StatusRecorder status;
    ZentUpdate::runManualCheck(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                               m_window.get(), status.handler());
    // Progress is reported before runManualCheck returns; everything after it arrives from the
    // event loop.
    QCOMPARE(status.events, QStringList{progressText});

    QTRY_COMPARE(m_window->findChildren<UpdateDialog *>().size(), 1);
    // When a newer version exists, only "done" follows the progress and no brief is given; the
    // dialog, parented to the window, tells the user the rest.
    QCOMPARE(status.events, QStringList({progressText, "done"}));
    auto *dialog = m_window->findChild<UpdateDialog *>();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(labelTexts(dialog).contains("You have version 1.0.2. The latest version is 1.1.0."));
    QVERIFY(labelTexts(dialog).contains("A new version of Zentrio Notes is available."));

    // Deleted on close.
    QPointer<UpdateDialog> guard(dialog);
    dialog->close();
    QTRY_VERIFY(guard.isNull());
}

void TestManualCheck::upToDate()
{
    // Publishing the installed version, 1.0.2 as the dialog text above shows, counts as up to
    // date: a 5000 ms brief and no dialog anywhere in the application.
    publish(QStringLiteral("1.0.2"));
    StatusRecorder status;
    ZentUpdate::runManualCheck(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                               m_window.get(), status.handler());

    QTRY_COMPARE(status.events.size(), 3);
    QCOMPARE(status.events,
             QStringList(
                 {progressText, "done", "brief:Zentrio Notes is up to date (version 1.0.2):5000"}));
    QVERIFY(allWidgetsOf<UpdateDialog>().isEmpty());
}

void TestManualCheck::invalidFolderReportsBeforeReturning()
{
    Config configuration = m_host->channelConfig();
    configuration.manifestBaseUrl = QUrl();
    StatusRecorder status;
    ZentUpdate::runManualCheck(configuration, QStringLiteral("Zentrio Notes"), m_window.get(),
                               status.handler());

    // An invalid manifestBaseUrl fails before any request is made. All three events arrive before
    // runManualCheck returns, so no waiting is needed.
    QCOMPARE(status.events,
             QStringList({progressText, "done",
                          "brief:Update check failed: manifestBaseUrl is not valid:5000"}));
}

void TestManualCheck::failures_data()
{
    QTest::addColumn<FakeReleaseHost::Answer>("answer");
    QTest::addColumn<QString>("expectedBrief");

    // Expected briefs are prefixes; failures() also requires the ":5000" duration at the end.
    QTest::newRow("manifest 404") << FakeReleaseHost::status(404)
                                  << "brief:Update check failed: network error: ";
    QTest::newRow("HTML page") << FakeReleaseHost::htmlPage()
                               << "brief:Update check failed: manifest invalid: JSON parse error: ";
    // Without a time-out the progress text would stay for good.
    QTest::newRow("host never answers")
        << FakeReleaseHost::never()
        << "brief:Update check failed: network error: request timed out:5000";
}

void TestManualCheck::failures()
{
    QFETCH(FakeReleaseHost::Answer, answer);
    QFETCH(QString, expectedBrief);

    m_host->serve(ChannelFolder + "latest.json", answer);
    Config configuration = m_host->channelConfig();
    // Each answer gets its transfer time-out from the host, and the "host never answers" row
    // relies on it to end at all.
    configuration.transferTimeoutMs = FakeReleaseHost::timeoutFor(answer);
    StatusRecorder status;
    ZentUpdate::runManualCheck(configuration, QStringLiteral("Zentrio Notes"), m_window.get(),
                               status.handler());

    QTRY_COMPARE(status.events.size(), 3);
    QCOMPARE(status.events.mid(0, 2), QStringList({progressText, "done"}));
    QVERIFY2(status.events.at(2).startsWith(expectedBrief), qPrintable(status.events.at(2)));
    QVERIFY(status.events.at(2).endsWith(QLatin1String(":5000")));
    QVERIFY(allWidgetsOf<UpdateDialog>().isEmpty());
}

void TestManualCheck::parentGoneShowsNothing()
{
    publish(QStringLiteral("1.1.0"));

    // The window goes (or never was) before the answer comes.
    for (const bool nullParent : {false, true}) {
        StatusRecorder status;
        QWidget *parent = nullParent ? nullptr : m_window.get();
        ZentUpdate::runManualCheck(m_host->channelConfig(), QStringLiteral("Zentrio Notes"), parent,
                                   status.handler());
        m_window.reset();

        QTRY_COMPARE(status.events, QStringList({progressText, "done"}));
        // The client goes right after the handler that would open the dialog.
        QTRY_VERIFY(qApp->findChildren<ZentUpdate::Client *>().isEmpty());
        QVERIFY(allWidgetsOf<UpdateDialog>().isEmpty());
        // A new window for the next round and for cleanup().
        m_window = std::make_unique<QWidget>();
    }
}

void TestManualCheck::emptyStatusHandlerIsAccepted()
{
    publish(QStringLiteral("1.1.0"));
    // A default-constructed handler is accepted and the dialog still opens. The calls below show
    // that an empty StatusHandler can be invoked for each kind of event.
    ZentUpdate::runManualCheck(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                               m_window.get(), {});
    QTRY_COMPARE(m_window->findChildren<UpdateDialog *>().size(), 1);

    ZentUpdate::StatusHandler empty;
    empty.progress(QStringLiteral("text"));
    empty.done();
    empty.brief(QStringLiteral("text"), 5000);
}

// Two checks started back to back each make their own request, two on the host, and each reports
// its three events only to its own handler.
void TestManualCheck::twoChecksReportEachOnTheirOwn()
{
    publish(QStringLiteral("1.0.2"));
    StatusRecorder first;
    StatusRecorder second;
    ZentUpdate::runManualCheck(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                               m_window.get(), first.handler());
    ZentUpdate::runManualCheck(m_host->channelConfig(), QStringLiteral("Zentrio Notes"),
                               m_window.get(), second.handler());

    QTRY_COMPARE(first.events.size(), 3);
    QTRY_COMPARE(second.events.size(), 3);
    QCOMPARE(first.events, second.events);
    QCOMPARE(m_host->requests().size(), 2);
}

QTEST_MAIN(TestManualCheck)
#include "tst_manualcheck.moc"
