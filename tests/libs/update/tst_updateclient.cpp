// SPDX-License-Identifier: MIT
#include <ZentUpdate/client.h>
#include <ZentUpdate/platform.h>

#include "fakereleasehost.h"
#include "testmanifest.h"
#include "tests/support/temporarydatadir.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include <memory>

using ZentUpdate::Artifact;
using ZentUpdate::Client;
using ZentUpdate::Config;
using namespace UpdateTest;

namespace {

// The test run turns debug messages off; the client's own category is turned
// back on so that its debug line can be checked.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Installed as the global category filter for the whole run. It calls the filter that was
// installed before it first, so the run's own settings still reach every category. Only then does
// it turn debug back on for the client's category; in the other order, the earlier filter could
// switch it off again.
void enableClientDebug(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    // Matched by the category's name, so only "zentupdate.client" gets debug output back.
    if (qstrcmp(category->categoryName(), "zentupdate.client") == 0)
        category->setEnabled(QtDebugMsg, true);
}

/** The three signals of one client, and which of them came. */
struct Outcome
{
    // The spies connect when an Outcome is built, so it must exist before checkForUpdate is
    // called. Otherwise a signal emitted at once, such as a configuration failure, would be lost.
    explicit Outcome(Client *client)
        : available(client, &Client::updateAvailable)
        , current(client, &Client::upToDate)
        , failed(client, &Client::checkFailed)
    {}

    // Counts every outcome signal received. The tests expect exactly 1, which means one check
    // gives exactly one answer.
    int total() const { return int(available.size() + current.size() + failed.size()); }
    QString reason() const
    {
        // The text of the first checkFailed emission, or an empty string when nothing failed.
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }
    // Precondition: updateAvailable has been emitted at least once. The callers wait for it or
    // check available.size() first.
    Artifact artifact() const { return available.first().first().value<Artifact>(); }

    QSignalSpy available;
    QSignalSpy current;
    QSignalSpy failed;
};

} // namespace

/** The update check against a fake release host. */
class TestClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void platformKeyNamesThisMachine();
    void requestsManifestOfChannelFolder_data();
    void requestsManifestOfChannelFolder();
    void versionDecision_data();
    void versionDecision();
    void passesTheArtifactOn();
    void failedRequests_data();
    void failedRequests();
    void unreachableHost();
    void redirectIsFollowed();
    void configurationGuards_data();
    void configurationGuards();
    void secondCheckWhileInFlightIsIgnored();
    void receiverMayCheckAgain();
    void platformNotInManifestIsUpToDate();
    void validManifestWithLaterFailingArtifactIsUsed();

private:
    void publish(const QString &version, const QString &minUpgradableFrom = QString());

    // Both members are rebuilt in init and dropped in cleanup, so each test function starts with
    // an empty request log on a fresh host.
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<FakeReleaseHost> m_host;
};

// Runs once before all tests. The returned filter is kept so enableClientDebug can chain to it.
// The run stops early without a platform key, because every published manifest is keyed by it.
void TestClient::initTestCase()
{
    previousFilter = QLoggingCategory::installFilter(enableClientDebug);
    QVERIFY2(!ZentUpdate::platformKey().isEmpty(), "tests need a platform with a release key");
}

// A host that fails to start ends only the current test function.
void TestClient::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_host = std::make_unique<FakeReleaseHost>();
    QVERIFY(m_host->start());
}

// Tears down in the reverse of the order init built them.
void TestClient::cleanup()
{
    m_host.reset();
    m_dataDir.reset();
}

// Serves a manifest at ChannelFolder with one artifact, keyed by this machine's platform key,
// whose download address lies on the fake host. min_upgradable_from is written only when it is
// non-empty, so an empty argument means the field is absent, not an empty value.
void TestClient::publish(const QString &version, const QString &minUpgradableFrom)
{
    QJsonObject artifact = artifactJson(version, m_host->url("/downloads/" + version));
    if (!minUpgradableFrom.isEmpty())
        artifact.insert(QStringLiteral("min_upgradable_from"), minUpgradableFrom);
    m_host->serveManifest(ChannelFolder, manifestJson({{ZentUpdate::platformKey(), artifact}}));
}

