// SPDX-License-Identifier: MIT
#include <ZentUpdate/version.h>

#include <QTest>

using ZentUpdate::Version;

namespace QTest {
// Lets QCOMPARE print a Version when a comparison fails. The string is copied with qstrdup because
// QTest frees it with delete[].
template<>
char *toString(const Version &version)
{
    return qstrdup(version.toString().toUtf8().constData());
}
} // namespace QTest

/** Reading, printing and ordering of version texts. */
class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void toStringDropsLeadingZeros();
    void shortFormEqualsFullForm();
    void ordering_data();
    void ordering();
};

// One or two parts are padded with zeros. Anything other than one to three dot-separated numbers
// gives 0.0.0 as a whole; "7.8.y" keeps neither 7 nor 8.
void TestVersion::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");

    QTest::newRow("one part: 2 is 2.0.0") << "2" << 2 << 0 << 0;
    QTest::newRow("two parts: 2.1 is 2.1.0") << "2.1" << 2 << 1 << 0;
    QTest::newRow("three parts") << "10.0.1" << 10 << 0 << 1;
    QTest::newRow("running version of the program") << "1.0.2" << 1 << 0 << 2;
    QTest::newRow("empty text") << "" << 0 << 0 << 0;
    QTest::newRow("four parts") << "1.2.3.4" << 0 << 0 << 0;
    QTest::newRow("empty middle part") << "1..2" << 0 << 0 << 0;
    QTest::newRow("trailing dot") << "1.2." << 0 << 0 << 0;
    QTest::newRow("part not a number") << "1.2.x" << 0 << 0 << 0;
    QTest::newRow("letter before the first number") << "v1.2.3" << 0 << 0 << 0;
    QTest::newRow("suffix after a dash on the third part") << "1.2.3-beta" << 0 << 0 << 0;
    QTest::newRow("development label") << "dev" << 0 << 0 << 0;
    QTest::newRow("a failure late discards the parts before it") << "7.8.y" << 0 << 0 << 0;
}

void TestVersion::parse()
{
    QFETCH(QString, text);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);

    const Version version = Version::parse(text);
    QCOMPARE(version.major, major);
    QCOMPARE(version.minor, minor);
    QCOMPARE(version.patch, patch);
}

void TestVersion::toStringDropsLeadingZeros()
{
    // Parts are printed as numbers, so "01.002.3" prints as 1.2.3, and a default Version prints as
    // 0.0.0.
    QCOMPARE(Version::parse(QStringLiteral("01.002.3")).toString(), QStringLiteral("1.2.3"));
    QCOMPARE(Version().toString(), QStringLiteral("0.0.0"));
}

void TestVersion::shortFormEqualsFullForm()
{
    // Missing parts count as zero, so "1.0" and "1.0.0" are equal and neither sorts before the
    // other.
    QCOMPARE(Version::parse(QStringLiteral("1.0")), Version::parse(QStringLiteral("1.0.0")));
    QVERIFY(!(Version::parse(QStringLiteral("1.0")) < Version::parse(QStringLiteral("1.0.0"))));
}

// Parts are compared from major down to patch. For example, 1.9.9 < 1.10.0 because minor 9 < 10,
// and "dev" reads as 0.0.0, below 0.0.1.
void TestVersion::ordering_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");

    QTest::newRow("numbers, not texts, are compared") << "1.9.9"
                                                      << "1.10.0";
    QTest::newRow("patch decides last") << "1.0.2"
                                        << "1.0.10";
    QTest::newRow("major beats minor and patch") << "1.99.99"
                                                 << "2.0.0";
    QTest::newRow("minor beats patch") << "1.0.99"
                                       << "1.1.0";
    QTest::newRow("unreadable text is 0.0.0") << "dev"
                                              << "0.0.1";
}

// Checks a strict order: low before high, never the reverse, not equal, and no version before
// itself.
void TestVersion::ordering()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);

    const Version low = Version::parse(lower);
    const Version high = Version::parse(higher);
    QVERIFY(low < high);
    QVERIFY(!(high < low));
    QVERIFY(!(low == high));
    QVERIFY(!(low < low));
}

// Needs no application object, since nothing here uses events or widgets.
QTEST_APPLESS_MAIN(TestVersion)
#include "tst_version.moc"
