// SPDX-License-Identifier: MIT
// Preferences: text values, their integer and boolean forms, and the change signal.

#include "storage/preferencesrepository.h"
#include "tests/storage/storagefixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Each test slot gets a fresh fixture database through init and cleanup, so no slot sees rows or
// triggers left by another.
class TestPreferencesRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setAndGet();
    void setOnlySignalsChanges();
    void nullValueIsPresent();
    void remove();
    void getBool_data();
    void getBool();
    void getInt_data();
    void getInt();
    void setBoolAndInt();

private:
    std::unique_ptr<StorageTest::StorageFixture> m_fixture;
    std::unique_ptr<PreferencesRepository> m_preferences;
};

void TestPreferencesRepository::init()
{
    // The fixture must be ready before the repository is built on its database; a failed QVERIFY
    // here stops the slot before any test code runs.
    m_fixture = std::make_unique<StorageTest::StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_preferences = std::make_unique<PreferencesRepository>(m_fixture->database());
}

void TestPreferencesRepository::cleanup()
{
    // The repository is handed the fixture's database, so it is released first, while that
    // database still exists.
    m_preferences.reset();
    m_fixture.reset();
}

void TestPreferencesRepository::setAndGet()
{
    QVERIFY(!m_preferences->get("theme_mode"));
    QCOMPARE(m_preferences->get("theme_mode", "system"), QStringLiteral("system"));

    // The spy records each emission, and the changed key is its first argument.
    QSignalSpy changed(m_preferences.get(), &PreferencesRepository::changed);
    m_preferences->set("theme_mode", "dark");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("theme_mode"));
    QCOMPARE(m_preferences->get("theme_mode").value_or("absent"), QStringLiteral("dark"));
    QCOMPARE(m_preferences->get("theme_mode", "system"), QStringLiteral("dark"));

    m_preferences->set("theme_mode", "light");
    QCOMPARE(changed.count(), 2);
    // The second set replaced the existing row instead of adding one, so there is still one row.
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM preferences").toInt(), 1);

    // Keys are texts like any other, with their own rows.
    m_preferences->set("note_window_geom/abc", "AAAA");
    QCOMPARE(m_preferences->get("note_window_geom/abc", ""), QStringLiteral("AAAA"));
}

void TestPreferencesRepository::setOnlySignalsChanges()
{
    m_preferences->set("lastNoteId", "n1");
    // This temporary trigger aborts any UPDATE on preferences, so every set that really writes now
    // fails.
    QVERIFY(m_fixture->exec("CREATE TEMP TRIGGER watch AFTER UPDATE ON preferences "
                            "BEGIN SELECT RAISE(ABORT, 'written'); END"));
    QSignalSpy changed(m_preferences.get(), &PreferencesRepository::changed);
    // It returns true only because the stored value already equals the new one and no UPDATE is
    // issued.
    QVERIFY(m_preferences->set("lastNoteId", "n1")); // would fail if it wrote
    QCOMPARE(changed.count(), 0);

    // A write that fails says so, and is not announced.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^PreferencesRepository::set failed: lastNoteId"));
    QVERIFY(!m_preferences->set("lastNoteId", "n2"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^PreferencesRepository::set failed: lastNoteId"));
    // setBool stores "1", which differs from "n1", so it tries to write, hits the trigger and
    // reports the failure under the same message.
    QVERIFY(!m_preferences->setBool("lastNoteId", true));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_preferences->get("lastNoteId", ""), QStringLiteral("n1"));
}

void TestPreferencesRepository::nullValueIsPresent()
{
    // The row is inserted directly, without going through set, to get a NULL value.
    QVERIFY(m_fixture->exec("INSERT INTO preferences (key, value) VALUES ('k', NULL)"));
    const std::optional<QString> value = m_preferences->get("k");
    QVERIFY(value);
    QVERIFY(value->isEmpty());
    // The key exists, so the default is not used, and the NULL comes back as an empty string.
    QCOMPARE(m_preferences->get("k", "default"), QString());

    // An empty value differs from the stored NULL only in form: writing it is no change.
    QSignalSpy changed(m_preferences.get(), &PreferencesRepository::changed);
    m_preferences->set("k", "");
    QCOMPARE(changed.count(), 0);
}

void TestPreferencesRepository::remove()
{
    QSignalSpy changed(m_preferences.get(), &PreferencesRepository::changed);
    // remove announces the key even when no row existed.
    m_preferences->remove("never-set");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("never-set"));

    m_preferences->set("restore_note_windows", "a,b");
    m_preferences->remove("restore_note_windows");
    // Three changes: the remove of the absent key, then one set and one remove.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!m_preferences->get("restore_note_windows"));
}

void TestPreferencesRepository::getBool_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("value");
    // Only exact "1", "true" or "yes" read as true. Matching is case-sensitive and nothing is
    // trimmed, so "TRUE" and " 1" are false.
    QTest::newRow("1") << "1" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("TRUE in capitals") << "TRUE" << false;
    QTest::newRow("on") << "on" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("padded") << " 1" << false;
}

void TestPreferencesRepository::getBool()
{
    QFETCH(QString, stored);
    QFETCH(bool, value);
    m_preferences->set("flag", stored);
    // The default is the opposite of the expected result, so a wrong value cannot pass by falling
    // back to the default.
    QCOMPARE(m_preferences->getBool("flag", !value), value);
}

void TestPreferencesRepository::getInt_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << "14" << 14;
    QTest::newRow("negative") << "-3" << -3;
    // The whole text must be a decimal int. Trailing letters, hex, an empty text, or a value above
    // 2147483647 such as 99999999999 all give the default.
    QTest::newRow("number then letters") << "12pt" << 99;
    QTest::newRow("hexadecimal") << "0x10" << 99;
    QTest::newRow("empty") << "" << 99;
    QTest::newRow("too large") << "99999999999" << 99;
}

void TestPreferencesRepository::getInt()
{
    QFETCH(QString, stored);
    QFETCH(int, value);
    m_preferences->set("editor_body_pt", stored);
    QCOMPARE(m_preferences->getInt("editor_body_pt", 99), value);
}

void TestPreferencesRepository::setBoolAndInt()
{
    QCOMPARE(m_preferences->getBool("missing", true), true);
    QCOMPARE(m_preferences->getInt("missing", 12), 12);

    QSignalSpy changed(m_preferences.get(), &PreferencesRepository::changed);
    m_preferences->set("auto_sync", "true");
    // As text, "true" differs from "1", so this setBool writes and signals even though both mean
    // true.
    m_preferences->setBool("auto_sync", true); // "true" becomes "1": one change
    QCOMPARE(m_preferences->get("auto_sync", ""), QStringLiteral("1"));
    m_preferences->setBool("auto_sync", true);
    // Two changes: the set to "true" and the rewrite to "1". The repeated setBool stores the same
    // "1" and stays silent.
    QCOMPARE(changed.count(), 2);
    m_preferences->setBool("auto_sync", false);
    QCOMPARE(m_preferences->get("auto_sync", ""), QStringLiteral("0"));

    m_preferences->setInt("sync_interval_minutes", 15);
    m_preferences->setInt("sync_interval_minutes", 15);
    QCOMPARE(m_preferences->get("sync_interval_minutes", ""), QStringLiteral("15"));
    // The count reaches 4 with setBool(false) and the first setInt. The second setInt stores the
    // same "15" and does not signal.
    QCOMPARE(changed.count(), 4);
}

// Provides a main that runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPreferencesRepository)
#include "tst_preferencesrepository.moc"