// Only two Linux architectures have an expected key here; any other architecture skips the test
// instead of failing it.
void TestClient::platformKeyNamesThisMachine()
{
    const QString architecture = QSysInfo::currentCpuArchitecture();
    if (architecture == QLatin1String("x86_64"))
        QCOMPARE(ZentUpdate::platformKey(), QStringLiteral("linux-x64"));
    else if (architecture == QLatin1String("arm64"))
        QCOMPARE(ZentUpdate::platformKey(), QStringLiteral("linux-arm64"));
    else
        QSKIP("no release key for this architecture");
}

// The client adds latest.json after the folder whether or not the folder ends in a slash. An empty
// path gives "/latest.json", and a space in the folder reaches the requested path as written.
void TestClient::requestsManifestOfChannelFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expectedPath");

    QTest::newRow("folder with closing slash") << "/notes/stable/"
                                               << "/notes/stable/latest.json";
    QTest::newRow("folder without closing slash") << "/notes/stable"
                                                  << "/notes/stable/latest.json";
    QTest::newRow("host without a path") << ""
                                         << "/latest.json";
    QTest::newRow("folder with a space") << "/notes/my channel/"
                                         << "/notes/my channel/latest.json";
}

// Replaces only the folder address and keeps the rest of the channel configuration.
void TestClient::requestsManifestOfChannelFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, expectedPath);

    Config configuration = m_host->channelConfig();
    configuration.manifestBaseUrl = m_host->url(folder);
    Client client(configuration);
    Outcome outcome(&client);
    client.checkForUpdate();

    // Waits for any outcome; this test only checks the single request that was made and its user
    // agent.
    QTRY_COMPARE(outcome.total(), 1);
    QCOMPARE(m_host->requests().size(), 1);
    QCOMPARE(m_host->requests().first().path, expectedPath);
    QCOMPARE(m_host->requests().first().userAgent, QStringLiteral("ZentUpdateQt/0.1 (notes)"));
}

// Versions are compared as numbers. For example, "1.0.2" against "1.0.10" compares patch 2 with 10
// and offers the update, where a text comparison would not. "dev" and "2.0.0-beta" read as 0.0.0.
// The minimum is only checked when the offered version is newer, so a minimum of 9.0.0 with equal
// versions still gives "current". The failure message quotes the texts as written, such as "01.5",
// not re-formatted.
void TestClient::versionDecision_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("minUpgradableFrom");
    QTest::addColumn<QString>("expected"); // "available", "current" or the failure reason

    // %1 is the running version and %2 the minimum, both as written in configuration and manifest.
    const QString blocked = QStringLiteral(
        "current version %1 is older than min_upgradable_from %2; please upgrade to an "
        "intermediate release first");

    QTest::newRow("same version") << "1.0.2"
                                  << "1.0.2"
                                  << ""
                                  << "current";
    QTest::newRow("newer patch compared as a number") << "1.0.2"
                                                      << "1.0.10"
                                                      << ""
                                                      << "available";
    QTest::newRow("older build") << "1.0.2"
                                 << "1.0.1"
                                 << ""
                                 << "current";
    QTest::newRow("short form of the same version") << "1.0"
                                                    << "1.0.0"
                                                    << ""
                                                    << "current";
    QTest::newRow("below the minimum upgradable version")
        << "0.9.0"
        << "1.1.0"
        << "1.0.0" << blocked.arg("0.9.0", "1.0.0");
    QTest::newRow("equal to the minimum upgradable version") << "1.0.0"
                                                             << "1.1.0"
                                                             << "1.0.0"
                                                             << "available";
    QTest::newRow("development label reads as 0.0.0") << "dev"
                                                      << "1.0.0"
                                                      << ""
                                                      << "available";
    QTest::newRow("development label below a minimum") << "dev"
                                                       << "1.1.0"
                                                       << "1.0.0" << blocked.arg("dev", "1.0.0");
    QTest::newRow("versions named as written, not re-formatted")
        << "1.0"
        << "2.0.0"
        << "01.5" << blocked.arg("1.0", "01.5");
    QTest::newRow("unreadable offered version is never offered") << "1.0.2"
                                                                 << "2.0.0-beta"
                                                                 << ""
                                                                 << "current";
    QTest::newRow("minimum ignored when not newer") << "1.0.2"
                                                    << "1.0.2"
                                                    << "9.0.0"
                                                    << "current";
}

