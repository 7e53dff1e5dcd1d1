// SPDX-License-Identifier: MIT
#include <ZentUpdate/releasenotesfetcher.h>
#include <ZentUpdate/updatedialog.h>

#include "fakereleasehost.h"
#include "tests/support/temporarydatadir.h"
#include "urlcatcher.h"
#include "widgetlookup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <memory>

using ZentUpdate::Artifact;
using ZentUpdate::UpdateDialog;
using namespace UpdateTest;

namespace {

// Where the fake host serves the notes; artifact() points releaseNotesUrl here.
const QString notesPath = QStringLiteral("/notes/1.1.0/release-notes.md");
// The fallback shown when the notes cannot be fetched, compared after toMarkdown().trimmed().
const QString unavailableMarkdown =
    QStringLiteral("*Release notes are not available for this version.*");

} // namespace

/** The "Update available" dialog, its release notes and its download button. */
class TestUpdateDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutNotesAddress();
    void showsFetchedNotes();
    void notesUnavailable_data();
    void notesUnavailable();
    void mandatoryOffersOnlyDownload();
    void downloadOpensBrowserAndAccepts();
    void returnTriggersDownload();
    void downloadRefusesUnusableAddress_data();
    void downloadRefusesUnusableAddress();
    void laterRejects();
    void escapeRejectsMandatory();
    void linksInNotes_data();
    void linksInNotes();

private:
    Artifact artifact(bool withNotes = true) const;

    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeReleaseHost> m_host;
    // Collects the URLs the dialog asks to have opened; the tests compare its urls list.
    std::unique_ptr<UrlCatcher> m_browser;
};

// Each test function gets a new host and URL catcher, so requests and caught URLs start empty.
void TestUpdateDialog::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_host = std::make_unique<FakeReleaseHost>();
    QVERIFY(m_host->start());
    m_browser = std::make_unique<UrlCatcher>();
}

void TestUpdateDialog::cleanup()
{
    m_browser.reset();
    m_host.reset();
    m_dataDir.reset();
}

// A fixed 1.1.0 artifact with a 64-character digest. With withNotes false, releaseNotesUrl stays
// empty, and the dialog then shows no notes area.
Artifact TestUpdateDialog::artifact(bool withNotes) const
{
    Artifact artifact;
    artifact.version = QStringLiteral("1.1.0");
    artifact.releasedAt = QDateTime::currentDateTimeUtc();
    artifact.url = QUrl(QStringLiteral("https://releases.example.com/notes/1.1.0/Notes.tar.gz"));
    artifact.size = 1024;
    artifact.sha256 = QString(64, QLatin1Char('a'));
    if (withNotes)
        artifact.releaseNotesUrl = m_host->url(notesPath);
    return artifact;
}

// Without a notes address, the dialog builds no text browser and no ReleaseNotesFetcher and sends
// no request. It also keeps a size other than the 520×420 used when notes are shown.
void TestUpdateDialog::withoutNotesAddress()
{
    UpdateDialog dialog(artifact(false), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Update available"));
    QVERIFY(dialog.isModal());
    QCOMPARE(labelTexts(&dialog),
             QStringList({"A new version of Zentrio Notes is available.",
                          "You have version 1.0.2. The latest version is 1.1.0."}));
    QVERIFY(!dialog.findChild<QTextBrowser *>());
    QCOMPARE(buttonTexts(&dialog), QStringList({"Download", "Later"}));
    QVERIFY(dialog.size() != QSize(520, 420));
    // Nothing that could ask for notes was made, and nothing was asked.
    QVERIFY(!dialog.findChild<ZentUpdate::ReleaseNotesFetcher *>());
    QVERIFY(m_host->requests().isEmpty());
}

// The placeholder is there before the reply arrives. The markdown is rendered, so "**Faster**
// search" turns up as the plain text "Faster search". The fetch carries its own user agent.
void TestUpdateDialog::showsFetchedNotes()
{
    m_host->serve(notesPath, FakeReleaseHost::markdown("# 1.1.0\n\n- **Faster** search\n"));
    UpdateDialog dialog(artifact(), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));

    auto *browser = dialog.findChild<QTextBrowser *>();
    QVERIFY(browser);
    QCOMPARE(browser->placeholderText(), QStringLiteral("Loading release notes…"));
    QCOMPARE(browser->minimumHeight(), 150);
    QCOMPARE(dialog.size(), QSize(520, 420));

    QTRY_VERIFY(browser->toPlainText().contains(QLatin1String("Faster search")));
    QCOMPARE(m_host->requests().size(), 1);
    QCOMPARE(m_host->requests().first().userAgent,
             QStringLiteral("ZentUpdateQt/0.1 (update-dialog)"));

    // The headline stands out: bold and one point larger than a label's font.
    auto *headline = dialog.findChild<QLabel *>(QStringLiteral("headlineLabel"));
    QVERIFY(headline);
    QVERIFY(headline->font().bold());
    // One point above the default QLabel font size.
    QCOMPARE(headline->font().pointSizeF(), QLabel().font().pointSizeF() + 1);
}

