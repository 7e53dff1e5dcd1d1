// SPDX-License-Identifier: MIT
#include <ZentUpdate/releasenotesfetcher.h>

#include "fakereleasehost.h"
#include "tests/support/temporarydatadir.h"

#include <QLocale>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using ZentUpdate::Config;
using ZentUpdate::ReleaseNotesFetcher;
using namespace UpdateTest;

namespace {

// The main notes path that the host's channel configuration leads to for version 1.0.2.
const QString notesPath = QStringLiteral("/notes/1.0.2/release-notes.md");

/** The two signals of one fetcher. */
struct Answers
{
    // The spies connect here, so an Answers must be built before fetch() is called, or early
    // signals would go unrecorded.
    explicit Answers(ReleaseNotesFetcher *fetcher)
        : ready(fetcher, &ReleaseNotesFetcher::notesReady)
        , unavailable(fetcher, &ReleaseNotesFetcher::notesUnavailable)
    {}

    // Counting both signals together lets a test check that exactly one answer came in all.
    int total() const { return int(ready.size() + unavailable.size()); }
    // The text of the first notesReady, or empty when none arrived.
    QString notes() const { return ready.isEmpty() ? QString() : ready.first().first().toString(); }

    QSignalSpy ready;
    QSignalSpy unavailable;
};

/**
 * True once the fetcher has no request open: a further request would stay a
 * live reply of its network manager until it ended, and show in the host's log.
 */
bool noRequestInFlight(const ReleaseNotesFetcher &fetcher)
{
    // findChildren searches recursively, so replies parented to the network manager below the
    // fetcher are found too.
    return fetcher.findChildren<QNetworkReply *>().isEmpty();
}

} // namespace

/**
 * Finding and downloading release notes. CTest runs this under several
 * system languages and names the translation it expects in
 * ZENTUPDATE_TEST_NOTES_LANGUAGE ("" for none: English and the C locale).
 */
class TestReleaseNotesFetcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notesAddressBesideChannelFolder_data();
    void notesAddressBesideChannelFolder();
    void oneRequestWithoutTranslation();
    void translationAskedFirst();
    void missingTranslationFallsBack_data();
    void missingTranslationFallsBack();
    void notesArriveTrimmed();
    void noNotes_data();
    void noNotes();
    void unreachableHost();
    void explicitAddressNotEndingInMd();
    void userAgentCarriesLabel();
    void redirectIsFollowed();

private:
    /** The translated variant of a notes path for the language under test. */
    QString translated(const QString &path) const;
    /** The paths one fetch asks for until the main address answers. */
    QStringList pathsUpToMain(const QString &mainPath) const;

    QString m_language;
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeReleaseHost> m_host;
};

void TestReleaseNotesFetcher::initTestCase()
{
    // Without the variable the run isn't under CTest's locale setup, so the whole case is skipped
    // rather than expecting the wrong translation.
    if (!qEnvironmentVariableIsSet("ZENTUPDATE_TEST_NOTES_LANGUAGE"))
        QSKIP("run through CTest, which sets the system language and what it expects");
    // The run really is under the locale it was given.
    const QString locale = qEnvironmentVariable("ZENTUPDATE_TEST_LOCALE");
    // The locale may carry an encoding after a dot, and only the part before it is compared:
    // "de_DE.UTF-8" is compared as "de_DE".
    QCOMPARE(QLocale::system().name(), QLocale(locale.section(QLatin1Char('.'), 0, 0)).name());
    // Empty for English and the C locale, which have no translation.
    m_language = qEnvironmentVariable("ZENTUPDATE_TEST_NOTES_LANGUAGE");
}

void TestReleaseNotesFetcher::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_host = std::make_unique<FakeReleaseHost>();
    QVERIFY(m_host->start());
}

void TestReleaseNotesFetcher::cleanup()
{
    m_host.reset();
    m_dataDir.reset();
}

// Inserts "." and the language before a trailing ".md". With "de", "/notes/1.0.2/release-notes.md"
// becomes "/notes/1.0.2/release-notes.de.md". A path without ".md" comes back unchanged.
QString TestReleaseNotesFetcher::translated(const QString &path) const
{
    QString result = path;
    if (result.endsWith(QLatin1String(".md")))
        result.insert(result.size() - 3, QLatin1Char('.') + m_language);
    return result;
}

// With a translation the fetch asks for it first and for the main notes second; without one, it
// asks only for the main path.
QStringList TestReleaseNotesFetcher::pathsUpToMain(const QString &mainPath) const
{
    if (m_language.isEmpty())
        return {mainPath};
    return {translated(mainPath), mainPath};
}