// The expected column selects which signal must have come: "available", "current", or otherwise
// the exact failure text.
void TestClient::versionDecision()
{
    QFETCH(QString, running);
    QFETCH(QString, offered);
    QFETCH(QString, minUpgradableFrom);
    QFETCH(QString, expected);

    // The manifest is served before the client exists, so the first request finds it.
    publish(offered, minUpgradableFrom);
    Config configuration = m_host->channelConfig();
    configuration.currentVersion = running;
    Client client(configuration);
    Outcome outcome(&client);
    client.checkForUpdate();

    QTRY_COMPARE(outcome.total(), 1);
    // Besides the signal, the offered artifact must carry the published version text unchanged.
    if (expected == QLatin1String("available")) {
        QCOMPARE(outcome.available.size(), 1);
        QCOMPARE(outcome.artifact().version, offered);
    } else if (expected == QLatin1String("current")) {
        QCOMPARE(outcome.current.size(), 1);
    } else {
        QCOMPARE(outcome.reason(), expected);
    }
}

// Checks that every manifest field reaches the Artifact. The size and digest are the values
// artifactJson writes itself; only version, addresses and mandatory are set here.
void TestClient::passesTheArtifactOn()
{
    QJsonObject artifact = artifactJson(QStringLiteral("1.1.0"), m_host->url("/downloads/1.1.0"),
                                        m_host->url("/notes/1.1.0/release-notes.md"));
    artifact.insert(QStringLiteral("mandatory"), true);
    m_host->serveManifest(ChannelFolder, manifestJson({{ZentUpdate::platformKey(), artifact}}));

    Client client(m_host->channelConfig());
    Outcome outcome(&client);
    client.checkForUpdate();

    QTRY_COMPARE(outcome.available.size(), 1);
    const Artifact offered = outcome.artifact();
    QCOMPARE(offered.url, m_host->url("/downloads/1.1.0"));
    QCOMPARE(offered.releaseNotesUrl, m_host->url("/notes/1.1.0/release-notes.md"));
    QCOMPARE(offered.mandatory, true);
    QCOMPARE(offered.size, qint64(48213377));
    QCOMPARE(offered.sha256, testDigest());
    QVERIFY(offered.releasedAt.isValid());
}

// An expected text ending in ": " is matched as a prefix, because what follows it varies. Both the
// silent host and the one that sends a byte a second end in a timeout. The 4 MiB limit holds
// whether or not the body length was announced. A manifest that parses still fails when its
// download address is a local file.
void TestClient::failedRequests_data()
{
    QTest::addColumn<FakeReleaseHost::Answer>("answer");
    QTest::addColumn<QString>("expected"); // a reason, or its beginning when it ends in ": "

    QTest::newRow("404") << FakeReleaseHost::status(404) << "network error: ";
    QTest::newRow("500") << FakeReleaseHost::status(500) << "network error: ";
    QTest::newRow("HTML page with 200")
        << FakeReleaseHost::htmlPage() << "manifest invalid: JSON parse error: ";
    QTest::newRow("empty body") << FakeReleaseHost::emptyBody()
                                << "manifest invalid: JSON parse error: ";
    QTest::newRow("never answers: the request times out")
        << FakeReleaseHost::never() << "network error: request timed out";
    QTest::newRow("trickles a byte a second: the request times out all the same")
        << FakeReleaseHost::trickle() << "network error: request timed out";
    QTest::newRow("oversized body, its length announced")
        << FakeReleaseHost::oversized(true) << "network error: response larger than 4 MiB";
    QTest::newRow("oversized body, its length not announced")
        << FakeReleaseHost::oversized(false) << "network error: response larger than 4 MiB";
    QTest::newRow("unsupported schema")
        << FakeReleaseHost::json(R"({"schema": 2, "app": "notes", "channel": "stable"})")
        << "manifest invalid: unsupported manifest schema: 2 (expected 1)";
    QTest::newRow("download address opens a local file")
        << FakeReleaseHost::json(toJson(manifestJson(
               {{ZentUpdate::platformKey(),
                 artifactJson(QStringLiteral("9.0.0"), QUrl(QStringLiteral("file:///bin/sh")))}})))
        << QStringLiteral("manifest invalid: artifact %1 failed validation")
               .arg(ZentUpdate::platformKey());
}

