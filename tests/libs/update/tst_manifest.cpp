// SPDX-License-Identifier: MIT
#include <ZentUpdate/manifest.h>

#include "testmanifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using ZentUpdate::Artifact;
using ZentUpdate::Manifest;
using namespace UpdateTest;

namespace {

// Fixed addresses, so readsSoundManifest can compare the parsed url and release notes url with
// exactly what was written.
const QUrl downloadUrl(QStringLiteral("https://releases.example.com/notes/1.1.0/Notes.tar.gz"));
const QUrl notesUrl(QStringLiteral("https://releases.example.com/notes/1.1.0/release-notes.md"));

// An artifact that passes on its own. The failing cases are built from it by changing or dropping
// a single field, so each row tests one thing.
QJsonObject soundArtifact()
{
    return artifactJson(QStringLiteral("1.1.0"), downloadUrl, notesUrl);
}

// An undefined value removes the key, so one helper covers both "field missing" and "field has
// this value". The object is taken by value, which leaves the caller's copy unchanged.
QJsonObject withField(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// A manifest whose only artifact, under "linux-x64", has one field changed
// (or removed, for an undefined value).
QByteArray manifestWithArtifactField(const QString &key, const QJsonValue &value)
{
    return toJson(
        manifestJson({{QStringLiteral("linux-x64"), withField(soundArtifact(), key, value)}}));
}

// The artifact stays sound here, so any error must come from the changed root field alone.
QByteArray manifestWithRootField(const QString &key, const QJsonValue &value)
{
    return toJson(
        withField(manifestJson({{QStringLiteral("linux-x64"), soundArtifact()}}), key, value));
}

} // namespace

/** Reading and checking of the release manifest "latest.json". */
class TestManifest : public QObject
{
    Q_OBJECT

private slots:
    void readsSoundManifest();
    void errors_data();
    void errors();
    void downloadAddresses_data();
    void downloadAddresses();
    void validArtifactBeforeFailingOne();
    void failingArtifactFirstStopsReading();
    void looselyTypedOptionalFields();
    void artifactForComparesKeysExactly();
    void nullErrorPointerIsAccepted();
};

void TestManifest::readsSoundManifest()
{
    QJsonObject artifact = soundArtifact();
    artifact.insert(QStringLiteral("mandatory"), true);
    artifact.insert(QStringLiteral("min_upgradable_from"), QStringLiteral("1.0.0"));
    // Unknown keys, here and in generated_by at the root, must be ignored rather than rejected.
    artifact.insert(QStringLiteral("unknown_key"), QStringLiteral("ignored"));
    QJsonObject root = manifestJson({{QStringLiteral("linux-x64"), artifact},
                                     {QStringLiteral("macos-arm64"), soundArtifact()}});
    root.insert(QStringLiteral("generated_by"), QStringLiteral("release tool"));

    // The error is preset so that the check below proves fromJson clears it on success instead of
    // leaving it as it was.
    QString error = QStringLiteral("stale text");
    const Manifest manifest = Manifest::fromJson(toJson(root), &error);
    QCOMPARE(error, QString());
    QVERIFY(manifest.isValid());
    QCOMPARE(manifest.schema, 1);
    QCOMPARE(manifest.app, QStringLiteral("notes"));
    QCOMPARE(manifest.channel, QStringLiteral("stable"));
    QCOMPARE(manifest.artifacts.size(), 2);

    const Artifact *linux = manifest.artifactFor(QStringLiteral("linux-x64"));
    QVERIFY(linux);
    QCOMPARE(linux->version, QStringLiteral("1.1.0"));
    QCOMPARE(linux->releasedAt, QDateTime(QDate(2024, 5, 2), QTime(9, 30), Qt::UTC));
    QCOMPARE(linux->url, downloadUrl);
    QCOMPARE(linux->size, qint64(48213377));
    QCOMPARE(linux->sha256, testDigest());
    QCOMPARE(linux->mandatory, true);
    QCOMPARE(linux->minUpgradableFrom, QStringLiteral("1.0.0"));
    QCOMPARE(linux->releaseNotesUrl, notesUrl);
    QVERIFY(linux->isValid());

    // This artifact has neither mandatory nor min_upgradable_from, which shows their defaults:
    // false and an empty string.
    const Artifact *mac = manifest.artifactFor(QStringLiteral("macos-arm64"));
    QVERIFY(mac);
    QCOMPARE(mac->mandatory, false);
    QCOMPARE(mac->minUpgradableFrom, QString());
}

void TestManifest::errors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const QString noString = QStringLiteral("missing or non-string field: %1");
    const QString failed = QStringLiteral("artifact linux-x64 failed validation");
    // An undefined value makes withField drop the key, giving the "missing" rows.
    const QJsonValue absent(QJsonValue::Undefined);

