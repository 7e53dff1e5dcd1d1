// SPDX-License-Identifier: MIT
#include "document/taskextractor.h"
#include "tests/support/eventloop.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A fixed UTC time passed as the note's update time; oneLine checks it comes back unchanged in the
// task.
const QDateTime Updated(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);

// One Delta line op: the text plus its line feed, with an optional "list" attribute for checklist
// or bullet lines.
QJsonObject line(const QString &text, const QString &list = QString())
{
    QJsonObject op{{QStringLiteral("insert"), text + QLatin1Char('\n')}};
    if (!list.isEmpty())
        op.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("list"), list}});
    return op;
}

// Serialises ops to compact JSON, the body form extract() parses.
QString body(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

} // namespace

class TestTaskExtractor : public QObject
{
    Q_OBJECT

private slots:
    void oneLine_data();
    void oneLine();
    void bodiesWithoutItems_data();
    void bodiesWithoutItems();
    void positionsCountEmbedsAndLineFeeds();
    void idsAreStableAcrossExtractions();
};

void TestTaskExtractor::oneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("itemText");
    QTest::addColumn<bool>("done");

    QTest::newRow("ticked checklist line") << "Buy milk"
                                           << "checked" << 0 << "Buy milk" << true;
    QTest::newRow("open checklist line trimmed") << "  call  "
                                                 << "unchecked" << 0 << "call" << false;
    // In a checklist line the list attribute alone decides completion, and the text, check box
    // included, is kept as written.
    QTest::newRow("checklist text starting with a check box")
        << "- [x] not ticked"
        << "unchecked" << 0 << "- [x] not ticked" << false;
    QTest::newRow("check box with upper-case X") << "- [X] call back"
                                                 << "" << 1 << "call back" << true;
    QTest::newRow("ticked check box without spaces") << "-[x]done"
                                                     << "" << 1 << "done" << true;
    // Brackets with nothing inside count as an open check box, and no space is needed before the
    // text.
    QTest::newRow("empty brackets then a letter") << "-[]a"
                                                  << "" << 1 << "a" << false;
    QTest::newRow("open check box with spaces") << "  - [ ]  write it  "
                                                << "" << 1 << "write it" << false;
    // A bullet list is not a checklist, so the check-box text rule applies and the item text loses
    // its marker.
    QTest::newRow("check box in a bullet item") << "- [ ] bullet"
                                                << "bullet" << 1 << "bullet" << false;
    QTest::newRow("todo in lower case") << "todo: water plants"
                                        << "" << 2 << "water plants" << false;
    QTest::newRow("TODO after spaces") << "   TODO:x"
                                       << "" << 2 << "x" << false;
}

void TestTaskExtractor::oneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, list);
    QFETCH(int, source);
    QFETCH(QString, itemText);
    QFETCH(bool, done);

    const QList<Task> tasks =
        TaskExtractor::extract(QStringLiteral("n1"), body({line(text, list)}), Updated);
    QCOMPARE(tasks.size(), 1);
    const Task &task = tasks.first();
    QCOMPARE(task.source, source);
    QCOMPARE(task.text, itemText);
    QCOMPARE(task.isCompleted, done);
    QCOMPARE(task.noteId, QStringLiteral("n1"));
    QCOMPARE(task.lineIndex, 0);
    QCOMPARE(task.charOffset, 0);
    QCOMPARE(task.noteUpdatedAt, Updated);
    QVERIFY(!task.dueDate.has_value());
    QVERIFY(task.dueDatePhrase.isEmpty());
    // The id ends in the first 8 hex digits of the MD5 of the trimmed item text, after the note id
    // and a 0 that here is both line index and offset; note "n1" gives "n1_0_" plus those 8
    // digits.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(itemText.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    QCOMPARE(task.id, QStringLiteral("n1_0_") + hash);
}

void TestTaskExtractor::bodiesWithoutItems_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("empty") << QString();
    QTest::newRow("not JSON") << "- [ ] text";
    QTest::newRow("JSON object") << R"({"insert":"TODO: x\n"})";
    QTest::newRow("empty check box") << body({line(QStringLiteral("- [ ]"))});
    QTest::newRow("todo with only spaces") << body({line(QStringLiteral("todo:   "))});
    QTest::newRow("checklist line of spaces")
        << body({line(QStringLiteral("   "), QStringLiteral("checked"))});
    QTest::newRow("checklist line of only an embed")
        << R"([{"insert":{"divider":"hr"}},{"attributes":{"list":"unchecked"},"insert":"\n"}])";
    QTest::newRow("last line without a line feed") << R"([{"insert":"a\nTODO: never"}])";
    QTest::newRow("plain text") << body({line(QStringLiteral("just a line [x]"))});
    QTest::newRow("bracket x without hyphen") << body({line(QStringLiteral("[x] nope"))});
}

void TestTaskExtractor::bodiesWithoutItems()
{
    QFETCH(QString, body);
    QVERIFY(TaskExtractor::extract(QStringLiteral("n"), body, Updated).isEmpty());
}

void TestTaskExtractor::positionsCountEmbedsAndLineFeeds()
{
    const QString text = QString::fromUtf8(
        R"([{"insert":{"image":"zentrio-notes://attachment/a"}},{"insert":"\n"},{"insert":"TODO: first\n"},{"retain":5},{"insert":"x "},{"insert":{"divider":"hr"}},{"insert":" y"},{"attributes":{"list":"checked"},"insert":"\n"},{"insert":"- [ ] 😀\n"}])");
    const QList<Task> tasks = TaskExtractor::extract(QStringLiteral("n"), text, Updated);
    QCOMPARE(tasks.size(), 3);
    QCOMPARE(tasks.at(0).lineIndex, 1);
    QCOMPARE(tasks.at(0).charOffset, 2);
    QCOMPARE(tasks.at(1).lineIndex, 2);
    QCOMPARE(tasks.at(1).charOffset, 2 + 12);
    // The embed inside the line is not part of its text.
    QCOMPARE(tasks.at(1).text, QStringLiteral("x  y"));
    QCOMPARE(tasks.at(2).lineIndex, 3);
    QCOMPARE(tasks.at(2).charOffset, 2 + 12 + 6);
    // The emoji, two UTF-16 units, comes back whole as the item text.
    QCOMPARE(tasks.at(2).text, QStringLiteral("😀"));
}

void TestTaskExtractor::idsAreStableAcrossExtractions()
{
    const QString text = body({line(QStringLiteral("a"), QStringLiteral("unchecked")),
                               line(QStringLiteral("b"), QStringLiteral("checked"))});
    // The same body extracted twice, with nextMillisecond between so the two extraction times
    // differ.
    const QList<Task> first = TaskExtractor::extract(QStringLiteral("n"), text, Updated);
    NotesTest::nextMillisecond();
    const QList<Task> second = TaskExtractor::extract(QStringLiteral("n"), text, Updated);
    QCOMPARE(first.size(), 2);
    QCOMPARE(second.size(), 2);
    // Ids match across runs and differ between lines, while extractedAt moves forward with each
    // run and is kept in UTC.
    QCOMPARE(first.at(0).id, second.at(0).id);
    QCOMPARE(first.at(1).id, second.at(1).id);
    QVERIFY(first.at(0).id != first.at(1).id);
    QVERIFY(first.at(0).extractedAt < second.at(0).extractedAt);
    QCOMPARE(first.at(0).extractedAt.timeSpec(), Qt::UTC);
}

QTEST_GUILESS_MAIN(TestTaskExtractor)
#include "tst_taskextractor.moc"