// The answer replaces the manifest at the channel path. The timeout comes from timeoutFor, so the
// rows that wait on a timeout end quickly.
void TestClient::failedRequests()
{
    QFETCH(FakeReleaseHost::Answer, answer);
    QFETCH(QString, expected);

    m_host->serve(ChannelFolder + "latest.json", answer);
    Config configuration = m_host->channelConfig();
    configuration.transferTimeoutMs = FakeReleaseHost::timeoutFor(answer);
    Client client(configuration);
    Outcome outcome(&client);
    client.checkForUpdate();

    QTRY_COMPARE(outcome.total(), 1);
    QCOMPARE(outcome.failed.size(), 1);
    // For a prefix match, something must follow the prefix, so an empty detail fails the row.
    if (expected.endsWith(QLatin1String(": ")))
        QVERIFY2(outcome.reason().startsWith(expected) && outcome.reason().size() > expected.size(),
                 qPrintable(outcome.reason()));
    else
        QCOMPARE(outcome.reason(), expected);
}

// Listening and then closing gives a port on which nothing listens, so the connection is refused.
// This must be reported as a network error and as the only signal.
void TestClient::unreachableHost()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    Config configuration = m_host->channelConfig();
    configuration.manifestBaseUrl =
        QUrl(QStringLiteral("http://127.0.0.1:%1/notes/stable/").arg(port));
    Client client(configuration);
    Outcome outcome(&client);
    client.checkForUpdate();

    QTRY_COMPARE(outcome.failed.size(), 1);
    QVERIFY2(outcome.reason().startsWith(QLatin1String("network error: ")),
             qPrintable(outcome.reason()));
    QCOMPARE(outcome.total(), 1);
}

// The channel path answers with a redirect and the manifest lives only at the mirror. An offer
// arrives only if the redirect was followed, and the host records both paths in that order.
void TestClient::redirectIsFollowed()
{
    m_host->serve(ChannelFolder + "latest.json", FakeReleaseHost::redirect("/mirror/latest.json"));
    m_host->serveManifest(QStringLiteral("/mirror/"),
                          manifestJson({{ZentUpdate::platformKey(),
                                         artifactJson("1.1.0", m_host->url("/downloads/1.1.0"))}}));

    Client client(m_host->channelConfig());
    Outcome outcome(&client);
    client.checkForUpdate();

    QTRY_COMPARE(outcome.available.size(), 1);
    QCOMPARE(m_host->requestedPaths(),
             QStringList({"/notes/stable/latest.json", "/mirror/latest.json"}));
}

// A host name with a space, parsed in StrictMode, gives an invalid URL. When both values are
// missing, the address is checked first, so only its message appears.
void TestClient::configurationGuards_data()
{
    QTest::addColumn<QUrl>("folder");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty folder address") << QUrl() << "1.0.2"
                                          << "manifestBaseUrl is not valid";
    QTest::newRow("invalid folder address")
        << QUrl(QStringLiteral("http://exa mple.com/"), QUrl::StrictMode) << "1.0.2"
        << "manifestBaseUrl is not valid";
    QTest::newRow("both missing: only the address is named") << QUrl() << ""
                                                             << "manifestBaseUrl is not valid";
    QTest::newRow("no running version")
        << QUrl(QStringLiteral("http://127.0.0.1:1/notes/stable/")) << ""
        << "currentVersion is empty";
}