    // Expected texts ending in ": " are prefixes. errors() then only checks that the parser's own
    // detail follows them.
    QTest::newRow("not JSON: an HTML page")
        << QByteArray("<html><body>Captive portal</body></html>") << "JSON parse error: ";
    QTest::newRow("empty text") << QByteArray() << "JSON parse error: ";
    QTest::newRow("root is an array")
        << QByteArray("[1, 2]") << "manifest root is not a JSON object";
    QTest::newRow("schema missing")
        << manifestWithRootField("schema", absent) << "missing or non-integer field: schema";
    QTest::newRow("schema is a string holding 1")
        << manifestWithRootField("schema", "1") << "missing or non-integer field: schema";
    QTest::newRow("schema 2") << manifestWithRootField("schema", 2)
                              << "unsupported manifest schema: 2 (expected 1)";
    // 1.5 gets past the integer check but is read as 0, so the row expects the schema message with
    // 0 rather than the missing-field message.
    QTest::newRow("schema 1.5 reads as 0")
        << manifestWithRootField("schema", 1.5) << "unsupported manifest schema: 0 (expected 1)";
    // With both app and channel missing, only app is named, so app is checked before channel and
    // reading stops at the first failure.
    QTest::newRow("app and channel missing: app is named")
        << toJson({{"schema", 1}, {"artifacts", QJsonObject{}}}) << noString.arg("app");
    QTest::newRow("channel is a number")
        << manifestWithRootField("channel", 3) << noString.arg("channel");
    QTest::newRow("app is null") << manifestWithRootField("app", QJsonValue())
                                 << noString.arg("app");
    QTest::newRow("artifacts missing")
        << manifestWithRootField("artifacts", absent) << "missing or non-object field: artifacts";
    QTest::newRow("artifacts is an array") << manifestWithRootField("artifacts", QJsonArray{})
                                           << "missing or non-object field: artifacts";
    // Empty but well-typed values pass the field checks and only fail the later check of the whole
    // manifest, with its general message.
    QTest::newRow("artifacts empty")
        << manifestWithRootField("artifacts", QJsonObject{}) << "manifest failed validation";
    QTest::newRow("app present but empty")
        << manifestWithRootField("app", "") << "manifest failed validation";
    QTest::newRow("artifact is a string")
        << toJson(manifestJson({{"linux-x64", "https://example.com"}}))
        << "artifact linux-x64 is not an object";
    QTest::newRow("version missing: the field, not the platform, is named")
        << manifestWithArtifactField("version", absent) << noString.arg("version");
    QTest::newRow("released_at is a number")
        << manifestWithArtifactField("released_at", 1714642200) << noString.arg("released_at");
    QTest::newRow("url missing") << manifestWithArtifactField("url", absent) << noString.arg("url");
    QTest::newRow("sha256 missing")
        << manifestWithArtifactField("sha256", absent) << noString.arg("sha256");
    // Within one artifact, version is checked before sha256, and only the first failure is
    // reported.
    QTest::newRow("version and sha256 missing: version comes first")
        << toJson(
               manifestJson({{"linux-x64", withField(withField(soundArtifact(), "version", absent),
                                                     "sha256", absent)}}))
        << noString.arg("version");
    // The digest must have exactly the length of a SHA-256 hex string. One character fewer or one
    // more fails the artifact's validation, not a field check.
    QTest::newRow("sha256 of 63 characters")
        << manifestWithArtifactField("sha256", testDigest().left(63)) << failed;
    QTest::newRow("sha256 of 65 characters")
        << manifestWithArtifactField("sha256", testDigest() + "0") << failed;
    // Unlike the string fields, size is not reported as missing or mistyped. Zero, negative,
    // absent, string and out-of-range sizes (1e300 is far beyond qint64) all end in the artifact's
    // general validation message.
    QTest::newRow("size 0") << manifestWithArtifactField("size", 0) << failed;
    QTest::newRow("size negative") << manifestWithArtifactField("size", -12) << failed;
    QTest::newRow("size missing") << manifestWithArtifactField("size", absent) << failed;
    QTest::newRow("size is a string") << manifestWithArtifactField("size", "1024") << failed;
    QTest::newRow("size beyond any file") << manifestWithArtifactField("size", 1e300) << failed;
    QTest::newRow("released_at not ISO 8601")
        << manifestWithArtifactField("released_at", "yesterday") << failed;
    QTest::newRow("version empty") << manifestWithArtifactField("version", "") << failed;
    QTest::newRow("url empty") << manifestWithArtifactField("url", "") << failed;
}

void TestManifest::errors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QString error;
    const Manifest manifest = Manifest::fromJson(json, &error);
    // For prefix rows the error must also be longer than the prefix, so a parse error without the
    // parser's detail fails.
    if (expected.endsWith(QLatin1String(": ")))
        QVERIFY2(error.startsWith(expected) && error.size() > expected.size(), qPrintable(error));
    else
        QCOMPARE(error, expected);
    // Whatever the message, every row must also leave the manifest invalid.
    QVERIFY(!manifest.isValid());
}