// Each of these answers leads to the same fallback text.
void TestUpdateDialog::notesUnavailable_data()
{
    QTest::addColumn<FakeReleaseHost::Answer>("answer");

    QTest::newRow("404") << FakeReleaseHost::status(404);
    QTest::newRow("500") << FakeReleaseHost::status(500);
    QTest::newRow("empty body") << FakeReleaseHost::emptyBody();
}

void TestUpdateDialog::notesUnavailable()
{
    QFETCH(FakeReleaseHost::Answer, answer);

    m_host->serve(notesPath, answer);
    UpdateDialog dialog(artifact(), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    auto *browser = dialog.findChild<QTextBrowser *>();
    QVERIFY(browser);

    QTRY_COMPARE(browser->toMarkdown().trimmed(), unavailableMarkdown);
    // The first fragment of the first block is italic, which shows the fallback's markdown
    // emphasis was rendered.
    QVERIFY(browser->document()->begin().begin().fragment().charFormat().fontItalic());
    // The dialog stays usable.
    QVERIFY(button(&dialog, QStringLiteral("Download"))->isEnabled());
}

// A mandatory update drops the Later button.
void TestUpdateDialog::mandatoryOffersOnlyDownload()
{
    Artifact mandatory = artifact(false);
    mandatory.mandatory = true;
    UpdateDialog dialog(mandatory, QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));

    QCOMPARE(buttonTexts(&dialog), QStringList{"Download"});
}

// One click hands the download address over exactly once, accepts the dialog and hides it.
void TestUpdateDialog::downloadOpensBrowserAndAccepts()
{
    UpdateDialog dialog(artifact(false), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    dialog.show();

    QTest::mouseClick(button(&dialog, QStringLiteral("Download")), Qt::LeftButton);

    QCOMPARE(m_browser->urls, QList<QUrl>{artifact().url});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// Return alone triggers Download, so it acts as the default button.
void TestUpdateDialog::returnTriggersDownload()
{
    UpdateDialog dialog(artifact(false), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::keyClick(&dialog, Qt::Key_Return);

    QCOMPARE(m_browser->urls, QList<QUrl>{artifact().url});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestUpdateDialog::downloadRefusesUnusableAddress_data()
{
    QTest::addColumn<QUrl>("address");

    QTest::newRow("empty") << QUrl();
    QTest::newRow("local file") << QUrl(QStringLiteral("file:///usr/bin/xterm"));
    QTest::newRow("custom scheme") << QUrl(QStringLiteral("zentrio-notes://attachment/1"));
}

// A refused address logs a warning and opens nothing, yet the click still accepts the dialog.
void TestUpdateDialog::downloadRefusesUnusableAddress()
{
    QFETCH(QUrl, address);

    Artifact unusable = artifact(false);
    unusable.url = address;
    UpdateDialog dialog(unusable, QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    dialog.show();

    QTest::ignoreMessage(QtWarningMsg, "ZentUpdate: download URL is empty or invalid");
    QTest::mouseClick(button(&dialog, QStringLiteral("Download")), Qt::LeftButton);

    QVERIFY(m_browser->urls.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestUpdateDialog::laterRejects()
{
    UpdateDialog dialog(artifact(false), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    dialog.show();

    QTest::mouseClick(button(&dialog, QStringLiteral("Later")), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(m_browser->urls.isEmpty());
}

// Escape still rejects and closes a mandatory dialog, even though it has no Later button.
void TestUpdateDialog::escapeRejectsMandatory()
{
    Artifact mandatory = artifact(false);
    mandatory.mandatory = true;
    UpdateDialog dialog(mandatory, QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::keyClick(&dialog, Qt::Key_Escape);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(m_browser->urls.isEmpty());
}

// Only https links open. Plain http, file, custom schemes and in-page anchors do not, and an
// anchor also logs no warning.
void TestUpdateDialog::linksInNotes_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https link opens in the browser") << "https://example.com/blog/1.1" << true;
    QTest::newRow("local file is refused") << "file:///etc/passwd" << false;
    QTest::newRow("custom scheme is refused") << "zentrio-notes://attachment/1" << false;
    QTest::newRow("plain http to another host is refused") << "http://example.com/x" << false;
    QTest::newRow("anchor inside the notes opens nothing") << "#details" << false;
}

// The notes path is not served, so the fetch ends in the 404 fallback. The test waits for that
// before injecting notes with onNotesReady, so the fetch's answer cannot replace them. A click
// must leave the dialog open.
void TestUpdateDialog::linksInNotes()
{
    QFETCH(QString, href);
    QFETCH(bool, opened);

    UpdateDialog dialog(artifact(), QStringLiteral("1.0.2"), QStringLiteral("Zentrio Notes"));
    auto *browser = dialog.findChild<QTextBrowser *>();
    QVERIFY(browser);
    QTRY_VERIFY(!browser->toPlainText().isEmpty()); // the notes are unavailable: 404
    dialog.onNotesReady(
        QStringLiteral("Read [the story](%1).\n\n## Details {#details}\n").arg(href));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    if (!opened && !href.startsWith(QLatin1Char('#')))
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable("ZentUpdate: refused to open link in release notes: " + href));
    QVERIFY(clickLink(browser, href));

    QCOMPARE(m_browser->urls, opened ? QList<QUrl>{QUrl(href)} : QList<QUrl>{});
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