void TestReleaseNotesFetcher::notesAddressBesideChannelFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expectedPath");

    // The notes folder sits beside the channel folder. The channel's last segment is replaced by
    // the version, whether or not the folder ends in a slash.
    QTest::newRow("channel folder with closing slash") << "/notes/stable/"
                                                       << "1.0.2"
                                                       << "/notes/1.0.2/release-notes.md";
    QTest::newRow("channel folder without closing slash") << "/notes/stable"
                                                          << "1.0.2"
                                                          << "/notes/1.0.2/release-notes.md";
    QTest::newRow("channel folder at the root") << "/stable/"
                                                << "2.0.0"
                                                << "/2.0.0/release-notes.md";
    QTest::newRow("deeper folder") << "/a/b/beta/"
                                   << "1.1.0"
                                   << "/a/b/1.1.0/release-notes.md";
}

void TestReleaseNotesFetcher::notesAddressBesideChannelFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, version);
    QFETCH(QString, expectedPath);

    // Only the expected path is served, so the notes arrive only if the fetcher builds exactly
    // that address.
    m_host->serve(expectedPath, FakeReleaseHost::markdown("# Notes"));
    Config configuration = m_host->channelConfig();
    configuration.manifestBaseUrl = m_host->url(folder);
    configuration.currentVersion = version;
    ReleaseNotesFetcher fetcher(configuration);
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.total(), 1);
    QCOMPARE(answers.notes(), QStringLiteral("# Notes"));
    // An expected translation is not served here, so the fetch asks for it and then falls back to
    // the main path.
    QCOMPARE(m_host->requestedPaths(), pathsUpToMain(expectedPath));
}

void TestReleaseNotesFetcher::oneRequestWithoutTranslation()
{
    if (!m_language.isEmpty())
        QSKIP("the system language has translated notes");
    // English and the C locale ask for release-notes.md straight away (and
    // never for release-notes.C.md).
    m_host->serve(notesPath, FakeReleaseHost::markdown("Notes"));
    ReleaseNotesFetcher fetcher(m_host->channelConfig());
    // No translation to try, so there is no localized address.
    QVERIFY(fetcher.localizedUrl().isEmpty());
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.ready.size(), 1);
    // Waiting until no reply is open makes sure a late second request could not slip past the
    // check of the path log.
    QTRY_VERIFY(noRequestInFlight(fetcher));
    QCOMPARE(m_host->requestedPaths(), QStringList{notesPath});
}

void TestReleaseNotesFetcher::translationAskedFirst()
{
    if (m_language.isEmpty())
        QSKIP("the system language has no translated notes");
    m_host->serve(translated(notesPath), FakeReleaseHost::markdown("Übersetzte Notizen"));
    m_host->serve(notesPath, FakeReleaseHost::markdown("English notes"));
    ReleaseNotesFetcher fetcher(m_host->channelConfig());
    // The localized address is the main notes address with the language inserted, on the same
    // host.
    QCOMPARE(fetcher.localizedUrl(), m_host->url(translated(notesPath)));
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.total(), 1);
    QCOMPARE(answers.notes(), QStringLiteral("Übersetzte Notizen"));
    QTRY_VERIFY(noRequestInFlight(fetcher));
    // A translation that answers ends the fetch; the English notes are never asked for.
    QCOMPARE(m_host->requestedPaths(), QStringList{translated(notesPath)});
}

void TestReleaseNotesFetcher::missingTranslationFallsBack_data()
{
    QTest::addColumn<FakeReleaseHost::Answer>("translation");

    // Each of these answers counts as a missing translation, including text made only of blank
    // lines and no answer within the time-out.
    QTest::newRow("404") << FakeReleaseHost::status(404);
    QTest::newRow("500") << FakeReleaseHost::status(500);
    QTest::newRow("empty body") << FakeReleaseHost::emptyBody();
    QTest::newRow("only blank lines") << FakeReleaseHost::markdown("\n\n  \n\t\n");
    QTest::newRow("never answers") << FakeReleaseHost::never();
}

void TestReleaseNotesFetcher::missingTranslationFallsBack()
{
    if (m_language.isEmpty())
        QSKIP("the system language has no translated notes");
    QFETCH(FakeReleaseHost::Answer, translation);

    m_host->serve(translated(notesPath), translation);
    m_host->serve(notesPath, FakeReleaseHost::markdown("English notes"));
    Config configuration = m_host->channelConfig();
    configuration.transferTimeoutMs = FakeReleaseHost::timeoutFor(translation);
    ReleaseNotesFetcher fetcher(configuration);
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.total(), 1);
    QCOMPARE(answers.notes(), QStringLiteral("English notes"));
    QCOMPARE(m_host->requestedPaths(), pathsUpToMain(notesPath));
}

void TestReleaseNotesFetcher::notesArriveTrimmed()
{
    // Blank lines and spaces at both ends are removed, while the blank line inside stays.
    m_host->serve(notesPath, FakeReleaseHost::markdown("\n\n  # 1.0.2\n\n- Faster search\n\n\n"));
    ReleaseNotesFetcher fetcher(m_host->channelConfig());
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.ready.size(), 1);
    QCOMPARE(answers.notes(), QStringLiteral("# 1.0.2\n\n- Faster search"));
}

