// SPDX-License-Identifier: MIT
#include <ZentFeedback/feedback.h>

#include "tests/support/temporarydatadir.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrlQuery>

using ZentFeedback::Config;

/** Stands in for the default browser while it lives. */
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    // While this object lives, every https address given to QDesktopServices::openUrl reaches
    // open() instead of a browser. The destructor unregisters it, so the handler never outlives
    // the object.
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Every address handed over, in the order it arrived.
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

/** The feedback page address and opening it in the browser. */
class TestFeedback : public QObject
{
    Q_OBJECT

private slots:
    void buildFeedbackUrl_data();
    void buildFeedbackUrl();
    void tagsAreEncoded();
    void openFeedbackOpensBuiltAddress();
    void openFeedbackTellsWhenNoBrowserOpens();
    void openFeedbackPassesUnusableAddressOn();
};

// Each row gives a base, the tags and the fully encoded result. The rows cover these rules: the
// base path always ends in a slash, the base query is replaced by the tags item alone, and port
// and fragment are kept.
void TestFeedback::buildFeedbackUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no path becomes /") << "https://feedback.example.com"
                                       << "notes"
                                       << "https://feedback.example.com/?tags=notes";
    QTest::newRow("path gains a closing slash")
        << "https://feedback.example.com/feedback"
        << "notes"
        << "https://feedback.example.com/feedback/?tags=notes";
    QTest::newRow("closing slash kept as it is")
        << "https://feedback.example.com/feedback/"
        << "notes"
        << "https://feedback.example.com/feedback/?tags=notes";
    QTest::newRow("query of the base is dropped")
        << "https://feedback.example.com/f?tags=old&ref=menu"
        << "notes"
        << "https://feedback.example.com/f/?tags=notes";
    QTest::newRow("port and fragment stay") << "https://feedback.example.com:8443#form"
                                            << "notes"
                                            << "https://feedback.example.com:8443/?tags=notes#form";
    // The percent-escaped path is read decoded and encoded again, so the expected text keeps the
    // same escapes with a slash added.
    QTest::newRow("encoded path read decoded")
        << "https://feedback.example.com/r%C3%BCckmeldung"
        << "notes"
        << "https://feedback.example.com/r%C3%BCckmeldung/?tags=notes";
    // Empty tags still produce a tags item, with nothing after the equals sign.
    QTest::newRow("empty tags") << "https://feedback.example.com"
                                << ""
                                << "https://feedback.example.com/?tags=";
}

void TestFeedback::buildFeedbackUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, tags);
    QFETCH(QString, expected);

    // TolerantMode lets a base with percent escapes parse as written. The comparison uses
    // FullyEncoded text, so every escape must match exactly.
    const QUrl address =
        ZentFeedback::buildFeedbackUrl(Config{tags, QUrl(base, QUrl::TolerantMode)});
    QCOMPARE(address.toString(QUrl::FullyEncoded), expected);
}

void TestFeedback::tagsAreEncoded()
{
    // Raw, the &, = and # in these tags would split the query or start a fragment. The checks show
    // that they come back as a single decoded tags item and that no fragment appears.
    const QString tags = QStringLiteral("notes & more=1#x");
    const QUrl address = ZentFeedback::buildFeedbackUrl(
        Config{tags, QUrl(QStringLiteral("https://feedback.example.com"))});

    const QUrlQuery query(address);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("tags"), QUrl::FullyDecoded), tags);
    QVERIFY(!address.hasFragment());
}

void TestFeedback::openFeedbackOpensBuiltAddress()
{
    NotesTest::TemporaryDataDir dataDir;
    BrowserStandIn browser;
    const Config config{QStringLiteral("notes"),
                        QUrl(QStringLiteral("https://feedback.example.com"))};

    QVERIFY(ZentFeedback::openFeedback(config, nullptr));

    QCOMPARE(browser.urls, QList<QUrl>{ZentFeedback::buildFeedbackUrl(config)});
}

void TestFeedback::openFeedbackTellsWhenNoBrowserOpens()
{
    // A handler without the slot it names stands for a desktop without a
    // browser: the address cannot be opened, and the caller learns so.
    NotesTest::TemporaryDataDir dataDir;
    QObject noBrowser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &noBrowser, "missingSlot");
    const Config config{QStringLiteral("notes"),
                        QUrl(QStringLiteral("https://feedback.example.com"))};
    const bool opened = ZentFeedback::openFeedback(config, nullptr);
    // The handler is removed before the check, so a failing QVERIFY, which returns from the
    // function, cannot leave it registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QVERIFY(!opened);
}

void TestFeedback::openFeedbackPassesUnusableAddressOn()
{
    // Nothing is checked or reported: an empty base gives a relative address,
    // which no browser opens.
    NotesTest::TemporaryDataDir dataDir;
    BrowserStandIn browser;
    const Config config{QStringLiteral("notes"), QUrl()};
    QCOMPARE(ZentFeedback::buildFeedbackUrl(config).toString(), QStringLiteral("/?tags=notes"));

    QVERIFY(!ZentFeedback::openFeedback(config, nullptr));

    QVERIFY(browser.urls.isEmpty());
}

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