void TestManifest::downloadAddresses_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");

    // Both addresses go to the browser and the network as they are: only web
    // addresses may come from the release host.
    for (const char *field : {"url", "release_notes_url"}) {
        const QString name = QString::fromLatin1(field);
        // The lambda returns the row, so each call can stream the address and its verdict after
        // the field name.
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::addRow("%s: %s", field, what) << name;
        };
        row("https") << "https://releases.example.com/notes/x" << true;
        row("http to 127.0.0.1") << "http://127.0.0.1:8080/notes/x" << true;
        row("http to localhost") << "http://localhost/notes/x" << true;
        row("http to ::1") << "http://[::1]:8080/notes/x" << true;
        row("plain http to another host") << "http://releases.example.com/notes/x" << false;
        row("file") << "file:///usr/bin/xterm" << false;
        row("custom scheme") << "zentrio-notes://attachment/1" << false;
        row("javascript") << "javascript:alert(1)" << false;
        row("relative address") << "downloads/Notes.tar.gz" << false;
        // The https scheme alone is not enough; the address also needs a host.
        row("https without a host") << "https:///notes/x" << false;
    }
}

void TestManifest::downloadAddresses()
{
    QFETCH(QString, field);
    QFETCH(QString, address);
    QFETCH(bool, accepted);

    QString error;
    const Manifest manifest = Manifest::fromJson(manifestWithArtifactField(field, address), &error);
    QCOMPARE(manifest.isValid(), accepted);
    // A rejected address fails the artifact's validation, not its field check, so the general
    // message is expected.
    QCOMPARE(error, accepted ? QString() : QStringLiteral("artifact linux-x64 failed validation"));
}

void TestManifest::validArtifactBeforeFailingOne()
{
    // Members are read in key order: macos-arm64 is stored before macos-x64 fails.
    const QByteArray json = toJson(manifestJson(
        {{"macos-arm64", soundArtifact()}, {"macos-x64", withField(soundArtifact(), "size", 0)}}));

    QString error;
    const Manifest manifest = Manifest::fromJson(json, &error);
    // The error still names the failing artifact even though the manifest stays valid through the
    // one read before it.
    QCOMPARE(error, QStringLiteral("artifact macos-x64 failed validation"));
    QVERIFY(manifest.isValid());
    QVERIFY(manifest.artifactFor(QStringLiteral("macos-arm64")));
    QVERIFY(!manifest.artifactFor(QStringLiteral("macos-x64")));
}

// Same pair as validArtifactBeforeFailingOne, with the failure moved first. Reading stops there,
// so the sound macos-x64 is never stored, and a manifest with no artifacts is invalid.
void TestManifest::failingArtifactFirstStopsReading()
{
    const QByteArray json = toJson(manifestJson(
        {{"macos-arm64", withField(soundArtifact(), "size", 0)}, {"macos-x64", soundArtifact()}}));

    QString error;
    const Manifest manifest = Manifest::fromJson(json, &error);
    QCOMPARE(error, QStringLiteral("artifact macos-arm64 failed validation"));
    QVERIFY(!manifest.isValid());
    QVERIFY(manifest.artifacts.isEmpty());
    // What was read before the stop stays.
    QCOMPARE(manifest.schema, 1);
    QCOMPARE(manifest.app, QStringLiteral("notes"));
}

// Optional fields of the wrong type fall back to their defaults instead of failing. The string
// "true" leaves mandatory false, the number 1 gives no minimum version, and an empty notes address
// is accepted as empty.
void TestManifest::looselyTypedOptionalFields()
{
    QJsonObject artifact = soundArtifact();
    artifact.insert(QStringLiteral("mandatory"), QStringLiteral("true"));
    artifact.insert(QStringLiteral("min_upgradable_from"), 1);
    artifact.insert(QStringLiteral("release_notes_url"), QString());

    QString error;
    const Manifest manifest =
        Manifest::fromJson(toJson(manifestJson({{"linux-x64", artifact}})), &error);
    QCOMPARE(error, QString());
    const Artifact *read = manifest.artifactFor(QStringLiteral("linux-x64"));
    QVERIFY(read);
    QCOMPARE(read->mandatory, false);
    QCOMPARE(read->minUpgradableFrom, QString());
    QVERIFY(read->releaseNotesUrl.isEmpty());
}

// Keys match in full and with case. An empty key finds nothing.
void TestManifest::artifactForComparesKeysExactly()
{
    const Manifest manifest =
        Manifest::fromJson(toJson(manifestJson({{"linux-x64", soundArtifact()}})), nullptr);
    QVERIFY(manifest.artifactFor(QStringLiteral("linux-x64")));
    QVERIFY(!manifest.artifactFor(QStringLiteral("Linux-x64")));
    QVERIFY(!manifest.artifactFor(QStringLiteral("linux-arm64")));
    QVERIFY(!manifest.artifactFor(QString()));
}

// A null error pointer is accepted on both paths: the truncated "{" fails, and a sound manifest
// reads.
void TestManifest::nullErrorPointerIsAccepted()
{
    QVERIFY(!Manifest::fromJson("{", nullptr).isValid());
    QVERIFY(Manifest::fromJson(toJson(manifestJson({{"linux-x64", soundArtifact()}})), nullptr)
                .isValid());
}

// No application object is created, since these tests only read JSON and use no widgets or events.
QTEST_APPLESS_MAIN(TestManifest)
#include "tst_manifest.moc"