// Each guard must fail synchronously inside checkForUpdate; the checks below rule out a second
// answer and any traffic.
void TestClient::configurationGuards()
{
    QFETCH(QUrl, folder);
    QFETCH(QString, version);
    QFETCH(QString, expected);

    Config configuration = m_host->channelConfig();
    configuration.manifestBaseUrl = folder;
    configuration.currentVersion = version;
    Client client(configuration);
    Outcome outcome(&client);
    client.checkForUpdate();

    // Reported before checkForUpdate returns, with nothing sent.
    QCOMPARE(outcome.failed.size(), 1);
    QCOMPARE(outcome.reason(), expected);
    // No request is open that could bring a further answer.
    QVERIFY(client.findChildren<QNetworkReply *>().isEmpty());
    QCOMPARE(outcome.total(), 1);
    // The host saw no request at all.
    QVERIFY(m_host->requests().isEmpty());
}

// The expected debug line can only be matched because initTestCase turned the client's debug
// category back on. The wait for all replies to end comes before the second total check, so a late
// answer to a second request would still be counted.
void TestClient::secondCheckWhileInFlightIsIgnored()
{
    publish(QStringLiteral("1.0.2"));
    Client client(m_host->channelConfig());
    Outcome outcome(&client);

    QTest::ignoreMessage(QtDebugMsg, "check already in flight, ignoring");
    client.checkForUpdate();
    client.checkForUpdate();

    QTRY_COMPARE(outcome.total(), 1);
    // A second request would stay a live reply of the client until it ended.
    QTRY_VERIFY(client.findChildren<QNetworkReply *>().isEmpty());
    QCOMPARE(outcome.total(), 1);
    QCOMPARE(m_host->requests().size(), 1);
}

// The slot calls checkForUpdate again, but only on its first run: std::exchange returns true once
// and leaves again false. Two upToDate signals arrive only if the client no longer treats the
// first check as in flight when it emits.
void TestClient::receiverMayCheckAgain()
{
    publish(QStringLiteral("1.0.2"));
    Client client(m_host->channelConfig());
    Outcome outcome(&client);
    bool again = true;
    connect(&client, &Client::upToDate, this, [&] {
        if (std::exchange(again, false))
            client.checkForUpdate();
    });

    client.checkForUpdate();

    QTRY_COMPARE(outcome.current.size(), 2);
    QCOMPARE(m_host->requests().size(), 2);
}

// Picks a key that differs from this machine's: macos-arm64 if the own key is macos-x64, otherwise
// macos-x64. A manifest without this platform must count as up to date and log an info line naming
// the platform.
void TestClient::platformNotInManifestIsUpToDate()
{
    const QString otherKey = ZentUpdate::platformKey() == QLatin1String("macos-x64")
                                 ? QStringLiteral("macos-arm64")
                                 : QStringLiteral("macos-x64");
    m_host->serveManifest(ChannelFolder,
                          manifestJson({{otherKey, artifactJson("9.0.0", m_host->url("/d"))}}));

    Client client(m_host->channelConfig());
    Outcome outcome(&client);
    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable(QStringLiteral("platform %1 not shipped in current manifest")
                                        .arg(ZentUpdate::platformKey())));
    client.checkForUpdate();

    QTRY_COMPARE(outcome.current.size(), 1);
    QCOMPARE(outcome.total(), 1);
}

void TestClient::validManifestWithLaterFailingArtifactIsUsed()
{
    // "zz-later" sorts after every real key, so the reader stops only after
    // it stored this platform's artifact.
    QJsonObject broken = artifactJson("9.0.0", m_host->url("/d"));
    // A size of 0 is meant to make this entry fail while the earlier entry for this platform stays
    // valid.
    broken.insert(QStringLiteral("size"), 0);
    m_host->serveManifest(ChannelFolder,
                          manifestJson({{ZentUpdate::platformKey(),
                                         artifactJson("1.1.0", m_host->url("/downloads/1.1.0"))},
                                        {"zz-later", broken}}));

    Client client(m_host->channelConfig());
    Outcome outcome(&client);
    client.checkForUpdate();

    // The artifact already read for this platform is offered, even though a later entry failed.
    QTRY_COMPARE(outcome.available.size(), 1);
    QCOMPARE(outcome.artifact().version, QStringLiteral("1.1.0"));
}

// No widgets are needed; the core event loop drives the network requests and the QTRY waits.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_updateclient.moc"