void TestReleaseNotesFetcher::noNotes_data()
{
    QTest::addColumn<FakeReleaseHost::Answer>("answer");

    // Each answer ends in notesUnavailable: error codes, empty or blank text, time-outs even while
    // bytes keep trickling in, and oversized bodies whether their length is announced or not.
    QTest::newRow("404") << FakeReleaseHost::status(404);
    QTest::newRow("500") << FakeReleaseHost::status(500);
    QTest::newRow("empty body") << FakeReleaseHost::emptyBody();
    QTest::newRow("only white space") << FakeReleaseHost::markdown(" \n\t\r\n ");
    QTest::newRow("never answers: the request times out") << FakeReleaseHost::never();
    QTest::newRow("trickles a byte a second: the request times out all the same")
        << FakeReleaseHost::trickle();
    QTest::newRow("oversized body, its length announced") << FakeReleaseHost::oversized(true);
    QTest::newRow("oversized body, its length not announced") << FakeReleaseHost::oversized(false);
}

void TestReleaseNotesFetcher::noNotes()
{
    QFETCH(FakeReleaseHost::Answer, answer);

    m_host->serve(notesPath, answer);
    Config configuration = m_host->channelConfig();
    configuration.transferTimeoutMs = FakeReleaseHost::timeoutFor(answer);
    ReleaseNotesFetcher fetcher(configuration);
    Answers answers(&fetcher);
    fetcher.fetch();

    // Exactly one signal must arrive, and the paths are compared only after every reply has
    // closed.
    QTRY_COMPARE(answers.unavailable.size(), 1);
    QTRY_VERIFY(noRequestInFlight(fetcher));
    QCOMPARE(answers.total(), 1);
    QCOMPARE(m_host->requestedPaths(), pathsUpToMain(notesPath));
}

void TestReleaseNotesFetcher::unreachableHost()
{
    // Listening and then closing leaves a local port with nothing behind it, so the connection
    // fails.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/notes/1.0.2/release-notes.md")
                           .arg(closed.serverPort()));
    closed.close();

    // The explicit-address constructor takes the notes address and a label instead of a Config.
    ReleaseNotesFetcher fetcher(address, QStringLiteral("notes"));
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.unavailable.size(), 1);
    QCOMPARE(answers.total(), 1);
}

void TestReleaseNotesFetcher::explicitAddressNotEndingInMd()
{
    // Without ".md" there is no name for a translation: the address itself is
    // asked once as the translation and once as the main notes.
    const QString path = QStringLiteral("/files/notes.txt");
    m_host->serve(path, FakeReleaseHost::emptyBody());
    ReleaseNotesFetcher fetcher(m_host->url(path), QStringLiteral("notes"));
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.unavailable.size(), 1);
    const QStringList expected = m_language.isEmpty() ? QStringList{path} : QStringList{path, path};
    QCOMPARE(m_host->requestedPaths(), expected);
}

void TestReleaseNotesFetcher::userAgentCarriesLabel()
{
    // No notes are served, yet each fetch still answers once; only the User-Agent of its requests
    // matters here.
    ReleaseNotesFetcher fromConfig(m_host->channelConfig());
    Answers configAnswers(&fromConfig);
    fromConfig.fetch();
    QTRY_COMPARE(configAnswers.total(), 1);

    ReleaseNotesFetcher explicitAddress(
        m_host->url(QStringLiteral("/notes/1.1.0/release-notes.md")),
        QStringLiteral("update-dialog"));
    Answers explicitAnswers(&explicitAddress);
    explicitAddress.fetch();
    QTRY_COMPARE(explicitAnswers.total(), 1);

    QStringList agents;
    for (const FakeReleaseHost::Request &request : m_host->requests())
        agents.append(request.userAgent);
    // With a translation a fetch makes two requests with the same agent. Removing duplicates
    // leaves one entry per fetcher, in the order the requests came.
    agents.removeDuplicates();
    // A fetcher built from a Config is labelled "notes"; an explicit label is used as given.
    QCOMPARE(agents, QStringList({"ZentUpdateQt/0.1 (notes)", "ZentUpdateQt/0.1 (update-dialog)"}));
}

void TestReleaseNotesFetcher::redirectIsFollowed()
{
    // Only the main path redirects, and the notes must then come from the target.
    m_host->serve(notesPath, FakeReleaseHost::redirect(QStringLiteral("/moved/release-notes.md")));
    m_host->serve(QStringLiteral("/moved/release-notes.md"), FakeReleaseHost::markdown("Moved"));
    ReleaseNotesFetcher fetcher(m_host->channelConfig());
    Answers answers(&fetcher);
    fetcher.fetch();

    QTRY_COMPARE(answers.total(), 1);
    QCOMPARE(answers.notes(), QStringLiteral("Moved"));
}

// A core application without widgets provides the event loop that the network requests and QTRY
// need.
QTEST_GUILESS_MAIN(TestReleaseNotesFetcher)
#include "tst_releasenotesfetcher.moc"
